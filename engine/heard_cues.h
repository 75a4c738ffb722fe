// SPDX-License-Identifier: MIT
#pragma once

// The cues of a playback that wait for their sound to be heard, for the sound outputs to keep:
// each at its place, the sample frames written before it. Not locked: its user holds a lock
// around every call.

#include "engine/sound_output.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

class HeardCues {
public:
    void add(std::uint64_t place, HeardCue cue) { pending_.push_back({place, std::move(cue)}); }
    // The place of the next cue to run; nullopt when none waits.
    std::optional<std::uint64_t> nextPlace() const
    {
        return pending_.empty() ? std::nullopt : std::optional(pending_.front().place);
    }
    // Takes the next cue out; empty when none waits.
    HeardCue takeNext()
    {
        if (pending_.empty())
            return {};
        HeardCue cue = std::move(pending_.front().cue);
        pending_.pop_front();
        return cue;
    }
    void clear() { pending_.clear(); }

private:
    struct Pending {
        std::uint64_t place;
        HeardCue cue;
    };
    std::deque<Pending> pending_;
};

// Runs `cue` with `lock` released, so that a cue never runs under the output's lock.
inline void runUnlocked(HeardCue cue, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    cue();
    lock.lock();
}
