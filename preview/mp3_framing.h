#pragma once

// MPEG audio framing and the position arithmetic of the preview: finding where the audio
// starts, how long it is in frames, where a start percentage lands, and which whole
// percentage a frame index reports. Pure computation over bytes the caller has read.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace mp3 {

struct FrameHeader {
    int mpegVersion = 1;                  // 1, 2, or 25 for MPEG 2.5
    int layer = 3;                        // 1, 2 or 3
    int bitrateKbps = 0;
    int sampleRate = 0;                   // Hz
    int channels = 2;
    bool padding = false;
    bool protectedByCrc = false;          // a 16-bit CRC follows the four header bytes
    std::uint32_t samplesPerFrame = 0;
    std::uint32_t frameBytes = 0;         // the whole frame, padding byte included
    std::uint32_t frameBytesUnpadded = 0; // the same without the padding byte
};

// The header in the four bytes at the start of `bytes`; nullopt when they hold none (no
// sync, a reserved version, layer, bit rate or sample rate, or the free-format bit rate).
std::optional<FrameHeader> parseFrameHeader(std::span<const std::uint8_t> bytes);

// Whether two headers can belong to one stream: same version, layer and sample rate.
bool consistentHeaders(const FrameHeader& a, const FrameHeader& b);

// Length of a leading ID3v2 tag of major version 2, 3 or 4 (header, body and a version 4
// footer); 0 when the bytes do not begin with one.
std::uint64_t id3v2TagLength(std::span<const std::uint8_t> fileStart);

// How far past a leading tag the search for the first frames looks.
inline constexpr std::uint64_t searchReach = 64 * 1024;

// What the start-up search learns of a file.
struct AudioLayout {
    std::uint64_t audioStart = 0;      // offset of the first of the three frames, from the file's start
    FrameHeader firstFrame;
    std::uint32_t frameLength = 0;     // F: the third frame's length without its padding byte
    std::uint64_t audioLength = 0;     // L: the file's length less a trailing ID3v1 tag
    std::uint64_t frameCount = 0;      // N: the Xing frame count, or L / F
    std::optional<std::array<std::uint8_t, 100>> toc; // the Xing table of contents
};

// Looks for three consecutive, mutually consistent frame headers after a leading ID3v2 tag:
// all three headers lie within searchReach bytes of the tag's end and before the audio's end
// (L). `fileStart` holds the first bytes of the file (at least the tag and searchReach more,
// or the whole file when it is shorter); `fileLength` is the whole file's length and
// `endsWithId3v1` says whether its last 128 bytes begin with "TAG". A Xing or Info header in
// the first frame gives N when it carries the frame count and the table of contents when it
// carries one. nullopt when no such run is found: the file holds no playable audio.
std::optional<AudioLayout> locateAudio(std::span<const std::uint8_t> fileStart, std::uint64_t fileLength,
                                       bool endsWithId3v1);

// Where playback from a start percentage begins: the index k of the first frame decoded and
// the byte offset from the file's start where the reader looks for that frame's header.
struct StartPoint {
    std::uint64_t frameIndex = 0;
    std::uint64_t byteOffset = 0;
};
// `startPercent` is clamped to 0..100 first; 0 is the first frame of the audio. An offset
// that would fall before audioStart (inside a leading tag) is audioStart, so the reader never
// looks for frames among the tag's bytes; frameIndex is kept.
StartPoint startPoint(const AudioLayout& audio, std::int32_t startPercent);

// The whole percentage reported before decoding frame k: k * 100 / N truncated, clamped to
// 0..99; 0 when N is 0.
std::int32_t reportValue(std::uint64_t frameIndex, std::uint64_t frameCount);

// Offset of the first frame at or after `from` in `bytes`: a header consistent with `like`
// whose frame ends within `bytes` and is followed by another consistent header. When fewer
// than four bytes of `bytes` remain after the frame, there is no next header to check and the
// frame is taken on its own header: pass bytes up to the end of the audio (L), or enough to
// hold the next header. nullopt when there is no such frame in `bytes`.
std::optional<std::size_t> findFrame(std::span<const std::uint8_t> bytes, std::size_t from, const FrameHeader& like);

} // namespace mp3
