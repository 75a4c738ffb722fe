// SPDX-License-Identifier: MIT
#include "engine/clock_paced_output.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

class SteadyClock : public PacingClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline) override
    {
        // TimePoint::max() stands for no deadline, so the wait ends only on a notification such as
        // cutOff's, or a spurious wakeup; the callers' loop checks again either way.
        if (deadline == TimePoint::max())
            wake.wait(lock);
        else
            wake.wait_until(lock, deadline);
    }
};

} // namespace

PacingClock& steadyClock()
{
    // Made on the first call and shared by every caller after it.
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
    // The queue counts as empty from this moment on, with nothing written yet.
    playedOutAt_ = clock_.now();
    written_ = 0;
    cues_.clear();
    draining_ = false;
    paused_ = false;
    cut_ = false;
}

void ClockPacedOutput::write(std::span<const std::int16_t> samples, PcmFormat format)
{
    // Sample values divided by channels gives sample frames: 2304 stereo values are 1152 frames,
    // 0.026 s of sound at 44100 Hz, and 0.013 s of clock time at speed 2.
    const std::size_t frames = samples.size() / std::size_t(format.channels);
    const double soundSeconds = double(frames) / format.sampleRate;
    const auto clockTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(soundSeconds / speed_));

    std::unique_lock lock(mutex_);
    if (cut_)
        return;
    written_ += frames;
    sampleRate_ = format.sampleRate;
    // If the queue has already run out, the new sound starts now; otherwise it follows the sound
    // still queued. While paused, "now" stays at the pause time.
    playedOutAt_ = std::max(playedOutAt_, playingTime(clock_.now())) + clockTime;
    waitUntilQueuedAtMost(lock, std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(maxQueuedSeconds / speed_)));
}

void ClockPacedOutput::cue(HeardCue cue)
{
    std::unique_lock lock(mutex_);
    if (cut_)
        return;
    // Keyed by the frames written so far, so the cue runs once everything written before it has
    // been heard.
    cues_.add(written_, std::move(cue));
    // Runs every cue that has already been heard, not just the one just added.
    while (runHeardCue(lock, clock_.now())) {
    }
}

void ClockPacedOutput::drain()
{
    std::unique_lock lock(mutex_);
    // Lets a cue at the very end of what was written get a time, playedOutAt_, so it runs before
    // the wait ends.
    draining_ = true;
    waitUntilQueuedAtMost(lock, Clock::duration::zero());
}

void ClockPacedOutput::pause()
{
    std::lock_guard lock(mutex_);
    // A second pause keeps the first pause time.
    if (paused_)
        return;
    pausedAt_ = clock_.now();
    paused_ = true;
}

void ClockPacedOutput::cutOff()
{
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
        cues_.clear();
    }
    // Wakes any write or drain that is waiting; their loop sees cut_ and returns.
    cutOffSignal_.notify_all();
}

std::uint64_t ClockPacedOutput::samplesHeard() const
{
    std::lock_guard lock(mutex_);
    return heardAt(clock_.now());
}

ClockPacedOutput::Clock::time_point ClockPacedOutput::playingTime(Clock::time_point now) const
{
    return paused_ ? pausedAt_ : now;
}

ClockPacedOutput::Clock::duration ClockPacedOutput::queued(Clock::time_point now) const
{
    return std::max(playedOutAt_ - playingTime(now), Clock::duration::zero());
}

std::uint64_t ClockPacedOutput::heardAt(Clock::time_point now) const
{
    const Clock::duration left = queued(now);
    if (left <= Clock::duration::zero())
        return written_;
    // Unheard frames are rounded up: 0.01 s left at speed 1 and 44100 Hz is 441 frames. The min
    // keeps the subtraction from going below zero.
    const double unheard = std::ceil(std::chrono::duration<double>(left).count() * speed_ * sampleRate_);
    return written_ - std::min(written_, std::uint64_t(unheard));
}

std::optional<ClockPacedOutput::Clock::time_point> ClockPacedOutput::heardTimeOf(std::uint64_t place) const
{
    // Before drain, a cue at the end of what was written has no time yet, since more sound may
    // still come before it is heard.
    if (place > written_ || (place == written_ && !draining_))
        return std::nullopt;
    if (place == written_)
        return playedOutAt_;
    // For example, 4410 frames before the end at 44100 Hz and speed 1 are heard 0.1 s before
    // playedOutAt_.
    const double afterIt = double(written_ - place) / sampleRate_ / speed_;
    return playedOutAt_ - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(afterIt));
}

bool ClockPacedOutput::runHeardCue(std::unique_lock<std::mutex>& lock, Clock::time_point now)
{
    const std::optional<std::uint64_t> place = cues_.nextPlace();
    if (!place)
        return false;
    const std::optional<Clock::time_point> heard = heardTimeOf(*place);
    if (!heard || *heard > playingTime(now))
        return false;
    // The cue is taken out of the queue before it runs, so no other caller can run it again while
    // the lock is let go.
    runUnlocked(cues_.takeNext(), lock);
    return true;
}

// A paused queue only empties by being cut off, and its cues still to run wait for that too.
ClockPacedOutput::Clock::time_point ClockPacedOutput::nextLook(Clock::duration limit) const
{
    if (paused_)
        return Clock::time_point::max();
    const std::optional<std::uint64_t> place = cues_.nextPlace();
    const std::optional<Clock::time_point> cueTime = place ? heardTimeOf(*place) : std::nullopt;
    // Wakes at whichever comes first: the queue falling to `limit`, or the next cue being heard.
    return std::min(playedOutAt_ - limit, cueTime.value_or(Clock::time_point::max()));
}

// The time is read once for each look, so that the cues run and the queue measured agree: a
// queue measured empty has had every cue run.
void ClockPacedOutput::waitUntilQueuedAtMost(std::unique_lock<std::mutex>& lock, Clock::duration limit)
{
    for (;;) {
        const Clock::time_point now = clock_.now();
        // Checked on every pass, because cutOff only sets this flag and wakes the wait.
        if (cut_)
            return;
        if (runHeardCue(lock, now))
            continue; // the lock was let go: look again
        if (queued(now) <= limit)
            return;
        clock_.waitUntil(cutOffSignal_, lock, nextLook(limit));
    }
}
