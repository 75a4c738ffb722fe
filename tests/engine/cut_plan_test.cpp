// SPDX-License-Identifier: MIT
#include "engine/cut_plan.h"

#include "fakes/memory_source.h"
#include "engine/xing_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// MPEG 1, 44.1 kHz, joint stereo: layer III at 128 and 320 kbit/s, layer II at 128 and 192.
constexpr Header layer3At128k{0xFF, 0xFB, 0x90, 0x64};
constexpr Header layer3At320k{0xFF, 0xFB, 0xE0, 0x64};
constexpr Header layer2At128k{0xFF, 0xFD, 0x80, 0x64};
constexpr Header layer2At192k{0xFF, 0xFD, 0xA0, 0x64};

// Frames alternating between two headers, each a header and then zero bytes.
Bytes alternating(const Header& a, const Header& b, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        const Header& header = i % 2 ? b : a;
        Bytes frame(mp3::parseFrameHeader(header)->frameBytes, 0);
        std::copy(header.begin(), header.end(), frame.begin());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

std::vector<OutputPiece> plan(const Bytes& file, int start, int end)
{
    MemorySource source(file);
    const auto map = buildPositionMap(source);
    return planCut(source, *map, start, end).value();
}

std::optional<mp3::XingFrame> xingFrameOf(const OutputPiece& piece)
{
    const auto& written = std::get<std::vector<std::uint8_t>>(piece);
    return mp3::readXingFrame(written, *mp3::parseFrameHeader(written));
}

// A layer III stream whose bit rate varies gets a Xing frame that counts every frame written,
// the warm-up frame before the stretch included, and whose table of contents rises from 0
// through their bytes.
TEST(CutPlan, VariableBitRateLayerThreeGetsAXingFrameOfItsOwn)
{
    const Bytes file = alternating(layer3At128k, layer3At320k, 200);
    const std::vector<OutputPiece> pieces = plan(file, 10, 60);
    ASSERT_EQ(pieces.size(), 2u);
    const auto xing = xingFrameOf(pieces[0]);
    ASSERT_TRUE(xing);
    EXPECT_TRUE(xing->variableBitRate);
    // Frames 20 to 119, and frame 19 to warm up: frames without main data need only the one
    // whose output the stretch's first samples overlap.
    EXPECT_EQ(xing->frameCount, 101u);
    const SourceRange frames = std::get<SourceRange>(pieces[1]);
    EXPECT_EQ(xing->byteCount, std::get<std::vector<std::uint8_t>>(pieces[0]).size() + frames.length);
    EXPECT_EQ(frames.offset, 10 * 417 + 9 * 1044u);
    EXPECT_EQ(frames.length, 50 * 417 + 51 * 1044u);
    EXPECT_EQ(xing->toc->front(), 0);
    EXPECT_TRUE(std::is_sorted(xing->toc->begin(), xing->toc->end()));
    // Frame 50 of 101 starts after 25 frames of each rate: 36,525 of 74,094 bytes.
    EXPECT_EQ((*xing->toc)[50], 36525 * 256 / 74094);
}

// Xing frames belong to layer III: other layers are cut without one, whatever their bit rates.
TEST(CutPlan, OtherLayersGetNoXingFrame)
{
    const Bytes file = alternating(layer2At128k, layer2At192k, 200);
    const std::vector<OutputPiece> pieces = plan(file, 10, 60);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SourceRange>(pieces[0]));
}

// From the first frame, nothing is to be dropped: a stream without a Xing frame stays one.
TEST(CutPlan, ConstantBitRateWithoutXingFrameFromTheStartIsCopiedAsItIs)
{
    const Bytes file = alternating(layer3At128k, layer3At128k, 200);
    const std::vector<OutputPiece> pieces = plan(file, 0, 75);
    EXPECT_EQ(pieces, std::vector<OutputPiece>{(SourceRange{0, 150 * 417})});
}

struct SilentStartCase {
    const char* name;
    Header a;
    Header b;
    std::uint64_t silentFrames;
};

