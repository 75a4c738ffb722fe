// SPDX-License-Identifier: MIT
#include "window/sample_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// Pops up to `count` samples and gives those popped.
Samples popped(SampleRing& ring, std::size_t count)
{
    // Sized to `count` so pop takes at most that many; the vector is then cut to the number pop
    // gives back.
    Samples out(count);
    out.resize(ring.pop(out));
    return out;
}

TEST(SampleRing, KeepsTheOrderAcrossTheEndOfItsBuffer)
{
    // After four go in and three come out, only the 4 is held, so the next four fill the five
    // places exactly.
    SampleRing ring(5);
    EXPECT_EQ(ring.push(Samples{1, 2, 3, 4}), 4u);
    EXPECT_EQ(popped(ring, 3), (Samples{1, 2, 3}));
    EXPECT_EQ(ring.push(Samples{5, 6, 7, 8}), 4u); // three of them go round to the start
    EXPECT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.room(), 0u);
    EXPECT_EQ(popped(ring, 5), (Samples{4, 5, 6, 7, 8}));
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.room(), 5u);
}

TEST(SampleRing, TakesWhatFitsAndGivesWhatItHolds)
{
    SampleRing ring(3);
    // Of four samples only three fit; the 4, and then the 5, are not kept, as the pop that follows
    // shows.
    EXPECT_EQ(ring.push(Samples{1, 2, 3, 4}), 3u);
    EXPECT_EQ(ring.push(Samples{5}), 0u);
    EXPECT_EQ(popped(ring, 5), (Samples{1, 2, 3}));
    EXPECT_EQ(popped(ring, 5), Samples{});
}

TEST(SampleRing, ClearEmptiesItForMore)
{
    SampleRing ring(4);
    ASSERT_EQ(ring.push(Samples{1, 2, 3}), 3u);
    ASSERT_EQ(popped(ring, 2), (Samples{1, 2}));
    // Drops the 3 still held, so the whole capacity of four is free again.
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.room(), 4u);
    EXPECT_EQ(ring.push(Samples{7, 8, 9, 10}), 4u);
    EXPECT_EQ(popped(ring, 4), (Samples{7, 8, 9, 10}));
}

TEST(SampleRing, WithoutRoomTakesNothing)
{
    SampleRing ring;
    EXPECT_EQ(ring.push(Samples{1}), 0u);
    EXPECT_EQ(popped(ring, 1), Samples{});
}

} // namespace
