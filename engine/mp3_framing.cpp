// SPDX-License-Identifier: MIT
#include "engine/mp3_framing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <string_view>

namespace mp3 {
namespace {

// Bit rates in kbit/s by [MPEG 1 or not][layer - 1][bit-rate index]; index 0 is the free
// format, which has no fixed frame length, and index 15 is invalid.
constexpr std::array<std::array<std::array<std::uint16_t, 15>, 3>, 2> bitRates{{
    {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
    {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
}};

// MPEG 1 sample rates; MPEG 2 halves them and MPEG 2.5 quarters them.
constexpr std::array<int, 3> mpeg1SampleRates{44100, 48000, 32000};

constexpr std::size_t headerBytes = 4;
// The longest free-format frame sought: layer III at 640 kbit/s and 32 kHz, as long as the
// longest frame of a listed bit rate.
constexpr std::size_t maxFrameBytes = 2881;

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view text)
{
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

std::uint32_t samplesPerFrame(int mpegVersion, int layer)
{
    if (layer == 1)
        return 384;
    return layer == 3 && mpegVersion != 1 ? 576 : 1152;
}

// The padding a frame's padding bit adds: a 4-byte slot in layer I, a byte in the others.
std::uint32_t paddingBytes(const FrameHeader& h)
{
    return h.layer == 1 ? 4 : 1;
}

// Layer I counts its frame in 4-byte slots, the other layers in bytes.
std::uint32_t unpaddedFrameBytes(const FrameHeader& h)
{
    const std::uint32_t bitsPerSecond = static_cast<std::uint32_t>(h.bitrateKbps) * 1000;
    const auto sampleRate = static_cast<std::uint32_t>(h.sampleRate);
    if (h.layer == 1)
        return 12 * bitsPerSecond / sampleRate * 4;
    return h.samplesPerFrame / 8 * bitsPerSecond / sampleRate;
}

// The fields of the header in the four bytes at the start of `bytes`, free format (bit-rate
// index 0) included, which has no bit rate nor frame length of its own: both are 0.
std::optional<FrameHeader> headerFields(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < headerBytes || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = bytes[1] >> 3 & 3;
    const int layerBits = bytes[1] >> 1 & 3;
    const int bitRateIndex = bytes[2] >> 4;
    const int sampleRateIndex = bytes[2] >> 2 & 3;
    if (versionBits == 1 || layerBits == 0 || bitRateIndex == 15 || sampleRateIndex == 3)
        return std::nullopt;

    FrameHeader h;
    h.mpegVersion = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.bitrateKbps = bitRates[h.mpegVersion == 1 ? 0 : 1][h.layer - 1][bitRateIndex];
    h.sampleRate = mpeg1SampleRates[sampleRateIndex] / (h.mpegVersion == 1 ? 1 : h.mpegVersion == 2 ? 2 : 4);
    h.channels = bytes[3] >> 6 == 3 ? 1 : 2;
    h.padding = (bytes[2] & 0x02) != 0;
    h.protectedByCrc = (bytes[1] & 0x01) == 0;
    h.samplesPerFrame = samplesPerFrame(h.mpegVersion, h.layer);
    if (h.bitrateKbps != 0) {
        h.frameBytesUnpadded = unpaddedFrameBytes(h);
        h.frameBytes = h.frameBytesUnpadded + (h.padding ? paddingBytes(h) : 0);
    }
    return h;
}

// A free-format header at the start of `bytes` that may follow `first` in its stream.
std::optional<FrameHeader> freeFormatHeaderLike(std::span<const std::uint8_t> bytes, const FrameHeader& first)
{
    const std::optional<FrameHeader> header = headerFields(bytes);
    if (!header || header->bitrateKbps != 0 || !consistentHeaders(*header, first))
        return std::nullopt;
    return header;
}

std::uint32_t readLittleEndian32(std::span<const std::uint8_t> bytes)
{
    return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0];
}

// An APEv2 tag's header and footer: "APETAGEX", version, the size of the items and footer, the
// item count, and flags whose top bit says that the tag has a header and whose bit 29 that this
// block is the header.
constexpr std::size_t apeBlockBytes = 32;
constexpr std::uint32_t apeHasHeaderFlag = 0x80000000u;
constexpr std::uint32_t apeIsHeaderFlag = 0x20000000u;

// The length of an APEv2 tag that ends where `bytes` end, read from its footer; 0 when there
// is none.
std::uint64_t apeTagBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < apeBlockBytes || !startsWith(bytes.last(apeBlockBytes), "APETAGEX"))
        return 0;
    const auto footer = bytes.last(apeBlockBytes);
    const bool hasHeader = (readLittleEndian32(footer.subspan(20)) & apeHasHeaderFlag) != 0;
    return std::uint64_t{readLittleEndian32(footer.subspan(12))} + (hasHeader ? apeBlockBytes : 0);
}

// The length of an ID3v2 tag that ends where `bytes` end with its footer: "3DI", then the
// header's fields (id3v2TagLength reads the same fields from a header); 0 when there is none.
std::uint64_t id3v2FooterTagBytes(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t footerBytes = 10;
    if (bytes.size() < footerBytes || !startsWith(bytes.last(footerBytes), "3DI"))
        return 0;
    std::array<std::uint8_t, footerBytes> asHeader{};
    std::copy_n(bytes.last(footerBytes).begin(), footerBytes, asHeader.begin());
    std::copy_n("ID3", 3, asHeader.begin());
    const std::uint64_t length = id3v2TagLength(asHeader);
    // Only a version 4 tag flagged as having a footer has one.
    return asHeader[3] == 4 && (asHeader[5] & 0x10) != 0 ? length : 0;
}

// The length of a Lyrics3 v2 tag that ends where `bytes` end: "LYRICSBEGIN", its fields, then
// their size as six decimal digits and "LYRICS200"; 0 when there is none.
std::uint64_t lyrics3TagBytes(std::span<const std::uint8_t> bytes)
{
    constexpr std::string_view end = "LYRICS200";
    constexpr std::size_t sizeDigits = 6;
    if (bytes.size() < sizeDigits + end.size() || !startsWith(bytes.last(end.size()), end))
        return 0;
    std::uint64_t size = 0;
    for (const std::uint8_t digit : bytes.last(sizeDigits + end.size()).first(sizeDigits)) {
        if (digit < '0' || digit > '9')
            return 0;
        size = size * 10 + (digit - '0');
    }
    return size + sizeDigits + end.size();
}

// Whether `rest`, the bytes right after a frame, end the audio or begin a tag that may follow
// it; `restEndsTheAudio` says whether the audio ends where `rest` ends, so that fewer than four
// bytes there are the audio's last.
bool audioEndsAt(std::span<const std::uint8_t> rest, bool restEndsTheAudio)
{
    return (restEndsTheAudio && rest.size() < headerBytes) || startsTagAfterAudio(rest);
}

// Whether the frames from `pos` on start the audio: three consecutive consistent headers, or
// one or two consistent frames followed by the end of the audio or a tag.
bool runStartsAt(std::span<const std::uint8_t> bytes, std::size_t pos, bool bytesEndTheAudio)
{
    std::optional<FrameHeader> header = parseFrameHeader(bytes.subspan(pos));
    if (!header)
        return false;
    const FrameHeader first = *header;
    for (int frame = 1; frame < 3; ++frame) {
        pos += header->frameBytes;
        if (pos > bytes.size())
            return false;
        header = parseFrameHeader(bytes.subspan(pos));
        if (!header || !consistentHeaders(first, *header))
            return audioEndsAt(bytes.subspan(pos), bytesEndTheAudio);
    }
    return true;
}

// The offset of the first sync byte (0xFF) at or after `from`; bytes.size() when there is none.
std::size_t nextSyncByte(std::span<const std::uint8_t> bytes, std::size_t from)
{
    if (from >= bytes.size())
        return bytes.size();
    const void* sync = std::memchr(bytes.data() + from, 0xFF, bytes.size() - from);
    return sync ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(sync) - bytes.data()) : bytes.size();
}