void PrintTo(const SilentStartCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilentStart : public testing::TestWithParam<SilentStartCase> {};

// From the first frame of a stream without a Xing frame whose bit rate varies, the new Xing
// frame is followed by frames of silence, as many as bring libmpg123's synthesis back to its
// phase, and its LAME extension drops exactly them: a stream with a Xing frame and no delay to
// drop has no way to say so.
TEST_P(SilentStart, FramesOfSilenceComeFirstAndAreDropped)
{
    const SilentStartCase& c = GetParam();
    const Bytes file = alternating(c.a, c.b, 200);
    const std::vector<OutputPiece> pieces = plan(file, 0, 50);
    ASSERT_EQ(pieces.size(), 2 + c.silentFrames);
    const auto xing = xingFrameOf(pieces[0]);
    ASSERT_TRUE(xing && xing->lameExtension);
    const std::uint64_t samplesPerFrame = mp3::parseFrameHeader(c.a)->samplesPerFrame;
    EXPECT_EQ(mp3::encoderGaps(*xing->lameExtension).delay, c.silentFrames * samplesPerFrame - 529);
    EXPECT_EQ(xing->frameCount, 100 + c.silentFrames);
    const auto silent = mp3::silentFrame(c.a);
    for (std::uint64_t k = 1; k <= c.silentFrames; ++k)
        EXPECT_EQ(pieces[k], OutputPiece{silent});
    EXPECT_EQ(std::get<SourceRange>(pieces.back()).offset, 0u);
}

// MPEG 2 at 22.05 kHz, mono and stereo: 8 and 64 kbit/s; MPEG 1 mono at 128 and 320 kbit/s.
INSTANTIATE_TEST_SUITE_P(
    Streams, SilentStart,
    testing::Values(SilentStartCase{"mpeg1_stereo", layer3At128k, layer3At320k, 1},
                    SilentStartCase{"mpeg1_mono", {0xFF, 0xFB, 0x90, 0xC4}, {0xFF, 0xFB, 0xE0, 0xC4}, 2},
                    SilentStartCase{"mpeg2_stereo", {0xFF, 0xF3, 0x10, 0x64}, {0xFF, 0xF3, 0x80, 0x64}, 2},
                    SilentStartCase{"mpeg2_mono", {0xFF, 0xF3, 0x10, 0xC4}, {0xFF, 0xF3, 0x80, 0xC4}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Elsewhere it gets an Info frame with a LAME extension of its own, which tells gapless
// decoders to drop the warm-up frame's samples and nothing at the end.
TEST(CutPlan, ConstantBitRateWithoutXingFrameGetsALameExtensionThatDropsTheWarmUp)
{
    const Bytes file = alternating(layer3At128k, layer3At128k, 200);
    const std::vector<OutputPiece> pieces = plan(file, 25, 75);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1], OutputPiece{(SourceRange{49 * 417, 101 * 417})});
    const auto xing = xingFrameOf(pieces[0]);
    ASSERT_TRUE(xing && xing->lameExtension);
    EXPECT_FALSE(xing->variableBitRate);
    EXPECT_EQ(xing->frameCount, 101u);
    EXPECT_EQ(std::string(xing->lameExtension->begin(), xing->lameExtension->begin() + 4), "LAME");
    const mp3::EncoderGaps gaps = mp3::encoderGaps(*xing->lameExtension);
    EXPECT_EQ(gaps.delay, 1152 - 529);
    EXPECT_EQ(gaps.padding, 529);
}

// Frames of a layer III stream whose side information says how far back each one's main data
// begins (main_data_begin), each frame otherwise zero.
Bytes framesReachingBack(const Header& header, const std::vector<std::uint32_t>& reachBack)
{
    const mp3::FrameHeader h = *mp3::parseFrameHeader(header);
    Bytes bytes;
    for (const std::uint32_t reach : reachBack) {
        Bytes frame(h.frameBytes, 0);
        std::copy(header.begin(), header.end(), frame.begin());
        if (h.mpegVersion == 1) {
            frame[4] = static_cast<std::uint8_t>(reach >> 1);
            frame[5] = static_cast<std::uint8_t>(reach << 7);
        } else {
            frame[4] = static_cast<std::uint8_t>(reach);
        }
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// MPEG 1 at 32 kbit/s: 104-byte frames, 68 bytes of main data after 36 of overhead. MPEG 2
// at 22.05 kHz, mono, 64 kbit/s: 208-byte frames, 195 bytes of main data.
constexpr Header layer3At32k{0xFF, 0xFB, 0x10, 0x64};
constexpr Header mpeg2MonoAt64k{0xFF, 0xF3, 0x80, 0xC4};

struct WarmUpCase {
    const char* name;
    Header header;
    std::uint64_t first;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> reaches; // frame, main_data_begin
    std::uint64_t warmUp;
    bool rebuilt = false; // whether the first warm-up frame is rebuilt to hold the reservoir
};

void PrintTo(const WarmUpCase& c, std::ostream* out)
{
    *out << c.name;
}

class WarmUpFrames : public testing::TestWithParam<WarmUpCase> {};

// The warm-up covers the frames whose output the first frame's samples overlap (one frame in
// MPEG 1, two in MPEG 2), and the frames holding the reservoir that they and the first frame
// reach back into, or fewer, the first rebuilt to hold that reservoir, where it can be. It is
// the shortest such, or in MPEG 2 mono the shortest within four frames that lets libmpg123
// synthesize the first frame in the same phase as in the song.
TEST_P(WarmUpFrames, CoversTheOverlapAndTheReservoirDrawnOn)
{
    const WarmUpCase& c = GetParam();
    std::vector<std::uint32_t> reachBack(60, 0);
    for (const auto& [frame, reach] : c.reaches)
        reachBack[frame] = reach;
    MemorySource source(framesReachingBack(c.header, reachBack));
    const auto map = buildPositionMap(source);
    ASSERT_EQ(map->frameCount(), 60u);
    const WarmUp warmUp = warmUpFor(source, *map, c.first);
    EXPECT_EQ(warmUp.frames, c.warmUp);
    EXPECT_EQ(!warmUp.rebuiltFirst.empty(), c.rebuilt);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WarmUpFrames,
    testing::Values(
        WarmUpCase{"no_reservoir", layer3At128k, 30, {}, 1},
        WarmUpCase{"first_frame_reaches_into_one", layer3At128k, 30, {{30, 381}}, 1},
        // Frame 29 has no main data of its own, so the first frame's cannot begin before it:
        // not a stream a frame can be rebuilt from.
        WarmUpCase{"first_frame_reaches_into_two", layer3At128k, 30, {{30, 382}}, 2},
        WarmUpCase{"reaches_into_four", layer3At32k, 30, {{30, 250}}, 4},
        WarmUpCase{"frame_before_reaches_into_two_and_is_rebuilt", layer3At128k, 30, {{29, 500}, {30, 10}}, 1, true},
        // 511 bytes before a frame of 320 kbit/s: more than the highest bit rate's frame holds.
        WarmUpCase{"too_much_to_rebuild", layer3At320k, 30, {{29, 511}, {30, 10}}, 2},
        WarmUpCase{"frame_after_the_first_is_not_drawn_on", layer3At128k, 30, {{31, 511}}, 1},
        WarmUpCase{"reaches_past_what_the_delay_holds", layer3At32k, 30, {{29, 300}}, 1, true},
        WarmUpCase{"near_the_start", layer3At128k, 1, {}, 1},
        WarmUpCase{"reaching_to_the_start", layer3At32k, 3, {{2, 150}}, 3},
        WarmUpCase{"at_the_start", layer3At128k, 0, {}, 0},
        WarmUpCase{"mpeg2_two_frames_of_overlap_in_phase", mpeg2MonoAt64k, 30, {}, 2},
        WarmUpCase{"mpeg2_lengthened_into_phase", mpeg2MonoAt64k, 31, {}, 3},
        WarmUpCase{"mpeg2_rebuilt_in_phase", mpeg2MonoAt64k, 30, {{28, 255}}, 2, true},
        WarmUpCase{"mpeg2_rebuilt_three_back_into_phase", mpeg2MonoAt64k, 31, {{28, 100}, {29, 255}}, 3, true},
        WarmUpCase{"mpeg2_reservoir_of_the_frame_two_before", mpeg2MonoAt64k, 32, {{30, 255}}, 4},
        WarmUpCase{"mpeg2_no_phase_within_four_frames", mpeg2MonoAt64k, 29, {{28, 255}}, 3},
        WarmUpCase{"other_layers", layer2At128k, 30, {}, 0}));

} // namespace
