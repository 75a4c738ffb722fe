// SPDX-License-Identifier: MIT
#include "engine/reservoir_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// MPEG 1 layer III, 44.1 kHz, joint stereo, no CRC: 128 kbit/s (417-byte frames, 381 bytes of
// main data area) and 320 kbit/s (1044 and 1008).
constexpr Header at128k{0xFF, 0xFB, 0x90, 0x64};
constexpr Header at320k{0xFF, 0xFB, 0xE0, 0x64};
constexpr std::size_t overhead = 4 + 32;

void setBits(Bytes& bytes, std::size_t at, int count, std::uint32_t value)
{
    for (int i = count - 1; i >= 0; --i, ++at) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> at % 8);
        bytes[at / 8] = static_cast<std::uint8_t>(value >> i & 1 ? bytes[at / 8] | mask : bytes[at / 8] & ~mask);
    }
}

// A stereo frame whose main data begins `reachBack` bytes back and is `ownBytes` long, split
// evenly over its two granules and two channels; its area holds `fill`, `fill` + 1, ...
Bytes frame(const Header& header, std::uint32_t reachBack, std::uint32_t ownBytes, std::uint8_t fill)
{
    Bytes bytes(mp3::parseFrameHeader(header)->frameBytes, 0);
    std::copy(header.begin(), header.end(), bytes.begin());
    Bytes side(32, 0);
    setBits(side, 0, 9, reachBack);
    for (std::size_t i = 0; i < 4; ++i)
        setBits(side, 20 + i * 59, 12, ownBytes * 8 / 4);
    std::copy(side.begin(), side.end(), bytes.begin() + 4);
    std::iota(bytes.begin() + overhead, bytes.end(), fill);
    return bytes;
}

std::span<const std::uint8_t> areaOf(const Bytes& frame)
{
    return std::span(frame).subspan(overhead);
}

TEST(OwnMainDataBytes, SumsPartTwoThreeLengthsOfEveryGranuleAndChannel)
{
    const Bytes f = frame(at128k, 0, 200, 0);
    EXPECT_EQ(mp3::ownMainDataBytes(f, *mp3::parseFrameHeader(f)), 200u);
}

// The rebuilt frame needs no reservoir: its own main data (100 bytes from the frame before,
// then 100 of its own area) comes first, and the rest of its area (281 bytes, which the next
// frame may draw on) last, at the lowest bit rate that holds the 481 bytes: 160 kbit/s.
TEST(SelfContainedFrame, HoldsItsMainDataFirstAndWhatFollowsItLast)
{
    const std::vector<Bytes> frames{frame(at128k, 0, 0, 0), frame(at128k, 100, 200, 50)};
    const auto rebuilt = mp3::selfContainedFrame(frames);
    ASSERT_TRUE(rebuilt);
    const auto header = mp3::parseFrameHeader(*rebuilt);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bitrateKbps, 160);
    EXPECT_EQ(rebuilt->size(), header->frameBytes);
    EXPECT_EQ(mp3::mainDataBegin(*rebuilt, *header), 0u);
    EXPECT_EQ(mp3::ownMainDataBytes(*rebuilt, *header), 200u);

    Bytes run(areaOf(frames[0]).end() - 100, areaOf(frames[0]).end());
    run.insert(run.end(), areaOf(frames[1]).begin(), areaOf(frames[1]).end());
    const std::span area = std::span(*rebuilt).subspan(overhead);
    ASSERT_EQ(area.size(), 486u);
    EXPECT_TRUE(std::equal(area.begin(), area.begin() + 200, run.begin()));
    EXPECT_TRUE(std::all_of(area.begin() + 200, area.end() - 281, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(area.end() - 281, area.end(), run.begin() + 200));
}

TEST(SelfContainedFrame, NoneWhereTheReservoirIsMissingOrTooLarge)
{
    // 400 bytes back, but the frame before holds 381.
    EXPECT_FALSE(mp3::selfContainedFrame(std::vector<Bytes>{frame(at128k, 0, 0, 0), frame(at128k, 400, 0, 0)}));
    // 511 and 1008 bytes: more than the largest frame's area.
    EXPECT_FALSE(mp3::selfContainedFrame(std::vector<Bytes>{frame(at320k, 0, 0, 0), frame(at320k, 511, 0, 0)}));
}

} // namespace
