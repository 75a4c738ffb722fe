// SPDX-License-Identifier: MIT
#pragma once

// The side information of a layer III frame, field by field: what follows the header (and its
// CRC) and tells, for each granule of each channel, how its main data is coded.

#include "engine/mp3_framing.h"

#include <cstdint>
#include <span>

namespace mp3 {

// A granule holds 576 samples of each channel; an MPEG 1 frame holds two, an MPEG 2 or 2.5
// frame one.
inline constexpr std::uint64_t samplesPerGranule = 576;
int granulesPerFrame(const FrameHeader& header);

// The side information of a layer III frame: sideInfoBytes(header) bytes after its header and
// CRC. Precondition: `frame` holds them.
std::span<const std::uint8_t> sideInfoOf(std::span<const std::uint8_t> frame, const FrameHeader& header);
std::span<std::uint8_t> sideInfoOf(std::span<std::uint8_t> frame, const FrameHeader& header);

// The fields of a granule of a channel that are read or written here.
enum class GranuleField {
    part2_3_length, // 12 bits: the bits of its scale factors and Huffman code; 0 when it has no data
    global_gain,    // 8 bits: its quantizer's step, 2^(1/4) (1.5 dB) a unit
};

// A field of granule `granule` (0 or 1) of channel `channel` (0 or 1) in `side`, the side
// information of a frame whose header is `header`.
std::uint32_t granuleField(std::span<const std::uint8_t> side, const FrameHeader& header, int granule, int channel,
                           GranuleField field);
// Precondition: `value` fits the field.
void setGranuleField(std::span<std::uint8_t> side, const FrameHeader& header, int granule, int channel,
                     GranuleField field, std::uint32_t value);

// The CRC-16 that a protected layer III frame carries after its header: polynomial 0x8005,
// initial 0xFFFF, over the header's last two bytes and the side information.
std::uint16_t protectionCrc(std::span<const std::uint8_t> frame, const FrameHeader& header);

} // namespace mp3
