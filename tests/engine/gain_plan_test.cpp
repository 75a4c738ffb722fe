// SPDX-License-Identifier: MIT
// The gain of each granule for a stretch's fades and volume, and frames rewritten by it: the
// side information's fields where the standard puts them, the CRC of a protected frame, and the
// fades' lines as the granules follow them.

#include "engine/gain_plan.h"
#include "engine/side_info.h"
#include "engine/mp3_crcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// MPEG 1 layer III, 128 kbit/s, 44.1 kHz, joint stereo, without and with a CRC; MPEG 1 mono;
// MPEG 2 layer III, 64 kbit/s, 22.05 kHz, mono and stereo; MPEG 2.5, 8 kHz, mono.
constexpr Header mpeg1Stereo{0xFF, 0xFB, 0x90, 0x64};
constexpr Header mpeg1StereoWithCrc{0xFF, 0xFA, 0x90, 0x64};
constexpr Header mpeg1Mono{0xFF, 0xFB, 0x50, 0xC4};
constexpr Header mpeg2Mono{0xFF, 0xF3, 0x80, 0xC4};
constexpr Header mpeg2Stereo{0xFF, 0xF3, 0x80, 0x44};
constexpr Header mpeg25Mono{0xFF, 0xE3, 0x28, 0xC4};

void putBits(Bytes& bytes, std::size_t at, int count, std::uint32_t value)
{
    for (int i = 0; i < count; ++i, ++at) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> at % 8);
        bytes[at / 8] = static_cast<std::uint8_t>(value >> (count - 1 - i) & 1 ? bytes[at / 8] | mask
                                                                                 : bytes[at / 8] & ~mask);
    }
}

std::uint32_t bitsAt(const Bytes& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++at)
        value = value << 1 | (bytes[at / 8] >> (7 - at % 8) & 1);
    return value;
}

// Where the standard puts granule g's channel c in the side information, in bits: after
// main_data_begin (9 bits, 8 in MPEG 2), the private bits (5 mono, 3 stereo; 1 and 2 in
// MPEG 2) and, in MPEG 1, the scale factor selection (4 bits a channel), 59 bits a granule's
// channel in MPEG 1 and 63 in MPEG 2; part2_3_length first, then big_values (9 bits), then
// global_gain.
std::size_t granuleBit(const mp3::FrameHeader& h, int granule, int channel)
{
    const bool mono = h.channels == 1;
    const std::size_t start = h.mpegVersion == 1 ? (mono ? 18 : 20) : (mono ? 9 : 10);
    return start + static_cast<std::size_t>(granule * h.channels + channel) * (h.mpegVersion == 1 ? 59 : 63);
}

std::size_t sideInfoAt(const mp3::FrameHeader& h)
{
    return h.protectedByCrc ? 6 : 4;
}

