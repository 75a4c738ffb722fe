#pragma once

// A sound output that plays nothing and lets the clock stand in for the speaker: each block
// written "plays" for its duration, one after the other. The player falls back on it when
// there is no sound device, so reports and seeking keep their pace; tests and benchmarks run
// it faster than real time, or unpaced.

#include "preview/sound_output.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

class ClockPacedOutput : public SoundOutput {
public:
    // Every block is played at once: write() and drain() never wait.
    static constexpr double unpaced = std::numeric_limits<double>::infinity();

    // speed: seconds of sound played per second of the clock; 1 is real time.
    explicit ClockPacedOutput(double speed = 1.0);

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
    std::mutex mutex_;
    std::condition_variable cutOffSignal_;
    Clock::time_point playedOutAt_; // while playing: when the queue will have been played
    Clock::duration held_{};        // while paused: what the queue still holds
    bool paused_ = false;
    bool cut_ = false;
};
