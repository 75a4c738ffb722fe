// SPDX-License-Identifier: MIT
#include "engine/clock_paced_output.h"

#include <algorithm>

namespace {

class SteadyClock : public PacingClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline) override
    {
        if (deadline == TimePoint::max())
            wake.wait(lock);
        else
            wake.wait_until(lock, deadline);
    }
};

} // namespace

PacingClock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}

ClockPacedOutput::ClockPacedOutput(double speed, PacingClock& clock)
    : speed_(speed), clock_(clock), playedOutAt_(clock.now())
{
}

void ClockPacedOutput::begin()
{
    std::lock_guard lock(mutex_);
    playedOutAt_ = clock_.now();
    held_ = {};
    paused_ = false;
    cut_ = false;
}

void ClockPacedOutput::write(std::span<const std::int16_t> samples, PcmFormat format)
{
    const double soundSeconds = double(samples.size()) / format.channels / format.sampleRate;
    const auto clockTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(soundSeconds / speed_));

    std::unique_lock lock(mutex_);
    if (cut_)
        return;
    if (paused_)
        held_ += clockTime;
    else
        playedOutAt_ = std::max(playedOutAt_, clock_.now()) + clockTime;
    waitUntilQueuedAtMost(lock, std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(maxQueuedSeconds / speed_)));
}

void ClockPacedOutput::drain()
{
    std::unique_lock lock(mutex_);
    waitUntilQueuedAtMost(lock, Clock::duration::zero());
}

void ClockPacedOutput::pause()
{
    std::lock_guard lock(mutex_);
    if (paused_)
        return;
    held_ = queued(clock_.now());
    paused_ = true;
}

void ClockPacedOutput::cutOff()
{
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
    }
    cutOffSignal_.notify_all();
}

ClockPacedOutput::Clock::duration ClockPacedOutput::queued(Clock::time_point now) const
{
    if (paused_)
        return held_;
    return std::max(playedOutAt_ - now, Clock::duration::zero());
}

void ClockPacedOutput::waitUntilQueuedAtMost(std::unique_lock<std::mutex>& lock, Clock::duration limit)
{
    while (!cut_ && queued(clock_.now()) > limit) {
        // A paused queue only empties by being cut off.
        const Clock::time_point until = paused_ ? Clock::time_point::max() : playedOutAt_ - limit;
        clock_.waitUntil(cutOffSignal_, lock, until);
    }
}
