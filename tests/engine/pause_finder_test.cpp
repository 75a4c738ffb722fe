// SPDX-License-Identifier: MIT
// The pause finder over loudness made by hand: what counts as a pause, which frame of it a mark
// moves to, and how far it looks.
#include "engine/pause_finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr float loud = -10.0f;
constexpr float quiet = -45.0f; // 35 dB below the loud parts
constexpr float fps = 40.0f;    // frames of 25 ms: a pause lasts at least 6 frames, reach is 400

// A song of `frames` loud frames, with the runs of frames [begin, end) set to `level`.
struct Run {
    std::uint64_t begin;
    std::uint64_t end;
    float level = quiet;
};

SongLoudness songWith(std::uint64_t frames, std::initializer_list<Run> runs)
{
    SongLoudness song{frames, fps, std::vector<float>(frames, loud)};
    for (const Run& run : runs)
        for (std::uint64_t k = run.begin; k < run.end; ++k)
            song.levels[k] = run.level;
    return song;
}

struct PauseCase {
    const char* what;
    SongLoudness song;
    std::uint64_t from;
    std::optional<std::uint64_t> earlier;
    std::optional<std::uint64_t> later;
};

class PauseFinderTest : public testing::TestWithParam<PauseCase> {};

TEST_P(PauseFinderTest, MovesToTheQuietestFrameOfTheNearestPause)
{
    const PauseCase& c = GetParam();
    EXPECT_EQ(nearestPause(c.song, c.from, PauseDirection::earlier), c.earlier) << c.what;
    EXPECT_EQ(nearestPause(c.song, c.from, PauseDirection::later), c.later) << c.what;
}

// Runs of six frames (150 ms) are pauses, of five not; a frame 30 dB below the loud parts is
// quiet, 29 dB not; of equally quiet frames, the middle one; the quietest frame of an uneven
// pause; the nearest pause of several; a mark in a pause moves to its quietest frame, or past
// it to the next; a pause reaches 400 frames (10 s) and no further, its frames within reach
// counting; a mark beyond what is measured; a song all silent has no loud parts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PauseFinderTest,
    testing::Values(
        PauseCase{"six quiet frames", songWith(1000, {{100, 106}, {600, 606}}), 300, 102, 602},
        PauseCase{"five quiet frames", songWith(1000, {{100, 105}, {600, 605}}), 300, std::nullopt, std::nullopt},
        PauseCase{"30 dB below", songWith(1000, {{600, 610, loud - 30}}), 300, std::nullopt, 604},
        PauseCase{"29 dB below", songWith(1000, {{600, 610, loud - 29}}), 300, std::nullopt, std::nullopt},
        PauseCase{"the quietest frame", songWith(1000, {{600, 620}, {615, 616, -60}}), 300, std::nullopt, 615},
        PauseCase{"the nearest of several", songWith(1000, {{100, 110}, {200, 210}, {400, 410}, {500, 510}}), 300,
                  204, 404},
        PauseCase{"inside a pause", songWith(1000, {{290, 320}}), 295, std::nullopt, 304},
        PauseCase{"at a pause's quietest frame", songWith(1000, {{290, 320}, {500, 510}}), 304, std::nullopt, 504},
        PauseCase{"within reach", songWith(2000, {{594, 604}, {1401, 1411}}), 1000, 601, std::nullopt},
        PauseCase{"a long pause partly in reach", songWith(2000, {{1390, 1900}}), 1000, std::nullopt, 1395},
        PauseCase{"past what is measured", songWith(500, {{450, 460}}), 700, 454, std::nullopt},
        PauseCase{"all silent", songWith(1000, {{0, 1000, silenceLevel}}), 500, std::nullopt, std::nullopt}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

// The loud parts are the level the loudest twentieth of the frames reach: a few loud clicks in
// a quiet song do not make it loud.
TEST(LoudPartsTest, AreTheLevelTheLoudestTwentiethReach)
{
    std::vector<float> levels(100, -40.0f);
    for (int k = 0; k < 4; ++k)
        levels[std::size_t(k) * 20] = 0.0f;
    EXPECT_EQ(loudPartsLevel(levels), -40.0f);
    for (int k = 0; k < 6; ++k)
        levels[std::size_t(k) * 15 + 1] = -5.0f;
    EXPECT_EQ(loudPartsLevel(levels), -5.0f);
    EXPECT_EQ(loudPartsLevel({}), silenceLevel);
}

// Columns average their frames, from 0 at 30 dB below the loud parts to 1 at them; a column
// not yet measured has nothing, and each of a short song's columns shows a frame.
TEST(LoudnessColumnsTest, AverageTheirFramesOnTheLoudPartsScale)
{
    SongLoudness song{8, fps, {loud, loud, quiet, quiet, loud, loud - 15}};
    const std::vector<std::optional<float>> columns = loudnessColumns(song, 4);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0], 1.0f);
    EXPECT_EQ(columns[1], 0.0f);
    EXPECT_EQ(columns[2], 0.75f);
    EXPECT_EQ(columns[3], std::nullopt);

    const std::vector<std::optional<float>> wide = loudnessColumns(song, 16);
    EXPECT_EQ(wide[4], 0.0f);
    EXPECT_EQ(wide[5], 0.0f);
    EXPECT_EQ(wide[11], 0.5f);
    EXPECT_EQ(wide[12], std::nullopt);
    EXPECT_EQ(loudnessColumns(SongLoudness{}, 3), std::vector<std::optional<float>>(3));
}

} // namespace
