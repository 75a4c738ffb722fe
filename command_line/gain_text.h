// SPDX-License-Identifier: MIT
#pragma once

// The fades and the gain of --cut as they are typed.

#include <optional>
#include <string_view>
#include <variant>

// Why a text gives no fade or gain.
enum class ValueFault {
    notAValue,  // in none of the forms below
    outOfRange, // in one of them, but beyond what any MP3 takes
};

// A fade's length, in seconds: a time as START and END take one (readPlace), not a percentage.
std::variant<double, ValueFault> readFadeSeconds(std::string_view text);

// A gain that lies between two steps of 1.5 dB: the step nearest to it, and the other one
// where that is just as near.
struct BetweenSteps {
    int nearest = 0;
    std::optional<int> alsoNearest;
};

// A gain in decibels, in steps of 1.5 dB: digits, optionally with "+" or "-" before them, a
// point and more digits after them, and "dB" last in any case ("3", "-1.5", "+4.5dB"). Out of
// range beyond 255 steps (382.5 dB) either way, as far as an MP3's gain field reaches.
std::variant<int, BetweenSteps, ValueFault> readGainSteps(std::string_view text);
