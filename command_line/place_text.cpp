// SPDX-License-Identifier: MIT
#include "command_line/place_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace {

// 2^64 samples at 8,000 per second.
constexpr double longestSongSeconds = 18446744073709551616.0 / 8000;

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of `text`, which from_chars reads whole; a value too large for a double is
// infinite, one too small to tell from 0 is 0.
double valueOf(std::string_view text)
{
    double value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec == std::errc::result_out_of_range)
        return text.front() == '.' ? 0 : std::numeric_limits<double>::infinity();
    return value;
}

// Digits, then optionally a point and at least one more digit; nullopt for anything else.
std::optional<double> decimalNumber(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    if (!isDigits(whole))
        return std::nullopt;
    if (point == text.npos)
        return valueOf(whole);
    if (!isDigits(text.substr(point + 1)))
        return std::nullopt;
    return valueOf(whole) + valueOf(text.substr(point));
}

std::optional<double> wholeNumber(std::string_view text)
{
    return isDigits(text) ? std::optional(valueOf(text)) : std::nullopt;
}

PlaceReading percentage(std::string_view text)
{
    const std::optional<double> value = wholeNumber(text);
    if (!value)
        return PlaceFault::notAPlace;
    if (*value > 100)
        return PlaceFault::percentOver100;
    return Percent{static_cast<std::int32_t>(*value)};
}

// A field after a colon: two digits below 60.
std::optional<double> sixtieth(std::string_view text)
{
    const std::optional<double> value = text.size() == 2 ? wholeNumber(text) : std::nullopt;
    if (!value || *value >= 60)
        return std::nullopt;
    return value;
}

// The seconds after the last colon: two digits below 60, then optionally a fraction.
std::optional<double> secondsField(std::string_view text)
{
    const std::optional<double> value = decimalNumber(text);
    if (!value || std::min(text.find('.'), text.size()) != 2 || *value >= 60)
        return std::nullopt;
    return value;
}

PlaceReading time(std::optional<double> seconds)
{
    if (!seconds)
        return PlaceFault::notAPlace;
    if (*seconds > longestSongSeconds)
        return PlaceFault::longerThanAnySong;
    return Seconds{*seconds};
}

// "M:SS(.s)" or "H:MM:SS(.s)".
PlaceReading colonTime(std::string_view text)
{
    const std::size_t lastColon = text.rfind(':');
    const std::optional<double> seconds = secondsField(text.substr(lastColon + 1));
    const std::string_view rest = text.substr(0, lastColon);
    const std::size_t colon = rest.find(':');
    const std::optional<double> hours = colon == rest.npos ? 0 : wholeNumber(rest.substr(0, colon));
    const std::optional<double> minutes = colon == rest.npos ? wholeNumber(rest) : sixtieth(rest.substr(colon + 1));
    if (!seconds || !minutes || !hours)
        return PlaceFault::notAPlace;
    return time((*hours * 60 + *minutes) * 60 + *seconds);
}

} // namespace

PlaceReading readPlace(std::string_view text)
{
    if (text.ends_with('%'))
        return percentage(text.substr(0, text.size() - 1));
    if (text.ends_with('s'))
        return time(decimalNumber(text.substr(0, text.size() - 1)));
    if (text.find(':') != text.npos)
        return colonTime(text);
    return percentage(text);
}
