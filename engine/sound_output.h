// SPDX-License-Identifier: MIT
#pragma once

// The sound output port of the preview player, and the port of a sound device, which may be
// missing or fail, that an output plays through.
//
// Threads, for both: one output serves every playback of a player, one playback at a time.
// The GUI thread calls begin(), pause() and cutOff(); the playback's decoding thread calls
// write() and drain(). cutOff() may run while write() or drain() is blocked on the other
// thread, and must make them return promptly. begin() is called only after the previous
// playback's thread has finished.

#include "engine/audio_decoder.h"

#include <cstdint>
#include <span>

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // GUI thread: readies the output for a new playback: nothing queued, not paused, not cut
    // off.
    virtual void begin() = 0;

    // Decoding thread: queues whole sample frames of the given format for playing, converting
    // them to what the output plays. Blocks while more than about 100 ms of sound is queued,
    // so the caller runs only a little ahead of the speaker. Returns at once after cutOff().
    virtual void write(std::span<const std::int16_t> samples, PcmFormat format) = 0;

    // Decoding thread: waits until everything queued has been played. Returns at once after
    // cutOff().
    virtual void drain() = 0;

    // GUI thread: holds what is queued: nothing more is played, so a writer blocks once the
    // queue is full, and drain() does not return, until cutOff(). Calling it again changes
    // nothing.
    virtual void pause() = 0;

    // GUI thread: ends the playback: silences the output at once, discards what is queued and
    // wakes a blocked write() or drain(). From then on write() and drain() return at once
    // until the next begin().
    virtual void cutOff() = 0;

    // Decoding thread, after a write(): whether no sound device would open, so that the
    // playback is heard by nobody while the clock paces it. An output that is not meant to be
    // heard (the clock alone, in tests and benchmarks) never misses a device.
    [[nodiscard]] virtual bool deviceMissing() const { return false; }
};

// A sound output over a device that may not open, or may fail while it plays: write() and
// drain() tell whether the device plays the playback's sound, so that something else can
// stand in for it. Otherwise each method keeps the contract of SoundOutput's of its name.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    // GUI thread: as SoundOutput::begin(). A device that failed during the previous playback
    // is tried again at the first write.
    virtual void begin() = 0;

    // Decoding thread: as SoundOutput::write(); false when the device cannot play these
    // samples: it would not open, cannot convert them, or has failed. A device that failed
    // stays failed until the next begin().
    [[nodiscard]] virtual bool write(std::span<const std::int16_t> samples, PcmFormat format) = 0;

    // Decoding thread: as SoundOutput::drain(); false when the device failed before it had
    // played everything queued.
    [[nodiscard]] virtual bool drain() = 0;

    // GUI thread: as SoundOutput::pause().
    virtual void pause() = 0;

    // GUI thread: as SoundOutput::cutOff().
    virtual void cutOff() = 0;

    // Decoding thread, after a write() that gave false: whether the device would not open at
    // all (no sound library, no device), rather than failed while it played.
    [[nodiscard]] virtual bool unavailable() const = 0;
};

// How much sound write() lets queue up before it blocks.
inline constexpr double maxQueuedSeconds = 0.1;
