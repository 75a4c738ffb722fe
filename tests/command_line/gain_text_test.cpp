// SPDX-License-Identifier: MIT
// The fades and the gain of --cut as typed: what they read as, and why the others are refused.

#include "command_line/gain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using GainReading = std::variant<int, BetweenSteps, ValueFault>;

struct GainCase {
    std::string text;
    GainReading reading;
};

// Lets GoogleTest show a failing case by its quoted text instead of the struct's raw bytes.
void PrintTo(const GainCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class ReadGain : public testing::TestWithParam<GainCase> {};

TEST_P(ReadGain, TakesMultiplesOfOneAndAHalfDecibelsAndNamesTheNearestElse)
{
    const GainReading reading = readGainSteps(GetParam().text);
    const GainReading& expected = GetParam().reading;
    // The alternatives must agree before the std::get calls below, which would throw
    // std::bad_variant_access on a mismatch; ASSERT ends the test at this point instead.
    ASSERT_EQ(reading.index(), expected.index());
    if (const auto* steps = std::get_if<int>(&expected)) {
        EXPECT_EQ(std::get<int>(reading), *steps);
    } else if (const auto* between = std::get_if<BetweenSteps>(&expected)) {
        // Both candidates are compared, so a tie must name the same two steps in the same order.
        EXPECT_EQ(std::get<BetweenSteps>(reading).nearest, between->nearest);
        EXPECT_EQ(std::get<BetweenSteps>(reading).alsoNearest, between->alsoNearest);
    } else {
        EXPECT_EQ(std::get<ValueFault>(reading), std::get<ValueFault>(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadGain,
    testing::Values(GainCase{"3", 2}, GainCase{"+3", 2}, GainCase{"-1.5", -1}, GainCase{"+4.5dB", 3},
                    GainCase{"6DB", 4}, GainCase{"-6db", -4}, GainCase{"0", 0}, GainCase{"-0", 0},
                    GainCase{"007.50", 5}, GainCase{"382.5", 255}, GainCase{"-382.5dB", -255},
                    // Between steps: the nearest, or both where they are as near.
                    GainCase{"2", BetweenSteps{1, std::nullopt}}, GainCase{"-2", BetweenSteps{-1, std::nullopt}},
                    GainCase{"2.25", BetweenSteps{1, 2}}, GainCase{"-0.75", BetweenSteps{0, -1}},
                    GainCase{"1.49", BetweenSteps{1, std::nullopt}},
                    GainCase{"4.5001", BetweenSteps{3, std::nullopt}},
                    GainCase{"382.6", ValueFault::outOfRange}, GainCase{"383", ValueFault::outOfRange},
                    GainCase{"99999999999999999999", ValueFault::outOfRange},
                    GainCase{"", ValueFault::notAValue}, GainCase{"dB", ValueFault::notAValue},
                    GainCase{"+", ValueFault::notAValue}, GainCase{"1.", ValueFault::notAValue},
                    GainCase{".5", ValueFault::notAValue}, GainCase{"3 dB", ValueFault::notAValue},
                    GainCase{"--3", ValueFault::notAValue}, GainCase{"3%", ValueFault::notAValue},
                    GainCase{"1e1", ValueFault::notAValue}, GainCase{"3dBdB", ValueFault::notAValue}));

struct FadeCase {
    std::string text;
    std::variant<double, ValueFault> reading;
};

// Keeps only the first 30 characters, so the 400-digit case prints short.
void PrintTo(const FadeCase& c, std::ostream* out)
{
    *out << '"' << c.text.substr(0, 30) << '"';
}

class ReadFade : public testing::TestWithParam<FadeCase> {};

TEST_P(ReadFade, TakesTimesOnly)
{
    const auto reading = readFadeSeconds(GetParam().text);
    ASSERT_EQ(reading.index(), GetParam().reading.index());
    if (const auto* seconds = std::get_if<double>(&GetParam().reading)) {
        EXPECT_DOUBLE_EQ(std::get<double>(reading), *seconds);
    } else {
        EXPECT_EQ(std::get<ValueFault>(reading), std::get<ValueFault>(GetParam().reading));
    }
}

// Only lengths are taken here. A bare number or a percentage, which a place would accept, is
// refused, and so is a negative time. "0:02.5" reads as 2.5 seconds.
INSTANTIATE_TEST_SUITE_P(Texts, ReadFade,
                         testing::Values(FadeCase{"1s", 1.0}, FadeCase{"0.5s", 0.5}, FadeCase{"0:02", 2.0},
                                         FadeCase{"0:02.5", 2.5}, FadeCase{"0s", 0.0},
                                         // A percentage is no length.
                                         FadeCase{"2", ValueFault::notAValue}, FadeCase{"2%", ValueFault::notAValue},
                                         FadeCase{"-1s", ValueFault::notAValue}, FadeCase{"", ValueFault::notAValue},
                                         FadeCase{std::string(400, '9') + "s", ValueFault::outOfRange}));

} // namespace
