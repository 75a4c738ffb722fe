// SPDX-License-Identifier: MIT
// START and END as typed: the places they name, and why the others name none.

#include "command_line/place_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PlaceCase {
    std::string text;
    PlaceReading reading;
};

// Texts over 40 characters are cut and end with an ellipsis, so the 400-digit cases print short.
void PrintTo(const PlaceCase& c, std::ostream* out)
{
    *out << '"' << c.text.substr(0, 40) << (c.text.size() > 40 ? "...\"" : "\"");
}

class ReadPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(ReadPlace, ReadsPercentagesAndTimesAndTellsWhyNot)
{
    const PlaceReading reading = readPlace(GetParam().text);
    const PlaceReading& expected = GetParam().reading;
    // A fault is checked on its own and the test returns, since the comparisons below only apply
    // to readings that are places.
    if (const auto* fault = std::get_if<PlaceFault>(&expected)) {
        ASSERT_TRUE(std::holds_alternative<PlaceFault>(reading));
        EXPECT_EQ(std::get<PlaceFault>(reading), *fault);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<SongPlace>(reading));
    const SongPlace& place = std::get<SongPlace>(reading);
    const SongPlace& expectedPlace = std::get<SongPlace>(expected);
    // Percent and Seconds must be the same alternative before the std::get calls. Percentages are
    // compared exactly, seconds within a few units in the last place.
    ASSERT_EQ(place.index(), expectedPlace.index());
    if (const auto* percent = std::get_if<Percent>(&expectedPlace))
        EXPECT_EQ(std::get<Percent>(place).value, percent->value);
    else
        EXPECT_DOUBLE_EQ(std::get<Seconds>(place).value, std::get<Seconds>(expectedPlace).value);
}

PlaceCase notAPlace(std::string text)
{
    return {std::move(text), PlaceFault::notAPlace};
}

// Shared by the cases that must overflow every kind of reading: percent, seconds, minutes and
// hours.
const std::string digits400(400, '9');

// A field after a colon takes exactly two digits, but the leading field takes any number, so
// "75:00" is 4500 seconds and "1:02:05" is 3600 + 120 + 5 = 3725. A bare number is a percentage
// and may have leading zeros.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadPlace,
    testing::Values(PlaceCase{"20", Percent{20}}, PlaceCase{"20%", Percent{20}}, PlaceCase{"0", Percent{0}},
                    PlaceCase{"100%", Percent{100}}, PlaceCase{"007", Percent{7}}, PlaceCase{"1:05", Seconds{65}},
                    PlaceCase{"1:05.5", Seconds{65.5}}, PlaceCase{"0:00.125", Seconds{0.125}},
                    PlaceCase{"75:00", Seconds{4500}}, PlaceCase{"1:02:05", Seconds{3725}},
                    PlaceCase{"1:02:05.25", Seconds{3725.25}}, PlaceCase{"65.5s", Seconds{65.5}},
                    PlaceCase{"65s", Seconds{65}}, PlaceCase{"0s", Seconds{0}},
                    PlaceCase{"0000000000000000000000000042%", Percent{42}},
                    // Long, but within what a song can last: cut, it is past the song's end.
                    PlaceCase{"2305843009213693s", Seconds{2305843009213693}},
                    PlaceCase{"640511947003:00:00", Seconds{640511947003.0 * 3600}},
                    // A fraction too small for a double is no fault.
                    PlaceCase{"1." + std::string(400, '0') + "1s", Seconds{1}}));

// The fault for a value too large depends on how the text reads, so a bare twenty-digit number is
// a percentage over 100. The limit on seconds lies between 2305843009213693 and 2305843009213695.
// 640511947004 hours is 2305843009214400 seconds and is refused, while 640511947003 hours is
// 2305843009210800 seconds and passes.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ReadPlace,
    testing::Values(PlaceCase{"101%", PlaceFault::percentOver100}, PlaceCase{"101", PlaceFault::percentOver100},
                    PlaceCase{"99999999999999999999", PlaceFault::percentOver100},
                    PlaceCase{digits400 + "%", PlaceFault::percentOver100},
                    PlaceCase{digits400 + "s", PlaceFault::longerThanAnySong},
                    PlaceCase{digits400 + ".5s", PlaceFault::longerThanAnySong},
                    PlaceCase{digits400 + ":00", PlaceFault::longerThanAnySong},
                    PlaceCase{digits400 + ":00:00.5", PlaceFault::longerThanAnySong},
                    PlaceCase{"2305843009213695s", PlaceFault::longerThanAnySong},
                    PlaceCase{"640511947004:00:00", PlaceFault::longerThanAnySong}));

// All of these fail as not a place: signs, spaces, fractional percentages, a field of 60 or more
// after a colon, one- or three-digit fields, a point without digits on either side, units other
// than s, exponents and "inf". A 400-digit leading field followed by ":60" is malformed too,
// rather than too long.
INSTANTIATE_TEST_SUITE_P(
    NotAPlace, ReadPlace,
    testing::Values(notAPlace(""), notAPlace("abc"), notAPlace("-3"), notAPlace("+3"), notAPlace("50.5%"),
                    notAPlace("50.5"), notAPlace("%"), notAPlace("20 %"), notAPlace(" 20"), notAPlace("1:75"),
                    notAPlace("1:60"), notAPlace("1:5"), notAPlace("1:005"), notAPlace(":05"), notAPlace("1:"),
                    notAPlace("1:05."), notAPlace("1:05.5.5"), notAPlace("1:60:00"), notAPlace("1:2:03"),
                    notAPlace("1:02:03:04"), notAPlace("1:-5"), notAPlace("s"), notAPlace(".5s"), notAPlace("5.s"),
                    notAPlace("-5s"), notAPlace("1:05s"), notAPlace("5m"), notAPlace("1e3s"), notAPlace("infs"),
                    notAPlace(digits400 + ":60")));

} // namespace
