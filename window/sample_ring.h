// SPDX-License-Identifier: MIT
#pragma once

// A queue of samples in a buffer of fixed room, filled at one end and emptied at the other
// without allocating: what the sound device's callback reads from, on SDL's audio thread, as
// the playback's thread writes to it. Not locked: its user holds a lock around every call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class SampleRing {
public:
    explicit SampleRing(std::size_t room = 0);

    std::size_t size() const { return size_; }
    std::size_t room() const { return buffer_.size() - size_; }

    // Appends as many of `samples`, from the first, as there is room for; returns how many.
    std::size_t push(std::span<const std::int16_t> samples);
    // Moves the oldest samples out into `out`, as many as it holds and there are; returns how
    // many.
    std::size_t pop(std::span<std::int16_t> out);
    void clear();

private:
    // An index at most one turn past the end, brought back into the buffer.
    std::size_t wrapped(std::size_t index) const;

    std::vector<std::int16_t> buffer_;
    std::size_t first_ = 0; // where the oldest sample is
    std::size_t size_ = 0;
};
