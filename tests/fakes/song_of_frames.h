// SPDX-License-Identifier: MIT
#pragma once

#include "engine/position_map.h"

#include <cstdint>
#include <memory>

// The map of a song of `frames` frames of 1152 samples at 44.1 kHz, without reading a file: in
// one of 1000 frames (26.1 s), frame k lies k / 10 percent of the way, a tenth of a second is
// 4 frames and a second and a half 57.
inline std::shared_ptr<const PositionMap> songOfFrames(std::uint64_t frames)
{
    auto map = std::make_shared<PositionMap>();
    map->holdsAudio = true;
    map->firstFrame.sampleRate = 44100;
    map->firstFrame.samplesPerFrame = 1152;
    for (std::uint64_t k = 0; k < frames; ++k)
        map->frameOffsets.push_back(k * 417);
    return map;
}
