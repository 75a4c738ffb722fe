// SPDX-License-Identifier: MIT
// The loudness of songs made with sox, measured by decoding them with libmpg123 as the program
// does, and the pauses found in it: a mark snaps into the silences the songs were made with.
#include "engine/song_loudness.h"

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "engine/pause_finder.h"
#include "engine/player_test_support.h"
#include "known_pauses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace {

// A fixture's map and every part of its loudness measured.
struct Measured {
    std::shared_ptr<const PositionMap> map;
    std::vector<LoudnessPart> parts;

    SongLoudness loudness() const
    {
        SongLoudness song{map->frameCount(), double(map->firstFrame.sampleRate) / map->firstFrame.samplesPerFrame, {}};
        for (const LoudnessPart& part : parts)
            song.levels.insert(song.levels.end(), part.levels.begin(), part.levels.end());
        return song;
    }
};

// Measures a fixture in parts of `partFrames`; `cancel`, when given, runs at each part and
// says whether to cancel the measure.
Measured measure(const std::string& name, std::size_t partFrames = loudnessPartFrames,
                 const std::function<bool(const LoudnessPart&)>& cancel = nullptr)
{
    PosixFileAccess files;
    const std::unique_ptr<SourceFile> file = files.openSource(fixturePath(name)).file;
    Measured measured{buildPositionMap(*file), {}};
    const std::unique_ptr<FrameDecoder> decoder = makeMpg123Decoder();
    std::atomic<bool> cancelled{false};
    const auto keep = [&](LoudnessPart part) {
        measured.parts.push_back(std::move(part));
        if (cancel && cancel(measured.parts.back()))
            cancelled = true;
    };
    measureLoudness(*file, *measured.map, *decoder, {keep, cancelled, partFrames});
    return measured;
}

TEST(FrameLevelTest, IsTheMeanSquareInDecibelsOfFullScale)
{
    const std::vector<std::int16_t> fullScale = {32767, -32767, 32767, -32767};
    const std::vector<std::int16_t> half = {16384, -16384};
    const std::vector<std::int16_t> zeros(1152, 0);
    EXPECT_NEAR(frameLevel(fullScale), 0.0, 0.01);
    EXPECT_NEAR(frameLevel(half), -6.02, 0.01);
    EXPECT_EQ(frameLevel(zeros), silenceLevel);
    EXPECT_EQ(frameLevel({}), silenceLevel);
}

// Every frame of sound once, in order, parts of the size asked for but the last.
TEST(SongLoudnessTest, PartsCoverEveryFrameInOrder)
{
    const Measured measured = measure("music_break.mp3", 100);
    ASSERT_EQ(measured.map->frameCount(), 518u);
    ASSERT_EQ(measured.parts.size(), 6u);
    for (std::size_t i = 0; i < measured.parts.size(); ++i) {
        EXPECT_EQ(measured.parts[i].firstFrame, i * 100);
        EXPECT_EQ(measured.parts[i].levels.size(), i < 5 ? 100u : 18u);
    }
}

// The chord is loud, the break digital silence.
TEST(SongLoudnessTest, TellsTheLoudFromTheSilent)
{
    const Measured measured = measure("music_break.mp3");
    const SongLoudness song = measured.loudness();
    const std::uint64_t inChord = frameHearing(*measured.map, 3.0);
    const std::uint64_t inBreak = frameHearing(*measured.map, 6.75);
    EXPECT_GT(song.levels[inChord], -20.0f);
    EXPECT_LT(song.levels[inBreak], -90.0f);
    EXPECT_NEAR(loudPartsLevel(song.levels), -9.0f, 2.0f);
}

TEST(SongLoudnessTest, StopsOnceCancelled)
{
    const Measured once = measure("music_break.mp3", 100, [](const LoudnessPart&) { return true; });
    EXPECT_EQ(once.parts.size(), 1u);
    const Measured third =
        measure("music_break.mp3", 100, [](const LoudnessPart& part) { return part.firstFrame == 200; });
    EXPECT_EQ(third.parts.size(), 3u);
}

// From within each burst of the speech-like song, the pause before it and the pause after it,
// however long (200 to 400 ms).
TEST(SongLoudnessTest, SnapsIntoThePausesOfSpeech)
{
    const Measured measured = measure("speech_like.mp3");
    const SongLoudness song = measured.loudness();
    const std::vector<SoundStretch> pauses = speechLikePauses();
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        const std::uint64_t before = frameHearing(*measured.map, pauses[i].begin - 0.4);
        const std::uint64_t after = frameHearing(*measured.map, pauses[i].end + 0.4);
        const std::optional<std::uint64_t> later = nearestPause(song, before, PauseDirection::later);
        const std::optional<std::uint64_t> earlier = nearestPause(song, after, PauseDirection::earlier);
        ASSERT_TRUE(later && earlier) << "pause " << i;
        EXPECT_TRUE(frameWithin(*measured.map, *later, pauses[i])) << "pause " << i << ", frame " << *later;
        EXPECT_TRUE(frameWithin(*measured.map, *earlier, pauses[i])) << "pause " << i << ", frame " << *earlier;
    }
}

// From anywhere in the chord, 10 s either side of the break at most, into the break, and
// nowhere the other way.
TEST(SongLoudnessTest, SnapsIntoTheBreakOfMusic)
{
    const Measured measured = measure("music_break.mp3");
    const SongLoudness song = measured.loudness();
    using enum PauseDirection;
    for (const auto& [at, towardsBreak, away] : {std::tuple(0.5, later, earlier), std::tuple(3.0, later, earlier),
                                                 std::tuple(5.9, later, earlier), std::tuple(7.6, earlier, later),
                                                 std::tuple(10.0, earlier, later), std::tuple(13.0, earlier, later)}) {
        const std::uint64_t from = frameHearing(*measured.map, at);
        const std::optional<std::uint64_t> found = nearestPause(song, from, towardsBreak);
        ASSERT_TRUE(found) << at << " s";
        EXPECT_TRUE(frameWithin(*measured.map, *found, musicBreak)) << at << " s";
        EXPECT_FALSE(nearestPause(song, from, away)) << at << " s";
    }
}

// A tone that never stops has no pause: the mark stays.
TEST(SongLoudnessTest, FindsNoPauseInSoundThatNeverStops)
{
    const SongLoudness song = measure("cbr_128k.mp3").loudness();
    for (const std::uint64_t from : {0u, 58u, 115u}) {
        EXPECT_FALSE(nearestPause(song, from, PauseDirection::earlier)) << from;
        EXPECT_FALSE(nearestPause(song, from, PauseDirection::later)) << from;
    }
}

} // namespace
