// SPDX-License-Identifier: MIT
#pragma once

// A sound output that plays nothing and lets the clock stand in for the speaker: each block
// written "plays" for its duration, one after the other, and each sample is heard when the
// clock reaches it. The player falls back on it when there is no sound device, so reports and
// seeking keep their pace; tests and benchmarks run it faster than real time, or unpaced, or on
// a clock of their own.

#include "engine/heard_cues.h"
#include "engine/sound_output.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>

// The time a ClockPacedOutput paces by: the system's steady clock, or one that a test moves.
class PacingClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~PacingClock() = default;

    // Any thread: the time now.
    virtual TimePoint now() const = 0;

    // The output's writing thread, holding `lock`: waits until `wake` is notified or the
    // clock reaches `deadline`; TimePoint::max() waits for `wake` alone. May return sooner,
    // as any wait on a condition variable may.
    virtual void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline) = 0;
};

// The system's steady clock: real time.
PacingClock& steadyClock();

class ClockPacedOutput : public SoundOutput {
public:
    // Every block is played at once: write() and drain() never wait.
    static constexpr double unpaced = std::numeric_limits<double>::infinity();

    // speed: seconds of sound played per second of the clock; 1 is real time. The clock
    // outlives the output.
    explicit ClockPacedOutput(double speed = 1.0, PacingClock& clock = steadyClock());

    void begin() override;
    void write(std::span<const std::int16_t> samples, PcmFormat format) override;
    void cue(HeardCue cue) override;
    void drain() override;
    void pause() override;
    void cutOff() override;
    std::uint64_t samplesHeard() const override;

private:
    using Clock = std::chrono::steady_clock;

    // The time the clock has played to by `now`: when it was paused, while it is.
    Clock::time_point playingTime(Clock::time_point now) const;
    // Clock time still needed to play what is queued.
    Clock::duration queued(Clock::time_point now) const;
    // The sample frames written that the clock has played by `now`.
    std::uint64_t heardAt(Clock::time_point now) const;
    // When the sample frame `place` starts to be heard, had the clock not been paused: a
    // sample written, or the end of the sound while draining; nullopt for a place still to be
    // written.
    std::optional<Clock::time_point> heardTimeOf(std::uint64_t place) const;
    // Runs the next cue when its place is heard at `now`; whether it did.
    bool runHeardCue(std::unique_lock<std::mutex>& lock, Clock::time_point now);
    // When a writer waiting for no more than `limit` queued must look again: then, or when
    // the next cue comes due.
    Clock::time_point nextLook(Clock::duration limit) const;
    // Waits, unless cut off, until no more than `limit` of clock time is queued, running the
    // cues that come due meanwhile.
    void waitUntilQueuedAtMost(std::unique_lock<std::mutex>& lock, Clock::duration limit);

    const double speed_;
    PacingClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable cutOffSignal_;
    Clock::time_point playedOutAt_; // when the queue will have been played, had nothing paused it
    Clock::time_point pausedAt_;
    std::uint64_t written_ = 0;     // sample frames written since begin()
    int sampleRate_ = 0;            // theirs, from the first write
    HeardCues cues_;
    bool draining_ = false; // drain() waits: nothing more will be written
    bool paused_ = false;
    bool cut_ = false;
};
