// SPDX-License-Identifier: MIT
#include "job/texts.h"

#include <gtest/gtest.h>

#include <climits>

// One int32 position and the exact text texts::percent must return for it.
struct PercentCase {
    std::int32_t position;
    const char* text;
};

class PercentTextTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTextTest, IsTheDecimalFollowedByPercent)
{
    EXPECT_EQ(texts::percent(GetParam().position), GetParam().text);
}

// Negative values and INT32_MIN are included, so the text must be the full signed decimal with no
// clamping: -2147483648 prints whole.
INSTANTIATE_TEST_SUITE_P(Positions, PercentTextTest,
                         ::testing::Values(PercentCase{0, "0%"}, PercentCase{7, "7%"}, PercentCase{100, "100%"},
                                           PercentCase{-5, "-5%"}, PercentCase{INT32_MIN, "-2147483648%"}));

// seconds is the place and length the song's length. The text is "place / length".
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

// Each value is rounded to a tenth before it is split. For example, 3599.96 gives 3600.0, hence
// "1:00:00.0", while 3599.9 stays "59:59.9". A negative place such as -0.5 shows "0:00.0".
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

struct MarkTimeCase {
    double seconds;
    const char* text;
};

class MarkTime : public testing::TestWithParam<MarkTimeCase> {};

// A mark at a frame shows its time to the hundredth, since frames lie 8 to 72 ms apart.
TEST_P(MarkTime, ShowsMinutesOrHoursToAHundredth)
{
    EXPECT_EQ(texts::markTime(GetParam().seconds), GetParam().text);
}

// Same carrying at hundredths. 10.4751 becomes "0:10.48", 59.996 carries to "1:00.00", and
// 3599.996 gains hours as "1:00:00.00". Negative values show zero.
INSTANTIATE_TEST_SUITE_P(Times, MarkTime,
                         testing::Values(MarkTimeCase{0, "0:00.00"}, MarkTimeCase{3.21306, "0:03.21"},
                                         MarkTimeCase{10.4751, "0:10.48"}, MarkTimeCase{59.996, "1:00.00"},
                                         MarkTimeCase{83.455, "1:23.46"}, MarkTimeCase{3599.994, "59:59.99"},
                                         MarkTimeCase{3599.996, "1:00:00.00"}, MarkTimeCase{3918.367, "1:05:18.37"},
                                         MarkTimeCase{-0.5, "0:00.00"}));

struct MarkTipCase {
    double seconds;
    double length;
    // The share arrives already counted in tenths of a percent: 342 reads "34.2%" and 1000 reads
    // "100.0%".
    std::int64_t tenths;
    const char* text;
};

class MarkTip : public testing::TestWithParam<MarkTipCase> {};

// Its tooltip: that time, the song's length as the other tooltips tell it, and the share of
// the song to a tenth of a percent.
TEST_P(MarkTip, TellsTheTimeTheLengthAndTheShare)
{
    EXPECT_EQ(texts::markTip(GetParam().seconds, GetParam().length, GetParam().tenths), GetParam().text);
}

// The length keeps the tenth format of the other times, so 26.12 s shows "0:26.1" and 5224.49 s
// shows "1:27:04.5". The mark itself keeps hundredths, as in "0:26.12".
INSTANTIATE_TEST_SUITE_P(Tips, MarkTip,
                         testing::Values(MarkTipCase{83.45, 245.0, 342, "1:23.45 / 4:05.0 (34.2%)"},
                                         MarkTipCase{0, 26.12, 0, "0:00.00 / 0:26.1 (0.0%)"},
                                         MarkTipCase{26.12, 26.12, 1000, "0:26.12 / 0:26.1 (100.0%)"},
                                         MarkTipCase{3918.37, 5224.49, 750, "1:05:18.37 / 1:27:04.5 (75.0%)"}));

// The argument counts steps of 1.5 dB: 2 gives +3 and -255 gives -382.5. Zero carries no sign, and
// whole results drop the decimal.
TEST(Decibels, ShowStepsOfOneAndAHalfWithTheirSign)
{
    EXPECT_EQ(texts::decibels(0), "0 dB");
    EXPECT_EQ(texts::decibels(2), "+3 dB");
    EXPECT_EQ(texts::decibels(3), "+4.5 dB");
    EXPECT_EQ(texts::decibels(-1), "-1.5 dB");
    EXPECT_EQ(texts::decibels(-255), "-382.5 dB");
}
