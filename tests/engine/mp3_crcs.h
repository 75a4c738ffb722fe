// SPDX-License-Identifier: MIT
#pragma once

// The CRCs of MP3 files, computed bit by bit as their definitions state them, to check the
// program's own against: a protected frame's and the two of LAME's extension.

#include <cstddef>
#include <cstdint>
#include <span>

// CRC-16 with the reflected polynomial 0xA001 and initial value 0, as LAME checks its
// extension (the tag CRC) and the audio after it (the music CRC) with.
inline std::uint16_t lameCrc(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// The CRC that a protected MPEG audio frame carries after its header: polynomial
// x^16 + x^15 + x^2 + 1, register at first all ones, over the header's last 16 bits and then
// `protectedBytes` (a layer III frame's side information).
inline std::uint16_t frameCrc(std::span<const std::uint8_t> frame, std::size_t protectedBytes)
{
    std::uint32_t crc = 0xFFFF;
    const auto add = [&crc](std::uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc >> 15 & 1) != (byte >> bit & 1);
            crc = (crc << 1 & 0xFFFF) ^ (top ? 0x8005 : 0);
        }
    };
    add(frame[2]);
    add(frame[3]);
    for (const std::uint8_t byte : frame.subspan(6, protectedBytes))
        add(byte);
    return static_cast<std::uint16_t>(crc);
}
