// SPDX-License-Identifier: MIT
#pragma once

// Pauses in a song's loudness, where a mark is best placed: a phrase of speech begins and ends
// in one, and a cut there starts and ends without a click.

#include "engine/song_loudness.h"

#include <cstdint>
#include <optional>

enum class PauseDirection { earlier, later };

// A pause: a run of consecutive frames each at least quietDepth below the song's loud parts
// (loudPartsLevel of the frames measured), lasting at least this long.
inline constexpr double shortestPauseSeconds = 0.15;
// How far from a frame a pause is looked for, either way.
inline constexpr double pauseReachSeconds = 10.0;

// Where a mark at frame `from` moves to reach the nearest pause before it or after it: the
// quietest frame of each pause's frames within reach of `from` (of frames equally quiet, the
// one nearest the middle of those), the nearest such frame strictly before `from` or strictly
// after it. nullopt when there is none among the frames measured.
std::optional<std::uint64_t> nearestPause(const SongLoudness& loudness, std::uint64_t from, PauseDirection direction);
