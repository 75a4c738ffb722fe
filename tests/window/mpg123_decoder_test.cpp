// SPDX-License-Identifier: MIT
#include "window/mpg123_decoder.h"

#include "window/mpg123_reference.h"
#include "engine/mp3_framing.h"
#include "engine/player_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frames of a file, in order, as the preview finds them.
std::vector<std::span<const std::uint8_t>> framesOf(const Bytes& file)
{
    // Starts at the audio start that locateAudio reports and repeatedly asks findFrame for the
    // next frame, passing it layout->firstFrame each time; the loop ends when no further frame is
    // found.
    const auto layout = mp3::locateAudio(file, 0, file.size());
    std::vector<std::span<const std::uint8_t>> frames;
    std::size_t at = layout->audioStart;
    while (const auto found = mp3::findFrame(file, at, layout->firstFrame)) {
        const std::uint32_t length = mp3::parseFrameHeader(std::span(file).subspan(*found))->frameBytes;
        frames.push_back(std::span(file).subspan(*found, length));
        // The next search begins just past this frame, so frames come out in file order and never
        // overlap.
        at = *found + length;
    }
    return frames;
}

struct StreamCase {
    const char* file;
    PcmFormat format;
    std::size_t samplesPerFrame;
    // An Info/Xing first frame is expected to decode to zero samples, which is why this flag
    // changes the expected count of frame 0 only.
    bool infoFrame; // the first frame is an Info/Xing frame, which holds no sound
};

class Mpg123Stream : public testing::TestWithParam<StreamCase> {};

// Each frame gives exactly its own samples at once, in the stream's own format, and the
// frames together give what libmpg123 makes of the whole file.
TEST_P(Mpg123Stream, EachFrameDecodesToItsOwnSamples)
{
    const StreamCase c = GetParam();
    const Bytes file = readFile(fixturePath(c.file));
    const auto frames = framesOf(file);
    ASSERT_GT(frames.size(), 20u);
    const std::unique_ptr<FrameDecoder> decoder = makeMpg123Decoder();
    ASSERT_TRUE(decoder);

    std::vector<std::int16_t> all;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::optional<DecodedFrame> decoded = decoder->decode(frames[i]);
        ASSERT_TRUE(decoded) << "frame " << i;
        // The expected count is samples per channel times channels: 1152 × 2 = 2304 for the 44.1
        // kHz stereo fixtures, and 576 × 1 = 576 for the mono MPEG-2 and MPEG-2.5 ones.
        const std::size_t expected = i == 0 && c.infoFrame ? 0 : c.samplesPerFrame * std::size_t(c.format.channels);
        ASSERT_EQ(decoded->samples.size(), expected) << "frame " << i;
        // A frame with no samples, such as the Info frame, is not held to the stream's format.
        if (!decoded->samples.empty()) {
            ASSERT_EQ(decoded->format, c.format) << "frame " << i;
        }
        all.insert(all.end(), decoded->samples.begin(), decoded->samples.end());
    }
    // decodeWithMpg123 is called without gapless trimming, so the concatenated frames must match
    // libmpg123's output sample for sample, Info frame included.
    EXPECT_EQ(all, decodeWithMpg123(fixturePath(c.file)).samples);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mpg123Stream,
                         testing::Values(StreamCase{"cbr_128k.mp3", {44100, 2}, 1152, true},
                                         StreamCase{"cbr_no_xing.mp3", {44100, 2}, 1152, false},
                                         StreamCase{"vbr.mp3", {44100, 2}, 1152, true},
                                         StreamCase{"mono_22k_mpeg2.mp3", {22050, 1}, 576, true},
                                         StreamCase{"mpeg25_8k.mp3", {8000, 1}, 576, false}),
                         [](const auto& info) {
                             // Names each case after the fixture up to its first dot, so
                             // "mono_22k_mpeg2.mp3" becomes "mono_22k_mpeg2".
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(Mpg123Decoder, DecodersOfDifferentPlaybacksShareNoState)
{
    const Bytes stereo = readFile(fixturePath("cbr_no_xing.mp3"));
    const Bytes mono = readFile(fixturePath("mono_22k_mpeg2.mp3"));
    const auto stereoFrames = framesOf(stereo);
    const auto monoFrames = framesOf(mono);
    auto first = makeMpg123Decoder();
    auto second = makeMpg123Decoder();
    std::vector<std::int16_t> stereoSound;
    std::vector<std::int16_t> monoSound;
    // Feeds the two decoders alternately, one frame each per pass, until the longer file runs out.
    // Any state carried from one decoder into the other would make either sound differ from its
    // reference.
    for (std::size_t i = 0; i < std::max(stereoFrames.size(), monoFrames.size()); ++i) {
        if (i < stereoFrames.size()) {
            const auto decoded = first->decode(stereoFrames[i]);
            stereoSound.insert(stereoSound.end(), decoded->samples.begin(), decoded->samples.end());
        }
        if (i < monoFrames.size()) {
            const auto decoded = second->decode(monoFrames[i]);
            monoSound.insert(monoSound.end(), decoded->samples.begin(), decoded->samples.end());
        }
    }
    EXPECT_EQ(stereoSound, decodeWithMpg123(fixturePath("cbr_no_xing.mp3")).samples);
    EXPECT_EQ(monoSound, decodeWithMpg123(fixturePath("mono_22k_mpeg2.mp3")).samples);
}

// A damaged frame body behind a good header (what the framing lets through) decodes to a
// frame of noise, and the stream goes on after it.
TEST(Mpg123Decoder, DamagedFrameBodiesDoNotStopTheStream)
{
    const Bytes file = readFile(fixturePath("cbr_no_xing.mp3"));
    const auto frames = framesOf(file);
    // A fixed seed gives the same damaged bytes on every run.
    std::mt19937 random(7);
    const auto decoder = makeMpg123Decoder();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes frame(frames[i].begin(), frames[i].end());
        // Frames 10 to 12 keep their first four bytes, the frame header, and get random bodies.
        if (i >= 10 && i < 13)
            std::generate(frame.begin() + 4, frame.end(), [&] { return std::uint8_t(random()); });
        const auto decoded = decoder->decode(frame);
        ASSERT_TRUE(decoded) << "frame " << i;
        // This fixture has no Info frame, so every frame, damaged or not, must give a full 1152 ×
        // 2 samples.
        EXPECT_EQ(decoded->samples.size(), 2304u) << "frame " << i;
    }
}

// Bytes that are no frame at all give at most a frame's worth of samples, or a failure.
TEST(Mpg123Decoder, NonFramesStayWithinOneFrameOfOutput)
{
    const Bytes file = readFile(fixturePath("cbr_no_xing.mp3"));
    std::mt19937 random(11);
    Bytes noise(417);
    std::generate(noise.begin(), noise.end(), [&] { return std::uint8_t(random()); });
    const Bytes partialFrame(file.begin() + 2000, file.begin() + 2100);
    // The inputs are empty, random, a 100-byte slice from inside the file, all 0xFF and all zero.
    // Each one gets a fresh decoder, so no input inherits state from another.
    for (const Bytes& junk : {Bytes{}, noise, partialFrame, Bytes(4000, 0xFF), Bytes(4000, 0)}) {
        const auto decoded = makeMpg123Decoder()->decode(junk);
        if (decoded) {
            // The bound is one stereo MPEG-1 frame, 1152 × 2. A failed decode is also accepted.
            EXPECT_LE(decoded->samples.size(), 2304u);
        }
    }
}

} // namespace
