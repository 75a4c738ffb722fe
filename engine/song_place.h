// SPDX-License-Identifier: MIT
#pragma once

// Places in a song, as the user names them: a whole percentage, a time, or a frame. Each names
// one frame of the position map, so that the reports, every start of playback, the loop and
// the cut mean the same place.

#include "engine/position_map.h"

#include <cstdint>
#include <optional>
#include <variant>

// A whole percentage of the song: it names frame floor(p * N / 100) (PositionMap::frameAt), or
// the same percentage of the bytes of a file without MPEG audio. A bare whole number is a
// percentage, as every place was before there were others.
struct Percent {
    constexpr Percent() = default;
    constexpr Percent(std::int32_t value) : value(value) {}
    std::int32_t value = 0;
    bool operator==(const Percent&) const = default;
};

// A time from the first frame of sound: it names the nearest frame boundary
// (PositionMap::frameNearest). A file without MPEG audio has no times.
struct Seconds {
    double value = 0;
    bool operator==(const Seconds&) const = default;
};

// Frame k of the position map, counted from the first frame of sound; N names the end of the
// audio. A file without MPEG audio has no frames.
struct SongFrame {
    std::uint64_t value = 0;
    bool operator==(const SongFrame&) const = default;
};

using SongPlace = std::variant<Percent, Seconds, SongFrame>;

// The frame a place names in `map`, 0 to N; nullopt for a time or a frame past the end of the
// audio, and for a time or a frame in a file without MPEG audio.
std::optional<std::uint64_t> frameOf(const PositionMap& map, const SongPlace& place);

// The frame a place names, or the end of the audio (N) for a place past it: where a playback
// from the place starts.
std::uint64_t frameOrEnd(const PositionMap& map, const SongPlace& place);

// Where a place lies, as a share of the song in percent: a whole percentage as it is (clamped
// to 0..100), a time or frame k of N as 100 k / N exactly, not rounded to the frame it names.
// Places are ordered by it. 0 for a time or a frame in a file without MPEG audio.
double percentOf(const PositionMap& map, const SongPlace& place);
