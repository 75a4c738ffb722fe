// SPDX-License-Identifier: MIT
#pragma once

// The port of a change of tempo that keeps the pitch, for a preview slower than the song:
// sound goes in at the song's own tempo and comes out lasting 1 / speed times as long, at the
// same pitch. A playback at the song's own speed uses none: its sound is the decoder's own.
//
// Threads: one per playback, used by its decoding thread alone.

#include "engine/audio_decoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TempoChange {
public:
    virtual ~TempoChange() = default;

    // Decoding thread: starts a stream of sound of `format` played at `speed` times the
    // song's tempo (0 < speed < 1 slows it); forgets whatever it held.
    virtual void begin(PcmFormat format, double speed) = 0;

    // Decoding thread: takes whole sample frames of the stream at the song's tempo and appends
    // to `out` the sound at the new tempo that is ready, holding back the rest: the sound of
    // the last latencyFrames() frames put, about, comes out with later calls.
    virtual void put(std::span<const std::int16_t> samples, std::vector<std::int16_t>& out) = 0;

    // Decoding thread, at the end of a pass: appends to `out` all the sound it holds back, so
    // that the sound put since begin() or the last flush() has come out whole, from its first
    // sample to its last, lasting its length / speed to within a sample frame. The next put()
    // starts a stream afresh, as after begin() with the same format and speed.
    virtual void flush(std::vector<std::int16_t>& out) = 0;

    // Decoding thread, after begin(): how many sample frames of the song it takes in before
    // the sound of the first comes out, at most; what is heard lags what was put by as much.
    [[nodiscard]] virtual std::int64_t latencyFrames() const = 0;
};

// Makes a tempo change for each playback that plays slower than the song.
using TempoChangeFactory = std::function<std::unique_ptr<TempoChange>()>;
