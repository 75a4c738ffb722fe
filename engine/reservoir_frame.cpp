// SPDX-License-Identifier: MIT
#include "engine/reservoir_frame.h"

#include "engine/side_info.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace mp3 {
namespace {

constexpr std::size_t headerBytes = 4;
constexpr std::uint8_t noCrcBit = 0x01; // in the second header byte
constexpr std::uint8_t paddingBit = 0x02;
constexpr int bitRateIndexShift = 4;
constexpr int highestBitRateIndex = 14;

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
    std::size_t bits = 0;
    for (int granule = 0; granule < granulesPerFrame(header); ++granule)
        for (int channel = 0; channel < header.channels; ++channel)
            bits += granuleField(side, header, granule, channel, GranuleField::part2_3_length);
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
