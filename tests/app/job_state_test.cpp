/*
 * Checks JobState's slots: both paths start empty and all three positions start at zero. Writing
 * one slot replaces its whole value and leaves the other slots as they were.
 */
#include "app/job_state.h"

#include <gtest/gtest.h>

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
    // A short path written after a long one must come back whole, with nothing left over from the
    // first.
    state.setPath(JobState::sourcePath, "/b.mp3");
    state.setPosition(JobState::endMark, 30);
    EXPECT_EQ(state.path(JobState::sourcePath), "/b.mp3");
    EXPECT_EQ(state.path(JobState::outputPath), "");
    EXPECT_EQ(state.position(JobState::startMark), 0);
    EXPECT_EQ(state.position(JobState::endMark), 30);
    EXPECT_EQ(state.position(JobState::playPosition), 0);
}
