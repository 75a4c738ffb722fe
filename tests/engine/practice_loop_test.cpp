// SPDX-License-Identifier: MIT
// The loop as it is played for practice and for the ringtone's audition, on the real decoder,
// tempo change and cut: a pause of silence after each pass, a number of passes after which the
// playback stops at the end, the cut's fades and volume in every pass, and a slower speed.
#include "window/mpg123_reference.h"
#include "engine/mp3_framing.h"
#include "engine/player_test_support.h"
#include "engine/stretch_cut.h"
#include "fakes/fake_files.h"
#include "fakes/poll_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;
using Reports = std::vector<std::int32_t>;

std::string baseName(const char* file)
{
    const std::string name = file;
    return name.substr(0, name.find('.'));
}

// Plays the loop from its start on an unpaced output until the playback stops by itself.
struct LoopPlayed {
    LoopPlayed(const char* file, const LoopedStretch& loop, double speed = 1)
    {
        p.player->setSpeed(speed);
        p.player->play(fixturePath(file), loop.start, target, loop);
        EXPECT_TRUE(p.output->waitForDrain()) << file;
    }
    PlayerWith<RecordingOutput> p;
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
};

struct PassesCase {
    const char* file;
    SongPlace start;
    SongPlace end;
    std::int32_t pauseMilliseconds; // -1: as long as the stretch
    std::int32_t passes;
};

class PassesAndPauses : public testing::TestWithParam<PassesCase> {};

// Each pass is the song's own samples of the stretch, followed by exactly the pause's silence;
// after the last pass and its pause the playback stops at the end: the end reported last, no
// 100 before the song's end, the end heard, and pause() then changes nothing.
TEST_P(PassesAndPauses, EachPassIsFollowedByItsPauseThenThePlaybackStopsAtTheEnd)
{
    const PassesCase& c = GetParam();
    const GaplessSong song(c.file);
    ASSERT_TRUE(song.map);
    const std::uint64_t first = frameOrEnd(*song.map, c.start);
    const std::uint64_t end = frameOrEnd(*song.map, c.end);
    const Samples pass = song.frames(first, end);
    const auto channels = std::size_t(song.sound.format.channels);
    const std::size_t pauseFrames = c.pauseMilliseconds < 0
                                        ? pass.size() / channels
                                        : std::size_t(c.pauseMilliseconds) * std::size_t(song.sound.format.sampleRate) / 1000;
    LoopedStretch loop{c.start, c.end};
    loop.pauseAsLongAsStretch = c.pauseMilliseconds < 0;
    loop.pauseMilliseconds = std::max(c.pauseMilliseconds, 0);
    loop.passes = c.passes;

    LoopPlayed played(c.file, loop);

    Samples expected;
    for (std::int32_t i = 0; i < c.passes; ++i) {
        expected.insert(expected.end(), pass.begin(), pass.end());
        expected.insert(expected.end(), pauseFrames * channels, 0);
    }
    const Samples sound = played.p.output->samples();
    EXPECT_EQ(sound.size(), expected.size());
    EXPECT_TRUE(sound == expected);

    const std::int32_t passReport = mp3::reportValue(first, song.map->frameCount());
    const std::int32_t endReport = mp3::reportValue(end, song.map->frameCount());
    const Reports values = played.target->values();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(std::count(values.begin(), values.end(), passReport), c.passes) << testing::PrintToString(values);
    EXPECT_EQ(values.back(), endReport) << testing::PrintToString(values);
    EXPECT_EQ(std::count(values.begin(), values.end(), 100), endReport == 100 ? 1 : 0);
    EXPECT_TRUE(pollFor([&] { return played.p.player->heardFrame() == end; }));
    played.p.player->pause();
    EXPECT_EQ(played.p.player->heardFrame(), end);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, PassesAndPauses,
    testing::Values(PassesCase{"cbr_128k.mp3", Percent{33}, Percent{40}, 1000, 3},
                    PassesCase{"vbr.mp3", Percent{10}, Percent{20}, -1, 2},
                    PassesCase{"mono_22k_mpeg2.mp3", Percent{61}, Percent{63}, 2000, 1},
                    // without a pause, the passes follow each other seamlessly before the stop
                    PassesCase{"cbr_128k.mp3", SongFrame{40}, SongFrame{43}, 0, 3}),
    [](const testing::TestParamInfo<PassesCase>& info) {
        const PassesCase& c = info.param;
        return baseName(c.file) + "_" + nameOf(c.start) + "_" + nameOf(c.end) + "_pause" +
               (c.pauseMilliseconds < 0 ? std::string("AsLong") : std::to_string(c.pauseMilliseconds)) + "_" +
               std::to_string(c.passes) + "passes";
    });