// Whether `bytes` begin with three consecutive free-format frames of one stream.
bool startsFreeFormatStream(std::span<const std::uint8_t> bytes)
{
    const std::optional<FrameHeader> first = headerFields(bytes);
    if (!first || first->bitrateKbps != 0)
        return false;
    // The next sync word that begins a free-format header like the first tells the frames'
    // length; the one after it must lie as far on, give or take the padding.
    const std::size_t shortest = frameOverheadBytes(*first);
    const std::size_t reach = std::min(bytes.size(), maxFrameBytes + paddingBytes(*first) + headerBytes);
    for (std::size_t next = nextSyncByte(bytes.first(reach), shortest); next < reach;
         next = nextSyncByte(bytes.first(reach), next + 1)) {
        const std::optional<FrameHeader> second = freeFormatHeaderLike(bytes.subspan(next), *first);
        if (!second)
            continue;
        const std::size_t unpadded = next - (first->padding ? paddingBytes(*first) : 0);
        const std::size_t third = next + unpadded + (second->padding ? paddingBytes(*second) : 0);
        if (third < bytes.size() && freeFormatHeaderLike(bytes.subspan(third), *first))
            return true;
    }
    return false;
}

} // namespace

std::optional<FrameHeader> parseFrameHeader(std::span<const std::uint8_t> bytes)
{
    std::optional<FrameHeader> header = headerFields(bytes);
    if (!header || header->bitrateKbps == 0)
        return std::nullopt;
    return header;
}

