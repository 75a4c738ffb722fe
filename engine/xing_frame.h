// SPDX-License-Identifier: MIT
#pragma once

// The Xing/Info frame that encoders put first in layer III audio: a frame without sound whose
// fields give the stream's frame count, byte count and a table of contents for seeking, and,
// from LAME and its kin, an extension with the encoder delay and padding.

#include "engine/mp3_framing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mp3 {

inline constexpr std::size_t lameExtensionBytes = 36;
// The extension as it lies in the frame: a 9-byte encoder version ("LAME3.100", "Lavc59.37"),
// then, among others, the encoder delay and padding (bytes 21..23), the music length (28..31),
// the CRC of the audio (32..33) and the CRC of the frame up to here (34..35).
using LameExtension = std::array<std::uint8_t, lameExtensionBytes>;

struct XingFrame {
    bool variableBitRate = false;                    // "Xing"; "Info" marks constant bit rate
    std::optional<std::uint32_t> frameCount;         // sound frames; the Xing frame itself is not counted
    std::optional<std::uint32_t> byteCount;          // bytes of the audio, the Xing frame included
    std::optional<std::array<std::uint8_t, 100>> toc; // entry i: where i% of the time lies, in 256ths of byteCount
    std::optional<std::uint32_t> quality;
    std::optional<LameExtension> lameExtension;      // kept only as the source had it

    friend bool operator==(const XingFrame&, const XingFrame&) = default;
};

// The Xing or Info frame in `frame` (a whole frame, header included, whose header is `header`):
// "Xing"/"Info" after the side information (and the CRC when there is one), 32-bit flags,
// then the fields the flags name: frame count (1), byte count (2), 100-entry table (4),
// quality (8); then a LAME extension when 36 more bytes fit and begin with the name of an
// encoder that writes one: "LAME", "Lavc" or "Lavf" (FFmpeg), "GOGO". Only the frame's own
// bytes are read: `frame` is taken up to header.frameBytes when it is longer. nullopt when
// the header is not layer III, the frame holds no Xing or Info frame, or its fields do not
// fit in the frame.
std::optional<XingFrame> readXingFrame(std::span<const std::uint8_t> frame, const FrameHeader& header);

// The encoder delay and padding of a LAME extension, in samples (12 bits each).
struct EncoderGaps {
    std::uint16_t delay = 0;
    std::uint16_t padding = 0;
};
EncoderGaps encoderGaps(const LameExtension& extension);
// Precondition: both values are below 4096; only their low 12 bits are stored.
void setEncoderGaps(LameExtension& extension, EncoderGaps gaps);
// LAME's "music length": the bytes of the audio, the Xing frame included.
void setMusicLength(LameExtension& extension, std::uint32_t bytes);
// CRC-16 as LAME computes the extension's two CRCs: reflected polynomial 0xA001, initial 0;
// `crc` carries one on from the bytes before `bytes`.
std::uint16_t lameCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);
// LAME's "music CRC": lameCrc of every byte of the audio after the Xing frame.
void setMusicCrc(LameExtension& extension, std::uint16_t crc);
// The extension's ReplayGain for the same audio made louder by `steps` of 1.5 dB (quieter for
// fewer than 0): the peak amplitude, where it is given, times 2^(steps / 4), and each gain that
// is set (radio, audiophile) lowered by 1.5 dB a step; a gain that its field no longer holds
// is cleared, as unknown.
void setReplayGainForVolume(LameExtension& extension, int steps);

// A Xing/Info frame as an encoder writes one, to stand first in a stream whose frames are like
// `like` (the four header bytes of the source's Xing frame or first frame): the same MPEG
// version, layer, sample rate, channel mode and the rest of like's fourth byte (mode
// extension, copyright, original, emphasis) and private bit; no CRC, no padding; the lowest
// bit rate, from like's own upward, whose frame holds what is written. There always is one:
// the largest layer III frame holds the largest Xing frame several times over.
//
// Written: all four fields, flagged 0x0F, a missing one as an encoder that does not know it
// would: counts and quality as 0, the table as the even one (entry i = 256 * i / 100, the
// table of a constant bit rate); then the LAME extension when `fields` has one, as given but
// for its tag CRC, recomputed (CRC-16, reflected polynomial 0xA001, initial 0, over every byte
// of the frame before the CRC field itself; big-endian in the extension's last two bytes).
// readXingFrame reads the extension back only when it begins with an encoder name it knows,
// as every extension it returned does. Everything else (side information, the rest of the
// frame) is zero, so the frame decodes as silence.
// Precondition: `like` parses as a layer III frame header.
std::vector<std::uint8_t> writeXingFrame(std::span<const std::uint8_t, 4> like, const XingFrame& fields);

// A layer III frame of digital silence, to stand in a stream whose frames are like `like`: its
// header as writeXingFrame() writes one, at the lowest bit rate from like's own upward, and
// every other byte zero: main_data_begin 0 and no bit of main data, so its granules decode to
// zeros from the zeros a fresh decoder holds and leave its filters and reservoir as they were.
// Precondition: `like` parses as a layer III frame header.
std::vector<std::uint8_t> silentFrame(std::span<const std::uint8_t, 4> like);

// The VBRI frame of Fraunhofer's encoders: like a Xing frame, a frame without sound that stands
// first in layer III audio and gives the stream's counts.
struct VbriFrame {
    std::uint16_t version = 0;
    std::uint16_t delay = 0;   // the encoder delay, as the encoder wrote it
    std::uint16_t quality = 0;
    std::uint32_t byteCount = 0;  // bytes of the audio
    std::uint32_t frameCount = 0; // frames of the audio

    friend bool operator==(const VbriFrame&, const VbriFrame&) = default;
};

// The VBRI frame in `frame` (a whole frame, header included, whose header is `header`): "VBRI"
// 32 bytes after the header, CRC or not, then big-endian fields: version, delay and quality (16
// bits each), byte count and frame count (32 bits each), then a table of contents, not read
// here. Only the frame's own bytes are read. nullopt when the header is not layer III or the
// frame holds no VBRI frame whose fields fit in it.
std::optional<VbriFrame> readVbriFrame(std::span<const std::uint8_t> frame, const FrameHeader& header);

} // namespace mp3