struct GainLoopCase {
    const char* file;
    std::int32_t start;
    std::int32_t end;
    StretchGain gain;
};

class GainLoop : public testing::TestWithParam<GainLoopCase> {};

// Every pass of a loop with fades and a volume is the cut's own sound, sample for sample: the
// cut with that gain decoded gaplessly by libmpg123.
TEST_P(GainLoop, EveryPassIsTheSoundOfTheCutWithTheSameGain)
{
    const GainLoopCase& c = GetParam();
    TempFolder folder;
    const std::string output = folder.file("cut.mp3");
    PosixFileAccess files;
    PositionMaps maps;
    ASSERT_EQ(cutStretch(files, maps, makeMpg123Decoder,
                         {fixturePath(c.file), output, Percent{c.start}, Percent{c.end}, c.gain})
                  .outcome,
              StretchCutResult::written);
    const Samples cut = decodeWithMpg123(output, Trimming::gapless).samples;
    ASSERT_FALSE(cut.empty());

    LoopedStretch loop{Percent{c.start}, Percent{c.end}};
    loop.gain = c.gain;
    loop.passes = 2;
    LoopPlayed played(c.file, loop);

    const Samples sound = played.p.output->samples();
    ASSERT_EQ(sound.size(), 2 * cut.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), sound.begin())) << "the first pass";
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), sound.begin() + std::ptrdiff_t(cut.size()))) << "the second";
}

INSTANTIATE_TEST_SUITE_P(Stretches, GainLoop,
                         testing::Values(GainLoopCase{"cbr_128k.mp3", 20, 80, {0.5, 1, -2}},
                                         GainLoopCase{"vbr.mp3", 10, 60, {1, 0.5, 0}},
                                         GainLoopCase{"mono_22k_mpeg2.mp3", 0, 50, {0, 1, -4}},
                                         GainLoopCase{"crc_protected.mp3", 30, 70, {0.5, 0.5, -1}}),
                         [](const testing::TestParamInfo<GainLoopCase>& info) {
                             return baseName(info.param.file) + "_" + std::to_string(info.param.start) + "_" +
                                    std::to_string(info.param.end);
                         });

// At 75 % each pass holds the whole stretch, lasting its length / 0.75 within 1 %, followed by
// exactly its pause; the reports stay in the song's own places: every percentage of the
// stretch once in each pass, rising, then the end.
TEST(SlowerLoop, EachPassLastsItsLengthOverTheSpeedAndReportsTheSongsPlaces)
{
    const char* file = "cbr_128k.mp3";
    const GaplessSong song(file);
    ASSERT_TRUE(song.map);
    constexpr double speed = 0.75;
    constexpr std::int32_t passes = 2;
    LoopedStretch loop{Percent{20}, Percent{80}};
    loop.pauseMilliseconds = 1000;
    loop.passes = passes;
    LoopPlayed played(file, loop, speed);

    const auto channels = std::size_t(song.sound.format.channels);
    const double passFrames = double(song.frames(song.map->frameAt(20), song.map->frameAt(80)).size() / channels);
    const auto pauseFrames = std::size_t(song.sound.format.sampleRate);
    const Samples sound = played.p.output->samples();
    const double slowedFrames = (double(sound.size() / channels) - passes * double(pauseFrames)) / passes;
    EXPECT_NEAR(slowedFrames, passFrames / speed, 0.01 * passFrames / speed);
    // The second pass's pause: the last second, all silence, after sound.
    ASSERT_GT(sound.size(), pauseFrames * channels);
    EXPECT_TRUE(std::all_of(sound.end() - std::ptrdiff_t(pauseFrames * channels), sound.end(),
                            [](std::int16_t s) { return s == 0; }));

    Reports pass;
    for (std::uint64_t k = song.map->frameAt(20); k <= song.map->frameAt(80); ++k) {
        const std::int32_t value = mp3::reportValue(k, song.map->frameCount());
        if (pass.empty() || value != pass.back())
            pass.push_back(value);
    }
    Reports expected;
    for (std::int32_t i = 0; i < passes; ++i)
        expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(played.target->values(), expected);
}

} // namespace
