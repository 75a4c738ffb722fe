// SPDX-License-Identifier: MIT
#pragma once

// The decoder port of the preview player: one decoder per playback, fed one whole MPEG audio
// frame at a time, so that the player's frame counter counts exactly the frames decoded.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

// Interleaved signed 16-bit samples in native byte order.
struct PcmFormat {
    int sampleRate = 0; // Hz
    int channels = 0;   // 1 or 2
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// What one frame decoded to. The samples stay valid until the next call of the decoder.
struct DecodedFrame {
    std::span<const std::int16_t> samples; // whole sample frames: channels values each
    PcmFormat format;
};

// Decodes the frames of one playback in order. Used by one thread at a time.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Decodes one complete frame (header included). The result may hold no samples: the frame
    // was an information frame, or its bit reservoir lies in frames that were never fed (the
    // first frames after a jump into the file). nullopt when decoding failed for good.
    virtual std::optional<DecodedFrame> decode(std::span<const std::uint8_t> frame) = 0;
};

// Makes a fresh decoder for each playback; nullptr when the library cannot provide one.
using FrameDecoderFactory = std::function<std::unique_ptr<FrameDecoder>()>;
