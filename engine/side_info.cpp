// SPDX-License-Identifier: MIT
#include "engine/side_info.h"

namespace mp3 {
namespace {

// Reads and writes fields of a layer III frame's side information and computes its protection CRC.
// sideInfoOf() finds the side information after the 4-byte header and, for CRC-protected frames,
// the 2-byte CRC. fieldBits() turns a granule, channel and field into a bit position and width,
// and granuleField() and setGranuleField() read or overwrite that field most significant bit
// first.
constexpr std::size_t headerBytes = 4;
constexpr std::size_t crcBytes = 2;

// Where a granule's fields begin in the side information, in bits: after main_data_begin, the
// private bits and (MPEG 1) the scale factor selection come the granules' channels, each
// `granuleChannelBits` long, part2_3_length first.
std::size_t granulesBit(const FrameHeader& header)
{
    const bool mono = header.channels == 1;
    if (header.mpegVersion == 1)
        return mono ? 9 + 5 + 4 : 9 + 3 + 8;
    return mono ? 8 + 1 : 8 + 2;
}

std::size_t granuleChannelBits(const FrameHeader& header)
{
    return header.mpegVersion == 1 ? 59 : 63;
}

struct FieldBits {
    std::size_t at;
    int count;
};

FieldBits fieldBits(const FrameHeader& header, int granule, int channel, GranuleField field)
{
    // Channels of one granule lie side by side, with the granules following one another. In MPEG 1
    // stereo, granule 1 channel 0 starts at 20 + (1 * 2 + 0) * 59 = 138, so its global_gain spans
    // bits 159 to 166.
    const std::size_t start =
        granulesBit(header) + static_cast<std::size_t>(granule * header.channels + channel) * granuleChannelBits(header);
    if (field == GranuleField::global_gain) // after part2_3_length and big_values (9 bits)
        return {start + 12 + 9, 8};
    return {start, 12};
}

} // namespace

int granulesPerFrame(const FrameHeader& header)
{
    return header.mpegVersion == 1 ? 2 : 1;
}

std::span<const std::uint8_t> sideInfoOf(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    return frame.subspan(headerBytes + (header.protectedByCrc ? crcBytes : 0), sideInfoBytes(header));
}

std::span<std::uint8_t> sideInfoOf(std::span<std::uint8_t> frame, const FrameHeader& header)
{
    return frame.subspan(headerBytes + (header.protectedByCrc ? crcBytes : 0), sideInfoBytes(header));
}

std::uint32_t granuleField(std::span<const std::uint8_t> side, const FrameHeader& header, int granule, int channel,
                           GranuleField field)
{
    const FieldBits bits = fieldBits(header, granule, channel, field);
    std::uint32_t value = 0;
    // Bit `at` counts from the top of byte at / 8, so bit 12 is 0x08 of byte 1.
    for (std::size_t at = bits.at; at < bits.at + static_cast<std::size_t>(bits.count); ++at)
        value = value << 1 | (side[at / 8] >> (7 - at % 8) & 1);
    return value;
}

void setGranuleField(std::span<std::uint8_t> side, const FrameHeader& header, int granule, int channel,
                     GranuleField field, std::uint32_t value)
{
    const FieldBits bits = fieldBits(header, granule, channel, field);
    // Each bit is set or cleared through a one-bit mask, so neighbouring fields in the same bytes
    // keep their values; bits of `value` above the field's width are dropped.
    for (int i = 0; i < bits.count; ++i) {
        const std::size_t at = bits.at + static_cast<std::size_t>(i);
        const auto mask = static_cast<std::uint8_t>(0x80 >> at % 8);
        const bool set = (value >> (bits.count - 1 - i) & 1) != 0;
        side[at / 8] = static_cast<std::uint8_t>(set ? side[at / 8] | mask : side[at / 8] & ~mask);
    }
}

std::uint16_t protectionCrc(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    // Starts from all ones and folds in 0x8005 whenever a set top bit shifts out. Only header
    // bytes 2 and 3 and then the side information go in; header bytes 0 and 1 and the CRC field
    // are left out.
    std::uint16_t crc = 0xFFFF;
    const auto add = [&crc](std::uint8_t byte) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x8005 : crc << 1);
    };
    add(frame[2]);
    add(frame[3]);
    for (const std::uint8_t byte : sideInfoOf(frame, header))
        add(byte);
    return crc;
}

} // namespace mp3
