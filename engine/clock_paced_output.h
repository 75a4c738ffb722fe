// SPDX-License-Identifier: MIT
#pragma once

// A sound output that plays nothing and lets the clock stand in for the speaker: each block
// written "plays" for its duration, one after the other. The player falls back on it when
// there is no sound device, so reports and seeking keep their pace; tests and benchmarks run
// it faster than real time, or unpaced, or on a clock of their own.

#include "engine/sound_output.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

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
    void drain() override;
    void pause() override;
    void cutOff() override;

private:
    using Clock = std::chrono::steady_clock;

    // Clock time still needed to play what is queued.
    Clock::duration queued(Clock::time_point now) const;
    // Waits, unless cut off, until no more than `limit` of clock time is queued.
    void waitUntilQueuedAtMost(std::unique_lock<std::mutex>& lock, Clock::duration limit);

    const double speed_;
    PacingClock& clock_;
    std::mutex mutex_;
    std::condition_variable cutOffSignal_;
    Clock::time_point playedOutAt_; // while playing: when the queue will have been played
    Clock::duration held_{};        // while paused: what the queue still holds
    bool paused_ = false;
    bool cut_ = false;
};
