// SPDX-License-Identifier: MIT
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

struct PlaceTimeCase {
    double seconds;
    double length;
    const char* text;
};

class PlaceTimeTest : public ::testing::TestWithParam<PlaceTimeCase> {};

TEST_P(PlaceTimeTest, ReadsAsMinutesSecondsAndTenths)
{
    EXPECT_EQ(texts::placeTime(GetParam().seconds, GetParam().length), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Times, PlaceTimeTest,
    ::testing::Values(PlaceTimeCase{83.4, 245.0, "1:23.4 / 4:05.0"}, PlaceTimeCase{0, 0, "0:00.0 / 0:00.0"},
                      // To the nearest tenth, carried into the seconds, minutes and hours.
                      PlaceTimeCase{0.04, 3.06, "0:00.0 / 0:03.1"}, PlaceTimeCase{59.96, 119.97, "1:00.0 / 2:00.0"},
                      PlaceTimeCase{3599.9, 3599.96, "59:59.9 / 1:00:00.0"},
                      PlaceTimeCase{3723.46, 36000, "1:02:03.5 / 10:00:00.0"},
                      PlaceTimeCase{-0.5, 7.0, "0:00.0 / 0:07.0"}));

struct ClockCase {
    double seconds;
    const char* text;
};

class ClockTime : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockTime, ShowsMinutesOrHoursToATenth)
{
    EXPECT_EQ(texts::clockTime(GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Durations, ClockTime,
                         testing::Values(ClockCase{0, "0:00.0"}, ClockCase{3.0302, "0:03.0"},
                                         ClockCase{245.04, "4:05.0"}, ClockCase{59.96, "1:00.0"},
                                         ClockCase{3599.94, "59:59.9"}, ClockCase{3599.96, "1:00:00.0"},
                                         ClockCase{3725.5, "1:02:05.5"}));

TEST(Decibels, ShowStepsOfOneAndAHalfWithTheirSign)
{
    EXPECT_EQ(texts::decibels(0), "0 dB");
    EXPECT_EQ(texts::decibels(2), "+3 dB");
    EXPECT_EQ(texts::decibels(3), "+4.5 dB");
    EXPECT_EQ(texts::decibels(-1), "-1.5 dB");
    EXPECT_EQ(texts::decibels(-255), "-382.5 dB");
}
