// SPDX-License-Identifier: MIT
#pragma once

// A pacing clock that stands still until the test moves it, and tells the test when threads
// wait for it: a thread waiting for the clock does nothing more until the clock moves or it is
// woken otherwise, so what it has done so far is all it will do.

#include "engine/clock_paced_output.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

class ManualClock : public PacingClock {
public:
    TimePoint now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline) override
    {
        const Waiter waiter{&wake, lock.mutex()};
        {
            std::lock_guard guard(mutex_);
            if (now_ >= deadline)
                return;
            waiters_.push_back(waiter);
        }
        waiting_.notify_all();
        wake.wait(lock);
        std::lock_guard guard(mutex_);
        // Still listed when woken by `wake` rather than by advance().
        if (const auto listed = std::find(waiters_.begin(), waiters_.end(), waiter); listed != waiters_.end())
            waiters_.erase(listed);
    }

    // Moves the clock on and wakes every thread waiting for it, to look at the time again.
    void advance(std::chrono::steady_clock::duration by)
    {
        std::vector<Waiter> woken;
        {
            std::lock_guard lock(mutex_);
            now_ += by;
            woken.swap(waiters_);
        }
        // Under the waiter's own mutex, which it holds until its wait has begun: no wake is lost.
        for (const Waiter& waiter : woken) {
            std::lock_guard lock(*waiter.mutex);
            waiter.wake->notify_all();
        }
    }

    // Waits until `threads` threads wait for the clock since it last moved; false if that
    // takes longer than a stuck output could take.
    bool waitUntilWaiting(std::size_t threads)
    {
        std::unique_lock lock(mutex_);
        return waiting_.wait_for(lock, std::chrono::seconds(60), [&] { return waiters_.size() >= threads; });
    }

private:
    struct Waiter {
        std::condition_variable* wake;
        std::mutex* mutex;
        friend bool operator==(const Waiter&, const Waiter&) = default;
    };

    mutable std::mutex mutex_;
    std::condition_variable waiting_;
    TimePoint now_{};
    std::vector<Waiter> waiters_; // waiting since the clock last moved
};
