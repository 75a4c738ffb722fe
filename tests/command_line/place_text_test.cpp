// SPDX-License-Identifier: MIT
// START and END as typed, and durations as the messages show them.

#include "command_line/place_text.h"

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    const char* text;
    std::optional<SongPlace> place;
};

void PrintTo(const PlaceCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class ParsePlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(ParsePlace, ReadsPercentagesAndTimesAndNothingElse)
{
    const std::optional<SongPlace> place = parsePlace(GetParam().text);
    const std::optional<SongPlace>& expected = GetParam().place;
    ASSERT_EQ(place.has_value(), expected.has_value());
    if (!expected)
        return;
    ASSERT_EQ(place->index(), expected->index());
    if (const auto* percent = std::get_if<Percent>(&*expected))
        EXPECT_EQ(std::get<Percent>(*place).value, percent->value);
    else
        EXPECT_DOUBLE_EQ(std::get<Seconds>(*place).value, std::get<Seconds>(*expected).value);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, ParsePlace,
    testing::Values(PlaceCase{"20", Percent{20}}, PlaceCase{"20%", Percent{20}}, PlaceCase{"0", Percent{0}},
                    PlaceCase{"100%", Percent{100}}, PlaceCase{"007", Percent{7}}, PlaceCase{"1:05", Seconds{65}},
                    PlaceCase{"1:05.5", Seconds{65.5}}, PlaceCase{"0:00.125", Seconds{0.125}},
                    PlaceCase{"75:00", Seconds{4500}}, PlaceCase{"1:02:05", Seconds{3725}},
                    PlaceCase{"1:02:05.25", Seconds{3725.25}}, PlaceCase{"65.5s", Seconds{65.5}},
                    PlaceCase{"65s", Seconds{65}}, PlaceCase{"0s", Seconds{0}}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ParsePlace,
    testing::Values(PlaceCase{"", std::nullopt}, PlaceCase{"abc", std::nullopt}, PlaceCase{"-3", std::nullopt},
                    PlaceCase{"+3", std::nullopt}, PlaceCase{"101%", std::nullopt}, PlaceCase{"101", std::nullopt},
                    PlaceCase{"50.5%", std::nullopt}, PlaceCase{"50.5", std::nullopt}, PlaceCase{"%", std::nullopt},
                    PlaceCase{"20 %", std::nullopt}, PlaceCase{" 20", std::nullopt}, PlaceCase{"1:75", std::nullopt},
                    PlaceCase{"1:60", std::nullopt}, PlaceCase{"1:5", std::nullopt}, PlaceCase{"1:005", std::nullopt},
                    PlaceCase{":05", std::nullopt}, PlaceCase{"1:", std::nullopt}, PlaceCase{"1:05.", std::nullopt},
                    PlaceCase{"1:05.5.5", std::nullopt}, PlaceCase{"1:60:00", std::nullopt},
                    PlaceCase{"1:2:03", std::nullopt}, PlaceCase{"1:02:03:04", std::nullopt},
                    PlaceCase{"1:-5", std::nullopt}, PlaceCase{"s", std::nullopt}, PlaceCase{".5s", std::nullopt},
                    PlaceCase{"5.s", std::nullopt}, PlaceCase{"-5s", std::nullopt}, PlaceCase{"1:05s", std::nullopt},
                    PlaceCase{"5m", std::nullopt}, PlaceCase{"99999999999999999999", std::nullopt}));

} // namespace
