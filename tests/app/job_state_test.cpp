#include "app/job_state.h"

#include <gtest/gtest.h>

#include <climits>

struct PercentCase {
    std::int32_t position;
    const char* text;
};

class PercentTextTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTextTest, IsTheDecimalFollowedByPercent)
{
    EXPECT_EQ(percentText(GetParam().position), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Positions, PercentTextTest,
                         ::testing::Values(PercentCase{0, "0%"}, PercentCase{7, "7%"}, PercentCase{100, "100%"},
                                           PercentCase{-5, "-5%"}, PercentCase{INT32_MIN, "-2147483648%"}));

TEST(JobStateTest, StartsEmpty)
{
    JobState state;
    EXPECT_EQ(state.path(JobState::sourcePath), "");
    EXPECT_EQ(state.path(JobState::outputPath), "");
    EXPECT_EQ(state.position(JobState::startMark), 0);
    EXPECT_EQ(state.position(JobState::endMark), 0);
    EXPECT_EQ(state.position(JobState::playPosition), 0);
    EXPECT_EQ(state.segmentReady, 0);
}

TEST(JobStateTest, SlotsAreIndependentAndReplacedWhole)
{
    JobState state;
    state.setPath(JobState::sourcePath, "/音乐/很长的名字.mp3");
    state.setPath(JobState::sourcePath, "/b.mp3");
    state.setPosition(JobState::endMark, 30);
    EXPECT_EQ(state.path(JobState::sourcePath), "/b.mp3");
    EXPECT_EQ(state.path(JobState::outputPath), "");
    EXPECT_EQ(state.position(JobState::startMark), 0);
    EXPECT_EQ(state.position(JobState::endMark), 30);
    EXPECT_EQ(state.position(JobState::playPosition), 0);
}
