// SPDX-License-Identifier: MIT
#pragma once

// The sound output port of the preview player, and the port of a sound device, which may be
// missing or fail, that an output plays through.
//
// Threads, for both: one output serves every playback of a player, one playback at a time.
// The GUI thread calls begin(), pause() and cutOff(); the playback's decoding thread calls
// write(), cue() and drain(); any thread may ask what has been heard. cutOff() may run while
// write() or drain() is blocked on the other thread, and must make them return promptly.
// begin() is called only after the previous playback's thread has finished.
//
// Heard means played by the speaker, as far as the output can tell: a cue runs, and the count
// of samples heard moves, as the speaker plays the sound, not as it is queued.

#include "engine/audio_decoder.h"

#include <cstdint>
#include <functional>
#include <span>

// What a playback's thread runs once the sound written before it has been heard. It must not
// wait for anything: a report posted to the window, say.
using HeardCue = std::function<void()>;

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // GUI thread: readies the output for a new playback: nothing queued, nothing heard, no
    // cue, not paused, not cut off.
    virtual void begin() = 0;

    // Decoding thread: queues whole sample frames of the given format for playing, converting
    // them to what the output plays. Blocks while more than about 100 ms of sound is queued,
    // so the caller runs only a little ahead of the speaker, running the cues that come due
    // meanwhile. Returns at once after cutOff(). The sample rate stays the same within a
    // playback.
    virtual void write(std::span<const std::int16_t> samples, PcmFormat format) = 0;

    // Decoding thread: `cue` is to run on this thread as the sound written next starts to be
    // heard, that is once everything written before it has been: within this call when that
    // is so already, else within the write() or drain() during which it comes due, which
    // wait for it as they wait for the speaker. Cues run in the order given, none after
    // cutOff().
    virtual void cue(HeardCue cue) = 0;

    // Decoding thread: waits until everything queued has been heard, every cue run. Returns
    // at once after cutOff().
    virtual void drain() = 0;

    // Any thread, never waiting for the playback: how many sample frames of the sound
    // written since begin() have been heard by now; while paused, those heard when the sound
    // stopped.
    [[nodiscard]] virtual std::uint64_t samplesHeard() const = 0;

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
    // stays failed until the next begin(); the cues it still held have run, as none of their
    // sound will be heard.
    [[nodiscard]] virtual bool write(std::span<const std::int16_t> samples, PcmFormat format) = 0;

    // Decoding thread: as SoundOutput::cue().
    virtual void cue(HeardCue cue) = 0;

    // Decoding thread: as SoundOutput::drain(); false when the device failed before it had
    // played everything queued, its cues then run as write()'s are.
    [[nodiscard]] virtual bool drain() = 0;

    // Any thread: as SoundOutput::samplesHeard().
    [[nodiscard]] virtual std::uint64_t samplesHeard() const = 0;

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
