// SPDX-License-Identifier: MIT
#include "window/sample_ring.h"

#include <algorithm>

SampleRing::SampleRing(std::size_t room) : buffer_(room) {}

std::size_t SampleRing::push(std::span<const std::int16_t> samples)
{
    // Takes only what fits; the returned count tells the caller where the rest of `samples`
    // begins.
    const std::size_t count = std::min(samples.size(), room());
    const std::size_t end = wrapped(first_ + size_);
    // Copies up to the buffer's end, then the remainder from index 0: with room 8, first_ 6 and
    // size_ 1, pushing 3 puts one sample at 7 and two at 0 and 1.
    const std::size_t beforeWrap = std::min(count, buffer_.size() - end);
    std::copy_n(samples.begin(), beforeWrap, buffer_.begin() + long(end));
    std::copy_n(samples.begin() + long(beforeWrap), count - beforeWrap, buffer_.begin());
    size_ += count;
    return count;
}

std::size_t SampleRing::pop(std::span<std::int16_t> out)
{
    const std::size_t count = std::min(out.size(), size_);
    const std::size_t beforeWrap = std::min(count, buffer_.size() - first_);
    std::copy_n(buffer_.begin() + long(first_), beforeWrap, out.begin());
    std::copy_n(buffer_.begin(), count - beforeWrap, out.begin() + long(beforeWrap));
    // first_ + count is at most first_ + size_, so it is never more than one turn past the end.
    first_ = wrapped(first_ + count);
    size_ -= count;
    return count;
}

void SampleRing::clear()
{
    first_ = 0;
    size_ = 0;
}

std::size_t SampleRing::wrapped(std::size_t index) const
{
    // A single subtraction is enough because every caller passes an index below twice the buffer's
    // size.
    return index >= buffer_.size() ? index - buffer_.size() : index;
}
