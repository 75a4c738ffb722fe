// SPDX-License-Identifier: MIT
#include "engine/reservoir_frame.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace mp3 {
namespace {

constexpr std::size_t headerBytes = 4;
constexpr std::size_t crcBytes = 2;
constexpr std::uint8_t noCrcBit = 0x01; // in the second header byte
constexpr std::uint8_t paddingBit = 0x02;
constexpr int bitRateIndexShift = 4;
constexpr int highestBitRateIndex = 14;

// `count` bits (at most 16) from bit `at` of `bytes`, the first bit the highest.
std::uint32_t bitsAt(std::span<const std::uint8_t> bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++at)
        value = value << 1 | (bytes[at / 8] >> (7 - at % 8) & 1);
    return value;
}

// The side information of a layer III frame, after its header and CRC.
std::span<const std::uint8_t> sideInfoOf(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    return frame.subspan(headerBytes + (header.protectedByCrc ? crcBytes : 0), sideInfoBytes(header));
}

// The main data area of a frame: what follows its header, CRC and side information.
std::span<const std::uint8_t> mainDataAreaOf(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    return frame.subspan(frameOverheadBytes(header));
}

// The reservoir and main data of the last frame in `frames`: the last main_data_begin bytes
// of the main data areas before it, then its own area. nullopt when they hold fewer.
std::optional<std::vector<std::uint8_t>> mainDataRun(std::span<const std::vector<std::uint8_t>> frames,
                                                     const FrameHeader& last)
{
    std::size_t wanted = mainDataBegin(frames.back(), last);
    std::vector<std::uint8_t> run;
    for (std::size_t k = frames.size() - 1; wanted > 0 && k-- > 0;) {
        const std::span<const std::uint8_t> area = mainDataAreaOf(frames[k], *parseFrameHeader(frames[k]));
        const std::size_t taken = std::min(wanted, area.size());
        run.insert(run.begin(), area.end() - static_cast<std::ptrdiff_t>(taken), area.end());
        wanted -= taken;
    }
    if (wanted > 0)
        return std::nullopt;
    const std::span<const std::uint8_t> own = mainDataAreaOf(frames.back(), last);
    run.insert(run.end(), own.begin(), own.end());
    return run;
}

// `header` at the lowest bit rate from its own upward whose frame, without CRC and padding,
// has a main data area of at least `areaBytes`; nullopt when none has.
std::optional<std::array<std::uint8_t, headerBytes>> headerHolding(std::span<const std::uint8_t> header,
                                                                   std::size_t areaBytes)
{
    std::array<std::uint8_t, headerBytes> written{header[0], static_cast<std::uint8_t>(header[1] | noCrcBit),
                                                  static_cast<std::uint8_t>(header[2] & ~paddingBit), header[3]};
    for (int index = header[2] >> bitRateIndexShift; index <= highestBitRateIndex; ++index) {
        written[2] = static_cast<std::uint8_t>(index << bitRateIndexShift | (written[2] & 0x0F));
        const FrameHeader h = *parseFrameHeader(written);
        if (h.frameBytes - frameOverheadBytes(h) >= areaBytes)
            return written;
    }
    return std::nullopt;
}

} // namespace

std::size_t ownMainDataBytes(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    const std::span<const std::uint8_t> side = sideInfoOf(frame, header);
    const bool mpeg1 = header.mpegVersion == 1;
    const bool mono = header.channels == 1;
    // main_data_begin, the private bits and (MPEG 1) the scale factor selection come first;
    // then each granule's channels, part2_3_length first.
    const std::size_t first = mpeg1 ? (mono ? 18 : 20) : (mono ? 9 : 10);
    const std::size_t perChannel = mpeg1 ? 59 : 63;
    const std::size_t channelGranules = static_cast<std::size_t>((mpeg1 ? 2 : 1) * header.channels);
    std::size_t bits = 0;
    for (std::size_t i = 0; i < channelGranules; ++i)
        bits += bitsAt(side, first + i * perChannel, 12);
    return (bits + 7) / 8;
}

std::optional<std::vector<std::uint8_t>> selfContainedFrame(std::span<const std::vector<std::uint8_t>> frames)
{
    const std::vector<std::uint8_t>& frame = frames.back();
    const FrameHeader header = *parseFrameHeader(frame);
    const std::optional<std::vector<std::uint8_t>> run = mainDataRun(frames, header);
    if (!run)
        return std::nullopt;
    const std::size_t own = std::min(run->size(), ownMainDataBytes(frame, header));
    const auto written = headerHolding(frame, run->size());
    if (!written)
        return std::nullopt;
    const FrameHeader rebuiltHeader = *parseFrameHeader(*written);
    std::vector<std::uint8_t> rebuilt(rebuiltHeader.frameBytes, 0);
    std::copy(written->begin(), written->end(), rebuilt.begin());
    const std::span<const std::uint8_t> side = sideInfoOf(frame, header);
    std::copy(side.begin(), side.end(), rebuilt.begin() + headerBytes);
    // main_data_begin: 9 bits in MPEG 1, 8 in MPEG 2 and 2.5.
    rebuilt[headerBytes] = 0;
    if (header.mpegVersion == 1)
        rebuilt[headerBytes + 1] &= 0x7F;
    const auto area = rebuilt.begin() + static_cast<std::ptrdiff_t>(frameOverheadBytes(rebuiltHeader));
    std::copy_n(run->begin(), own, area);
    std::copy(run->begin() + static_cast<std::ptrdiff_t>(own), run->end(),
              rebuilt.end() - static_cast<std::ptrdiff_t>(run->size() - own));
    return rebuilt;
}

} // namespace mp3