// A whole frame of noise bytes with `header`, whose granules' channels carry `lengths` bits
// of data (part2_3_length) and have the global gains `gains`, in the order of the side
// information; a CRC, where the header asks for one, that matches.
Bytes frameWith(const Header& header, const std::vector<std::uint32_t>& lengths, const std::vector<std::uint32_t>& gains)
{
    const mp3::FrameHeader h = *mp3::parseFrameHeader(header);
    Bytes frame(h.frameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::copy(header.begin(), header.end(), frame.begin());
    Bytes side(frame.begin() + long(sideInfoAt(h)), frame.begin() + long(sideInfoAt(h) + mp3::sideInfoBytes(h)));
    for (int g = 0, i = 0; g < mp3::granulesPerFrame(h); ++g)
        for (int c = 0; c < h.channels; ++c, ++i) {
            putBits(side, granuleBit(h, g, c), 12, lengths[std::size_t(i)]);
            putBits(side, granuleBit(h, g, c) + 21, 8, gains[std::size_t(i)]);
        }
    std::copy(side.begin(), side.end(), frame.begin() + long(sideInfoAt(h)));
    if (h.protectedByCrc) {
        const std::uint16_t crc = mp3::protectionCrc(frame, h);
        frame[4] = static_cast<std::uint8_t>(crc >> 8);
        frame[5] = static_cast<std::uint8_t>(crc);
    }
    return frame;
}

std::vector<std::uint32_t> gainsOf(const Bytes& frame)
{
    const mp3::FrameHeader h = *mp3::parseFrameHeader(frame);
    std::vector<std::uint32_t> gains;
    for (int g = 0; g < mp3::granulesPerFrame(h); ++g)
        for (int c = 0; c < h.channels; ++c)
            gains.push_back(bitsAt(frame, sideInfoAt(h) * 8 + granuleBit(h, g, c) + 21, 8));
    return gains;
}

std::uint16_t standardCrc(const Bytes& frame)
{
    return frameCrc(frame, mp3::sideInfoBytes(*mp3::parseFrameHeader(frame)));
}

std::uint16_t storedCrc(const Bytes& frame)
{
    return static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
}

// The map of a song of `frames` frames like `header` with no tags; with a LAME extension that
// gives the encoder delay and padding when `gaps` has them.
PositionMap songOf(const Header& header, std::uint64_t frames, std::optional<mp3::EncoderGaps> gaps = std::nullopt)
{
    PositionMap map;
    map.holdsAudio = true;
    map.firstHeaderBytes = header;
    map.firstFrame = *mp3::parseFrameHeader(header);
    for (std::uint64_t k = 0; k < frames; ++k)
        map.frameOffsets.push_back(k * map.firstFrame.frameBytes);
    map.audioEnd = map.fileLength = frames * map.firstFrame.frameBytes;
    if (gaps) {
        mp3::LameExtension extension{'L', 'A', 'M', 'E'};
        mp3::setEncoderGaps(extension, *gaps);
        map.xing = mp3::XingFrame{};
        map.xing->lameExtension = extension;
    }
    return map;
}

struct LayoutCase {
    const char* name;
    Header header;
};

class SideInfoLayout : public testing::TestWithParam<LayoutCase> {};

// The fields lie where the standard puts them, and writing one changes no other bit.
TEST_P(SideInfoLayout, ReadsAndWritesEachGranulesFieldsWhereTheStandardPutsThem)
{
    const mp3::FrameHeader h = *mp3::parseFrameHeader(GetParam().header);
    const int count = mp3::granulesPerFrame(h) * h.channels;
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint32_t> gains;
    for (int i = 0; i < count; ++i) {
        lengths.push_back(0xA53u + std::uint32_t(i) * 0x101);
        gains.push_back(0x96u + std::uint32_t(i) * 0x11);
    }
    Bytes frame = frameWith(GetParam().header, lengths, gains);
    Bytes expected = frame;
    const auto side = mp3::sideInfoOf(std::span(frame), h);
    for (int g = 0, i = 0; g < mp3::granulesPerFrame(h); ++g)
        for (int c = 0; c < h.channels; ++c, ++i) {
            using enum mp3::GranuleField;
            EXPECT_EQ(mp3::granuleField(side, h, g, c, part2_3_length), lengths[std::size_t(i)]);
            EXPECT_EQ(mp3::granuleField(side, h, g, c, global_gain), gains[std::size_t(i)]);
            mp3::setGranuleField(side, h, g, c, global_gain, 0x5A);
            putBits(expected, sideInfoAt(h) * 8 + granuleBit(h, g, c) + 21, 8, 0x5A);
        }
    EXPECT_EQ(frame, expected);
}

INSTANTIATE_TEST_SUITE_P(Headers, SideInfoLayout,
                         testing::Values(LayoutCase{"mpeg1_stereo", mpeg1Stereo},
                                         LayoutCase{"mpeg1_stereo_crc", mpeg1StereoWithCrc},
                                         LayoutCase{"mpeg1_mono", mpeg1Mono}, LayoutCase{"mpeg2_mono", mpeg2Mono},
                                         LayoutCase{"mpeg2_stereo", mpeg2Stereo}, LayoutCase{"mpeg25_mono", mpeg25Mono}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame in the middle of a stretch without fades: every granule that carries data moves by
// the volume, the same in both channels; a granule's channel without data keeps its gain; no
// other byte changes.
TEST(GainRewrite, MovesEveryGranuleWithDataByTheVolumeAndNothingElse)
{
    const PositionMap song = songOf(mpeg1Stereo, 100);
    const GainPlan plan(song, 10, 90, {0, 0, 3});
    Bytes frame = frameWith(mpeg1Stereo, {300, 0, 250, 120}, {150, 140, 171, 96});
    const GainSpan moved = plan.rewrite(50, frame);
    EXPECT_EQ(frame, frameWith(mpeg1Stereo, {300, 0, 250, 120}, {153, 140, 174, 99}));
    EXPECT_EQ(moved.lowest, 96);
    EXPECT_EQ(moved.highest, 171);
}

TEST(GainRewrite, KeepsGainsWithin0And255)
{
    const PositionMap song = songOf(mpeg2Stereo, 100);
    Bytes louder = frameWith(mpeg2Stereo, {300, 300}, {253, 2});
    GainPlan(song, 0, 100, {0, 0, 4}).rewrite(50, louder);
    EXPECT_EQ(gainsOf(louder), (std::vector<std::uint32_t>{255, 6}));
    Bytes quieter = frameWith(mpeg2Stereo, {300, 300}, {253, 2});
    GainPlan(song, 0, 100, {0, 0, -4}).rewrite(50, quieter);
    EXPECT_EQ(gainsOf(quieter), (std::vector<std::uint32_t>{249, 0}));
}

// A protected frame's CRC matches its new side information; one that did not match before
// stays off by as much, so that a decoder that checks CRCs still drops the damaged frame.
TEST(GainRewrite, ProtectedFramesCrcFollowsUnlessItWasWrong)
{
    const PositionMap song = songOf(mpeg1StereoWithCrc, 100);
    const GainPlan plan(song, 0, 100, {0, 0, -2});
    Bytes frame = frameWith(mpeg1StereoWithCrc, {300, 280, 260, 240}, {150, 151, 152, 153});
    ASSERT_EQ(storedCrc(frame), standardCrc(frame));
    plan.rewrite(40, frame);
    EXPECT_EQ(gainsOf(frame), (std::vector<std::uint32_t>{148, 149, 150, 151}));
    EXPECT_EQ(storedCrc(frame), standardCrc(frame));

    Bytes damaged = frameWith(mpeg1StereoWithCrc, {300, 280, 260, 240}, {150, 151, 152, 153});
    damaged[5] ^= 0x24;
    plan.rewrite(40, damaged);
    EXPECT_EQ(storedCrc(damaged) ^ standardCrc(damaged), 0x24);
}

TEST(GainRewrite, WithoutFadeOrVolumeLeavesEveryFrameAsItIs)
{
    const PositionMap song = songOf(mpeg1StereoWithCrc, 100, mp3::EncoderGaps{576, 1000});
    const GainPlan plan(song, 0, 100, {});
    EXPECT_TRUE(plan.changesNothing());
    for (const std::uint64_t k : {0, 1, 50, 99}) {
        Bytes frame = frameWith(mpeg1StereoWithCrc, {300, 0, 260, 240}, {150, 151, 152, 153});
        const Bytes before = frame;
        plan.rewrite(k, frame);
        EXPECT_EQ(frame, before) << "frame " << k;
    }
}

// The warm-up before a stretch that fades in is silent: its granules reach into the stretch's
// first samples, which begin in silence. Without a fade-in they take the volume, so that those
// samples come out as the rest.
TEST(GainPlanEdges, WarmUpIsSilentBeforeAFadeInAndTakesTheVolumeOtherwise)
{
    const PositionMap song = songOf(mpeg1Stereo, 1000, mp3::EncoderGaps{576, 1000});
    const GainPlan fadingIn(song, 300, 700, {1, 0, 2});
    const GainPlan fadingOut(song, 300, 700, {0, 1, 2});
    for (const std::uint64_t k : {296, 297, 298, 299})
        for (const int granule : {0, 1}) {
            EXPECT_EQ(fadingIn.granuleGain(k, granule), (GranuleGain{0, true})) << k << ":" << granule;
            EXPECT_EQ(fadingOut.granuleGain(k, granule), (GranuleGain{2, false})) << k << ":" << granule;
        }
    // The first granule of the stretch changes its samples from its second on, so it is not
    // silent; the last two change samples past its end.
    EXPECT_FALSE(fadingIn.granuleGain(300, 0).silent);
    EXPECT_FALSE(fadingOut.granuleGain(698, 1).silent);
    EXPECT_TRUE(fadingOut.granuleGain(699, 0).silent);
    EXPECT_TRUE(fadingOut.granuleGain(699, 1).silent);
}

struct FadeCase {
    const char* name;
    Header header;
    double fadeIn;
    double fadeOut;
    int volume;
};

class Fades : public testing::TestWithParam<FadeCase> {};

// The granules of a stretch follow its fades' lines: silent beyond the edges, at most one step
// apart from one granule to the next, rising through the fade-in and falling through the
// fade-out to within half a granule of their lengths, at the line's nearest step at their
// middles, at the volume between the fades; the lines are straight in dB and reach from 50 to
// 70 dB below, or as deep as one step a granule goes in a short fade.
TEST_P(Fades, GranulesFollowTheLinesFromSilenceAtTheEdges)
{
    const FadeCase& c = GetParam();
    const PositionMap song = songOf(c.header, 4000, mp3::EncoderGaps{576, 1200});
    const std::uint64_t first = 500;
    const std::uint64_t end = 3500;
    const GainPlan plan(song, first, end, {c.fadeIn, c.fadeOut, c.volume});
    const PositionMap::SampleRange stretch = plan.stretchSamples();
    const int rate = song.firstFrame.sampleRate;
    const int perFrame = mp3::granulesPerFrame(song.firstFrame);
    constexpr double halfGranule = 288;

    std::optional<int> before;
    for (std::uint64_t k = first - 4; k < end; ++k)
        for (int g = 0; g < perFrame; ++g) {
            const GranuleGain gain = plan.granuleGain(k, g);
            const std::uint64_t start = (k * std::uint64_t(perFrame) + std::uint64_t(g)) * 576;
            EXPECT_EQ(gain.silent, start + 1 < stretch.begin || start + 1631 >= stretch.end) << k << ":" << g;
            if (gain.silent)
                continue;
            const double middle = double(start) + 816;
            const double line = plan.curveDecibels(middle) / 1.5;
            EXPECT_EQ(gain.steps, std::lround(line)) << k << ":" << g;
            if (before) {
                EXPECT_LE(std::abs(gain.steps - *before), 1) << k << ":" << g;
                const bool fadingIn = middle < double(stretch.begin) + c.fadeIn * rate + halfGranule;
                const bool fadingOut = middle > double(stretch.end) - c.fadeOut * rate - halfGranule;
                if (fadingIn && !fadingOut) {
                    EXPECT_GE(gain.steps, *before) << k << ":" << g;
                }
                if (fadingOut && !fadingIn) {
                    EXPECT_LE(gain.steps, *before) << k << ":" << g;
                }
                if (!fadingIn && !fadingOut) {
                    EXPECT_EQ(gain.steps, c.volume) << k << ":" << g;
                }
            }
            before = gain.steps;
        }

    // Straight lines, of the fades' lengths, from their depths.
    const auto begin = double(stretch.begin);
    const auto endSample = double(stretch.end);
    const double volume = 1.5 * c.volume;
    const auto checkFade = [&](double seconds, double edge, double inwards) {
        const double length = seconds * rate;
        EXPECT_DOUBLE_EQ(plan.curveDecibels(edge + inwards * (length + halfGranule)), volume);
        EXPECT_LT(plan.curveDecibels(edge + inwards * (length - halfGranule - 1)), volume);
        const double depth = volume - plan.curveDecibels(edge);
        if (length / 576 >= 50) {
            EXPECT_GE(depth, 50.0);
            EXPECT_LE(depth, 70.0);
        } else {
            EXPECT_NEAR(depth, 1.5 * length / 576, 1.5 / 2);
        }
        const double quarter = plan.curveDecibels(edge + inwards * length / 4);
        const double half = plan.curveDecibels(edge + inwards * length / 2);
        EXPECT_NEAR(half - quarter, quarter - plan.curveDecibels(edge), 1e-9);
    };
    checkFade(c.fadeIn, begin, 1);
    checkFade(c.fadeOut, endSample, -1);
}

// Fades as the window offers them, and a few beyond: at 44.1 kHz, 22.05 kHz and 8 kHz.
INSTANTIATE_TEST_SUITE_P(
    Lengths, Fades,
    testing::Values(FadeCase{"half_second_in_one_out", mpeg1Stereo, 0.5, 1, 0},
                    FadeCase{"two_in_three_out_louder", mpeg1Stereo, 2, 3, 2},
                    FadeCase{"short_fades_quieter", mpeg1Mono, 0.2, 0.1, -4},
                    FadeCase{"mpeg2_one_in_two_out", mpeg2Stereo, 1, 2, 1},
                    FadeCase{"mpeg25_half_second", mpeg25Mono, 0.5, 0.5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a line falls by one step a granule, it meets every granule's middle at a whole step;
// by half a step, it meets them a quarter of a step off, never halfway between two steps.
TEST(Fades, MeetTheGranulesMiddlesAsNearWholeStepsAsTheirSlopeAllows)
{
    const PositionMap song = songOf(mpeg1Stereo, 4000, mp3::EncoderGaps{576, 1200});
    const auto offWholeSteps = [&](double fadeIn) {
        const GainPlan plan(song, 500, 3500, {fadeIn, 0, 0});
        double most = 0;
        for (std::uint64_t n = 1001; n < 1000 + 44; ++n)
            most = std::max(most, std::abs(std::remainder(plan.curveDecibels(double(n * 576 + 816)) / 1.5, 1.0)));
        return most;
    };
    EXPECT_NEAR(offWholeSteps(0.5), 0, 1e-9);
    EXPECT_NEAR(offWholeSteps(1), 0.25, 1e-9);
}

} // namespace
