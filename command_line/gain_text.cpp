// SPDX-License-Identifier: MIT
#include "command_line/gain_text.h"

#include "command_line/place_text.h"
#include "engine/stretch_gain.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A step is 1.5 dB: 150 hundredths of a dB; a gain reaches 255 steps either way.
constexpr int hundredthsPerStep = 150;
// Together with hundredthsPerStep, this caps a gain at 38250 hundredths, 382.5 dB, either way.
constexpr int mostSteps = 255;

// Empty text is not digits, so ".5", "3." and a bare sign are refused.
bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Drops a trailing "dB" in any mix of case, only right after the number. "3 dB" keeps its space
// and is then refused.
std::string_view withoutDecibels(std::string_view text)
{
    if (text.size() < 2)
        return text;
    const std::string_view unit = text.substr(text.size() - 2);
    const bool decibels = (unit[0] == 'd' || unit[0] == 'D') && (unit[1] == 'b' || unit[1] == 'B');
    return decibels ? text.substr(0, text.size() - 2) : text;
}

// An empty text leaves 0, as does a fraction trimmed of all its zeros.
int valueOf(std::string_view digits)
{
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The step a gain of `hundredths` of a dB (not negative) is, or lies between.
std::variant<int, BetweenSteps, ValueFault> stepsOf(int hundredths)
{
    // For example, 225 is step 1 and 75 over, exactly half of 150, so it lies between 1 and 2. 200
    // is 50 over, so the nearest is 1. 400 is 100 over, so the nearest is 3.
    const int below = hundredths / hundredthsPerStep;
    const int rest = hundredths % hundredthsPerStep;
    if (rest == 0)
        return below;
    if (2 * rest == hundredthsPerStep)
        return BetweenSteps{below, below + 1};
    return BetweenSteps{2 * rest < hundredthsPerStep ? below : below + 1, std::nullopt};
}

std::variant<int, BetweenSteps, ValueFault> negated(std::variant<int, BetweenSteps, ValueFault> steps)
{
    if (auto* whole = std::get_if<int>(&steps))
        *whole = -*whole;
    if (auto* between = std::get_if<BetweenSteps>(&steps)) {
        between->nearest = -between->nearest;
        if (between->alsoNearest)
            between->alsoNearest = -*between->alsoNearest;
    }
    return steps;
}

} // namespace

// Only a time counts: a percentage is notAValue, and a time longer than any song is outOfRange.
std::variant<double, ValueFault> readFadeSeconds(std::string_view text)
{
    const PlaceReading place = readPlace(text);
    if (const auto* fault = std::get_if<PlaceFault>(&place))
        return *fault == PlaceFault::longerThanAnySong ? ValueFault::outOfRange : ValueFault::notAValue;
    if (const auto* seconds = std::get_if<Seconds>(&std::get<SongPlace>(place)))
        return seconds->value;
    return ValueFault::notAValue;
}

std::variant<int, BetweenSteps, ValueFault> readGainSteps(std::string_view text)
{
    // The unit comes off before the sign, so "+4.5dB" becomes "4.5".
    text = withoutDecibels(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == text.npos ? std::string_view() : text.substr(point + 1);
    if (!isDigits(whole) || (point != text.npos && !isDigits(fraction)))
        return ValueFault::notAValue;
    // Leading zeros come off the whole part and trailing zeros off the fraction, so "007.50"
    // leaves "7" and "5". All zeros leave an empty part.
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    // 1,000 dB and more lie far out of range; below that, hundredths are exact.
    if (whole.size() > 3)
        return ValueFault::outOfRange;
    if (fraction.size() > 2) {
        // Finer than hundredths: never a step, nor halfway between two.
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        // Such a value can never be a tie, since every halfway point is a multiple of 0.75, with
        // at most two decimals.
        if (value > mostSteps * decibelsPerStep)
            return ValueFault::outOfRange;
        const auto nearest = static_cast<int>(std::lround(value / decibelsPerStep));
        return BetweenSteps{negative ? -nearest : nearest, std::nullopt};
    }
    // A one-digit fraction is tenths: "4.5" gives 400 + 50 = 450, exactly 3 steps.
    const int hundredths = valueOf(whole) * 100 + valueOf(fraction) * (fraction.size() == 1 ? 10 : 1);
    // "382.5" passes as 255 steps; "382.51" is 38251 hundredths and is refused.
    if (hundredths > mostSteps * hundredthsPerStep)
        return ValueFault::outOfRange;
    return negative ? negated(stepsOf(hundredths)) : stepsOf(hundredths);
}
