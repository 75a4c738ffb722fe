// SPDX-License-Identifier: MIT
#pragma once

// Places in a song as they are typed on the command line.

#include "engine/stretch_cut.h"

#include <string_view>
#include <variant>

// Why a text names no place.
enum class PlaceFault {
    notAPlace,         // in none of the forms below
    percentOver100,    // a whole percentage, but over 100 (of any number of digits)
    longerThanAnySong, // a time, but longer than any MP3 can last
};

using PlaceReading = std::variant<SongPlace, PlaceFault>;

// A whole percentage from 0 to 100 ("20" or "20%"), or a time from the first frame of sound:
// "M:SS" or "H:MM:SS", each with an optional decimal fraction of a second ("1:05.5"), or
// seconds followed by "s" ("65.5s", "65s"). Minutes and seconds after a colon are two digits
// below 60; the first number may have any number of digits. Anything else is not a place: a
// sign, a space, a fraction of a percent, a colon field of 60 or more.
//
// A song lasts at most 2^64 samples (its length in samples is a 64-bit count) at the lowest
// MPEG sample rate, 8 kHz: a longer time is out of range, however many digits it has. A
// fraction too small to tell from 0 is 0.
PlaceReading readPlace(std::string_view text);