bool holdsFreeFormatStream(std::span<const std::uint8_t> searched)
{
    const auto within = searched.first(static_cast<std::size_t>(std::min(std::uint64_t{searched.size()}, searchReach)));
    for (std::size_t pos = nextSyncByte(within, 0); pos < within.size(); pos = nextSyncByte(within, pos + 1))
        if (startsFreeFormatStream(searched.subspan(pos)))
            return true;
    return false;
}

std::size_t sideInfoBytes(const FrameHeader& h)
{
    if (h.mpegVersion == 1)
        return h.channels == 1 ? 17 : 32;
    return h.channels == 1 ? 9 : 17;
}

std::size_t frameOverheadBytes(const FrameHeader& header)
{
    return headerBytes + (header.protectedByCrc ? 2 : 0) + (header.layer == 3 ? sideInfoBytes(header) : 0);
}

std::uint64_t synthesisPhaseFrames(const FrameHeader& header)
{
    // Layers I and II: a whole turn of the filter's window, 16 blocks of 32 samples, which their
    // 12 or 36 blocks a frame make in 4 frames.
    constexpr std::uint64_t wholeTurnFrames = 4;
    if (header.layer != 3)
        return wholeTurnFrames;
    constexpr std::uint64_t phaseGranules = 4;
    const std::uint64_t granulesPerFrame = (header.mpegVersion == 1 ? 2 : 1) * static_cast<std::uint64_t>(header.channels);
    return phaseGranules / std::gcd(phaseGranules, granulesPerFrame);
}

std::uint32_t mainDataBegin(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    if (header.layer != 3)
        return 0;
    const std::size_t at = headerBytes + (header.protectedByCrc ? 2 : 0);
    if (header.mpegVersion == 1)
        return std::uint32_t{frame[at]} << 1 | frame[at + 1] >> 7;
    return frame[at];
}

