// SPDX-License-Identifier: MIT
#include "command_line/place_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number a run of digits spells; nullopt when it is not one, or too large for 64 bits.
std::optional<std::uint64_t> wholeNumber(std::string_view text)
{
    std::uint64_t value = 0;
    if (!isDigits(text) || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

// Digits, then optionally a point and at least one more digit.
std::optional<double> decimalNumber(std::string_view text)
{
    const std::size_t point = text.find('.');
    if (!isDigits(text.substr(0, point)) || (point != text.npos && !isDigits(text.substr(point + 1))))
        return std::nullopt;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<SongPlace> percentage(std::string_view text)
{
    const std::optional<std::uint64_t> value = wholeNumber(text);
    if (!value || *value > 100)
        return std::nullopt;
    return Percent{static_cast<std::int32_t>(*value)};
}

// A field after a colon: two digits below 60.
std::optional<std::uint64_t> sixtieth(std::string_view text)
{
    const std::optional<std::uint64_t> value = text.size() == 2 ? wholeNumber(text) : std::nullopt;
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

// "M:SS(.s)" or "H:MM:SS(.s)".
std::optional<SongPlace> colonTime(std::string_view text)
{
    const std::size_t lastColon = text.rfind(':');
    const std::optional<double> seconds = secondsField(text.substr(lastColon + 1));
    const std::string_view rest = text.substr(0, lastColon);
    const std::size_t colon = rest.find(':');
    const std::optional<std::uint64_t> hours = colon == rest.npos ? 0 : wholeNumber(rest.substr(0, colon));
    const std::optional<std::uint64_t> minutes =
        colon == rest.npos ? wholeNumber(rest) : sixtieth(rest.substr(colon + 1));
    if (!seconds || !minutes || !hours)
        return std::nullopt;
    return Seconds{(static_cast<double>(*hours) * 60 + static_cast<double>(*minutes)) * 60 + *seconds};
}

} // namespace

std::optional<SongPlace> parsePlace(std::string_view text)
{
    if (text.ends_with('%'))
        return percentage(text.substr(0, text.size() - 1));
    if (text.ends_with('s')) {
        const std::optional<double> seconds = decimalNumber(text.substr(0, text.size() - 1));
        return seconds ? std::optional<SongPlace>(Seconds{*seconds}) : std::nullopt;
    }
    if (text.find(':') != text.npos)
        return colonTime(text);
    return percentage(text);
}
