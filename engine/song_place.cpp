// SPDX-License-Identifier: MIT
#include "engine/song_place.h"

#include <algorithm>

std::optional<std::uint64_t> frameOf(const PositionMap& map, const SongPlace& place)
{
    if (const auto* percent = std::get_if<Percent>(&place))
        return map.frameAt(percent->value);
    if (const auto* seconds = std::get_if<Seconds>(&place))
        return map.frameNearest(seconds->value);
    // A frame equal to frameCount() is kept: it names the end of the audio, while anything past
    // it, or any frame without audio, gives nullopt.
    const std::uint64_t frame = std::get<SongFrame>(place).value;
    if (!map.holdsAudio || frame > map.frameCount())
        return std::nullopt;
    return frame;
}

std::uint64_t frameOrEnd(const PositionMap& map, const SongPlace& place)
{
    // Any place frameOf rejects falls back to N.
    return frameOf(map, place).value_or(map.frameCount());
}

double percentOf(const PositionMap& map, const SongPlace& place)
{
    if (const auto* percent = std::get_if<Percent>(&place))
        return std::clamp(percent->value, 0, 100);
    // Guards both divisions below against zero frames.
    if (map.frameCount() == 0)
        return 0;
    if (const auto* seconds = std::get_if<Seconds>(&place))
        return seconds->value * 100 / map.lengthSeconds();
    // Exact, not rounded: frame 50 of 200 gives 25.0.
    return static_cast<double>(std::get<SongFrame>(place).value) * 100 / static_cast<double>(map.frameCount());
}
