/*
 * Tests the layout arithmetic: movedRect applies the given edges and sizes to a rectangle and
 * keeps the rest, storedPosition clamps a position into the stored span, and centredWindowPosition
 * places the window on a screen using integer division.
 */
#include "app/window_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using std::nullopt;

struct MoveCase {
    const char* what;
    std::optional<std::int32_t> left, top, width, height;
    Rect expected;
};

class MovedRectTest : public ::testing::TestWithParam<MoveCase> {};

// The marker bar's place in the layout: left 20, top 112, 5 x 9.
TEST_P(MovedRectTest, MovesTheGivenEdgesAndSizes)
{
    const MoveCase& c = GetParam();
    // Every case starts from the same rectangle and changes only what it gives.
    EXPECT_EQ(movedRect({20, 112, 5, 9}, c.left, c.top, c.width, c.height), c.expected) << c.what;
}

// nullopt keeps that edge or size. A negative width or height becomes 0, but a width of -1 keeps
// the current width. INT32_MAX left and width come back unchanged, with no sum that could
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, MovedRectTest,
    ::testing::Values(MoveCase{"left 30 width 90", 30, nullopt, 90, nullopt, {30, 112, 90, 9}},
                      MoveCase{"negative width hides", 120, nullopt, -90, nullopt, {120, 112, 0, 9}},
                      MoveCase{"left 0", 0, nullopt, 0, nullopt, {0, 112, 0, 9}},
                      MoveCase{"width -1 keeps the width", 40, nullopt, -1, nullopt, {40, 112, 5, 9}},
                      MoveCase{"nothing given", nullopt, nullopt, nullopt, nullopt, {20, 112, 5, 9}},
                      MoveCase{"top and height", nullopt, 3, nullopt, -4, {20, 3, 5, 0}},
                      MoveCase{"extremes do not overflow", INT32_MAX, nullopt, INT32_MAX, nullopt,
                               {INT32_MAX, 112, INT32_MAX, 9}}));

TEST(StoredPositionTest, ClampsToTheStoredSpan)
{
    // Clamped to 0..32767: -5 becomes 0, 150 stays 150, and 40000 becomes 32767.
    EXPECT_EQ(storedPosition(-5), 0);
    EXPECT_EQ(storedPosition(150), 150);
    EXPECT_EQ(storedPosition(40000), 32767);
}

TEST(CentredWindowPositionTest, UsesIntegerDivision)
{
    // The results come from integer division, so when a screen size leaves an odd difference, the
    // half pixel is dropped.
    EXPECT_EQ(centredWindowPosition(1920, 1080), (Point{644, 437}));
    EXPECT_EQ(centredWindowPosition(800, 600), (Point{84, 197}));
}
