// SPDX-License-Identifier: MIT
#pragma once

// The loudness of a song frame by frame, as decoding gives it: what the pause finder searches
// and the window draws under the slider. A song is measured once, from its first frame to its
// last, in parts, so that a long one shows its loudness as it fills in.

#include "engine/audio_decoder.h"
#include "engine/file_access.h"
#include "engine/position_map.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The level of silence: digital zero, and anything quieter.
inline constexpr float silenceLevel = -100.0f;

// A frame's level: the mean square of its samples, all channels alike, in dB of a full-scale
// square wave; silenceLevel for a frame of no samples.
float frameLevel(std::span<const std::int16_t> samples);

// The loudness of one source, as far as it is measured.
struct SongLoudness {
    std::uint64_t frameCount = 0; // the song's frames of sound, measured or not
    double framesPerSecond = 0;   // how many of its frames make a second
    std::vector<float> levels;    // frameLevel() of frames 0, 1, ... as far as measured
};

// The levels of the frames from firstFrame on, in order.
struct LoudnessPart {
    std::uint64_t firstFrame = 0;
    std::vector<float> levels;
};

// How many frames a part holds, but the last: about 27 s of a song at 44.1 kHz, so that the
// window learns more of a long song a few times a second.
inline constexpr std::size_t loudnessPartFrames = 1024;

// Followed and stopped on the calling thread: `measured` gets each part in order, of
// `partFrames` frames but the last, and the measure stops before its next frame once
// `cancelled` is true.
struct LoudnessHooks {
    std::function<void(LoudnessPart)> measured;
    const std::atomic<bool>& cancelled;
    std::size_t partFrames = loudnessPartFrames;
};

// Decodes the song `map` maps, from its first frame to its last, with `decoder`, fresh, and
// hands on the level of each frame in parts. A frame that decodes to no
// sound is silent. It ends early, after the frames measured so far, where the file can no
// longer be read, decoding fails for good, or it is cancelled. Nothing for a file without
// audio.
void measureLoudness(SourceFile& file, const PositionMap& map, FrameDecoder& decoder, const LoudnessHooks& hooks);

// The loudness drawn over `columns` equal spans of the song's frames: for each, how loud its
// measured frames are on average, from 0 for a frame 30 dB or more below the song's loud parts
// (see loudPartsLevel) to 1 for one at or above them; nullopt for a span with no frame
// measured yet.
std::vector<std::optional<float>> loudnessColumns(const SongLoudness& loudness, std::size_t columns);

// The level of a song's loud parts: the level that the loudest twentieth of its measured frames
// reach (its 95th percentile), so that a few clicks do not count, nor do the pauses that make
// up much of speech. silenceLevel when nothing is measured.
float loudPartsLevel(std::span<const float> levels);

// How far below the loud parts a frame lies quiet: the depth of a pause, and the range the
// window draws.
inline constexpr float quietDepth = 30.0f;