bool consistentHeaders(const FrameHeader& a, const FrameHeader& b)
{
    return a.mpegVersion == b.mpegVersion && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

std::uint64_t id3v2TagLength(std::span<const std::uint8_t> fileStart)
{
    constexpr std::size_t tagHeaderBytes = 10;
    if (fileStart.size() < tagHeaderBytes || !startsWith(fileStart, "ID3"))
        return 0;
    const std::uint8_t majorVersion = fileStart[3];
    const std::uint8_t revision = fileStart[4];
    const std::uint8_t flags = fileStart[5];
    const auto size = fileStart.subspan(6, 4);
    if (majorVersion < 2 || majorVersion > 4 || revision == 0xFF
        || std::any_of(size.begin(), size.end(), [](std::uint8_t b) { return b & 0x80; }))
        return 0;
    // The size is "syncsafe": 7 bits per byte, and counts neither the header nor the footer.
    const std::uint64_t body = std::uint64_t{size[0]} << 21 | std::uint64_t{size[1]} << 14
                               | std::uint64_t{size[2]} << 7 | size[3];
    const bool hasFooter = majorVersion == 4 && (flags & 0x10) != 0;
    return tagHeaderBytes + body + (hasFooter ? tagHeaderBytes : 0);
}

std::optional<AudioLayout> locateAudio(std::span<const std::uint8_t> searched, std::uint64_t searchedFrom,
                                       std::uint64_t audioLimit, DescribesStream describesStream)
{
    if (searchedFrom >= audioLimit)
        return std::nullopt;
    const bool searchedEndsTheAudio = searched.size() >= audioLimit - searchedFrom;
    searched = searched.first(static_cast<std::size_t>(std::min(std::uint64_t{searched.size()}, audioLimit - searchedFrom)));
    const std::size_t reach = static_cast<std::size_t>(std::min(std::uint64_t{searched.size()}, searchReach));
    const auto within = searched.first(reach);
    const bool withinEndsTheAudio = searchedEndsTheAudio && reach == searched.size();
    for (std::size_t pos = nextSyncByte(within, 0); pos < within.size(); pos = nextSyncByte(within, pos + 1)) {
        const auto header = parseFrameHeader(within.subspan(pos));
        if (!header)
            continue;
        if (runStartsAt(within, pos, withinEndsTheAudio)
            || (describesStream && describesStream(searched.subspan(pos), *header)))
            return AudioLayout{searchedFrom + pos, *header};
    }
    return std::nullopt;
}

std::uint64_t tagEndingAt(std::span<const std::uint8_t> bytes, std::uint64_t room, bool followedByTag)
{
    const std::uint64_t length =
        std::max({apeTagBytes(bytes), id3v2FooterTagBytes(bytes), followedByTag ? lyrics3TagBytes(bytes) : 0});
    return length <= room ? length : 0;
}

TrailingTags trailingTagsOf(std::span<const std::uint8_t> fileEnd, std::uint64_t fileLength)
{
    TrailingTags tags;
    tags.id3v1 = fileEnd.size() >= id3v1Bytes && startsWith(fileEnd.last(id3v1Bytes), "TAG");
    if (tags.id3v1)
        tags.bytes = id3v1Bytes;
    const auto before = fileEnd.first(fileEnd.size() - tags.bytes);
    tags.bytes += tagEndingAt(before, fileLength - tags.bytes, tags.id3v1);
    return tags;
}

std::uint64_t tagLengthAt(std::span<const std::uint8_t> bytes)
{
    if (startsWith(bytes, "TAG"))
        return id3v1Bytes;
    if (startsWith(bytes, "APETAGEX") && bytes.size() >= apeBlockBytes) {
        const bool isHeader = (readLittleEndian32(bytes.subspan(20)) & apeIsHeaderFlag) != 0;
        return isHeader ? apeBlockBytes + readLittleEndian32(bytes.subspan(12)) : 0;
    }
    return id3v2TagLength(bytes);
}

std::int32_t reportValue(std::uint64_t frameIndex, std::uint64_t frameCount)
{
    if (frameCount == 0)
        return 0;
    const double x = static_cast<double>(frameIndex) * 100.0 / static_cast<double>(frameCount);
    return static_cast<std::int32_t>(std::clamp(x, 0.0, 99.0));
}

bool startsTagAfterAudio(std::span<const std::uint8_t> bytes)
{
    return startsWith(bytes, "TAG") || id3v2TagLength(bytes) > 0 || startsWith(bytes, "APETAGEX")
           || startsWith(bytes, "LYRICSBEGIN");
}

std::optional<std::size_t> findFrame(std::span<const std::uint8_t> bytes, std::size_t from, const FrameHeader& like)
{
    for (std::size_t pos = nextSyncByte(bytes, from); pos < bytes.size(); pos = nextSyncByte(bytes, pos + 1)) {
        const auto header = parseFrameHeader(bytes.subspan(pos));
        if (!header || !consistentHeaders(*header, like))
            continue;
        const std::size_t next = pos + header->frameBytes;
        if (next > bytes.size())
            continue;
        const auto following = parseFrameHeader(bytes.subspan(next));
        if ((following && consistentHeaders(*following, like)) || audioEndsAt(bytes.subspan(next), true))
            return pos;
    }
    return std::nullopt;
}

} // namespace mp3
