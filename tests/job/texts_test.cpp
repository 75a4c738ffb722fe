#include "job/texts.h"

#include <gtest/gtest.h>

#include <climits>

struct PercentCase {
    std::int32_t position;
    const char* text;
};

class PercentTextTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTextTest, IsTheDecimalFollowedByPercent)
{
    EXPECT_EQ(texts::percent(GetParam().position), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Positions, PercentTextTest,
                         ::testing::Values(PercentCase{0, "0%"}, PercentCase{7, "7%"}, PercentCase{100, "100%"},
                                           PercentCase{-5, "-5%"}, PercentCase{INT32_MIN, "-2147483648%"}));
