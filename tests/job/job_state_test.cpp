// SPDX-License-Identifier: MIT
#include "job/job_state.h"

#include <gtest/gtest.h>

TEST(JobStateTest, StartsEmpty)
{
    JobState state;
    EXPECT_EQ(state.sourcePath, "");
    EXPECT_EQ(state.outputPath, "");
    // The marks start unset rather than at zero, so a fresh state can tell no mark from one taken
    // at position 0.
    EXPECT_EQ(state.startMark, std::nullopt);
    EXPECT_EQ(state.endMark, std::nullopt);
    EXPECT_EQ(state.currentMark, std::nullopt);
    EXPECT_EQ(state.playPosition, 0);
    // Unarmed, so nothing loops until an end mark is taken.
    EXPECT_FALSE(state.stretchArmed);
    EXPECT_FALSE(state.outputChosenSinceSource);
}
