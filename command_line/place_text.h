// SPDX-License-Identifier: MIT
#pragma once

// Places in a song as they are typed on the command line.

#include "engine/stretch_cut.h"

#include <optional>
#include <string>
#include <string_view>

// A whole percentage from 0 to 100 ("20" or "20%"), or a time from the first frame of sound:
// "M:SS" or "H:MM:SS", each with an optional decimal fraction of a second ("1:05.5"), or
// seconds followed by "s" ("65.5s", "65s"). Minutes and seconds after a colon are two digits
// below 60; the first number may have any number of digits. nullopt for anything else: a
// sign, a space, a fraction of a percent, a percentage over 100, a colon field of 60 or more.
std::optional<SongPlace> parsePlace(std::string_view text);
