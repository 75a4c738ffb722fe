// SPDX-License-Identifier: MIT
#pragma once

// The pauses that tests/fixtures/make_fixtures.sh put into its songs, and where a frame of
// such a song lies in them.

#include "engine/position_map.h"

#include <cstdint>
#include <vector>

// A stretch of a song, in seconds of the sound sox made, before it was encoded.
struct SoundStretch {
    double begin = 0;
    double end = 0;
};

// speech_like.mp3: bursts of 1.0, 0.8, 1.2, 0.9, 1.1 and 1.0 s with pauses of 200, 300, 400,
// 250 and 350 ms between them.
inline std::vector<SoundStretch> speechLikePauses()
{
    const double bursts[] = {1.0, 0.8, 1.2, 0.9, 1.1};
    const double pauses[] = {0.2, 0.3, 0.4, 0.25, 0.35};
    std::vector<SoundStretch> stretches;
    double at = 0;
    for (std::size_t i = 0; i < std::size(pauses); ++i) {
        at += bursts[i];
        stretches.push_back({at, at + pauses[i]});
        at += pauses[i];
    }
    return stretches;
}

// music_break.mp3: 6 s of a chord, 1.5 s of digital silence, 6 s more.
inline constexpr SoundStretch musicBreak{6.0, 7.5};

// The stretch of the sound that frame k of `map` decodes to: gapless decoding leaves out the
// encoder's and the decoder's delay before the first sample of the sound.
inline SoundStretch soundOfFrame(const PositionMap& map, std::uint64_t k)
{
    const double rate = map.firstFrame.sampleRate;
    const double first = double(k * map.firstFrame.samplesPerFrame) - double(map.gaplessSamples().begin);
    return {first / rate, (first + map.firstFrame.samplesPerFrame) / rate};
}

// Whether all of frame k's sound lies within `pause`.
inline bool frameWithin(const PositionMap& map, std::uint64_t k, SoundStretch pause)
{
    const SoundStretch sound = soundOfFrame(map, k);
    return sound.begin >= pause.begin && sound.end <= pause.end;
}

// The frame whose sound holds the time `seconds` of the sound sox made.
inline std::uint64_t frameHearing(const PositionMap& map, double seconds)
{
    const double sample = seconds * map.firstFrame.sampleRate + double(map.gaplessSamples().begin);
    return std::uint64_t(sample) / map.firstFrame.samplesPerFrame;
}
