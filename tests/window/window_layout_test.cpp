// SPDX-License-Identifier: MIT
#include "window/window_layout.h"

#include <gtest/gtest.h>

TEST(CentredWindowPositionTest, UsesIntegerDivision)
{
    // Exact equality on both axes, so any change in rounding fails these checks.
    EXPECT_EQ(centredWindowPosition(1920, 1080), (Point{644, 437}));
    EXPECT_EQ(centredWindowPosition(800, 600), (Point{84, 197}));
}
