/*
 * Parses MPEG audio frame headers and uses them to locate a file's audio and map percentages to
 * frames and byte offsets. locateAudio skips a leading ID3v2 tag, scans byte by byte for three
 * chained consistent headers with runOfThreeAt, then layoutOf takes the frame length and count,
 * preferring a Xing or Info header's frame count and table of contents. startPoint and reportValue
 * turn that layout into a starting frame and offset, or into a reported percentage. findFrame lets
 * a reader resynchronise on a frame header inside bytes it has read.
 */
#include "preview/mp3_framing.h"

#include <algorithm>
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
// A trailing ID3v1 tag has a fixed length, so locateAudio can take it off the file's length
// without reading it.
constexpr std::uint64_t id3v1Bytes = 128;

std::uint32_t readBigEndian32(std::span<const std::uint8_t> bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view text)
{
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

std::uint32_t samplesPerFrame(int mpegVersion, int layer)
{
    if (layer == 1)
        return 384;
    // MPEG 2 and 2.5 layer III frames hold half as many samples as MPEG 1 ones, which is why the
    // 576 case depends on the version.
    return layer == 3 && mpegVersion != 1 ? 576 : 1152;
}

// Layer I counts its frame in 4-byte slots, the other layers in bytes.
std::uint32_t unpaddedFrameBytes(const FrameHeader& h)
{
    // Worked example for MPEG 1 layer III at 128 kbit/s and 44100 Hz: 1152 / 8 = 144, then 144 *
    // 128000 / 44100 = 417 after truncation, or 418 with the padding byte.
    const std::uint32_t bitsPerSecond = static_cast<std::uint32_t>(h.bitrateKbps) * 1000;
    const auto sampleRate = static_cast<std::uint32_t>(h.sampleRate);
    if (h.layer == 1)
        return 12 * bitsPerSecond / sampleRate * 4;
    return h.samplesPerFrame / 8 * bitsPerSecond / sampleRate;
}

// Length of the layer III side information that follows the header (and its CRC).
std::size_t sideInfoBytes(const FrameHeader& h)
{
    // The side information's length depends on the version and on whether the frame is mono, so
    // the Xing tag's offset moves with both.
    if (h.mpegVersion == 1)
        return h.channels == 1 ? 17 : 32;
    return h.channels == 1 ? 9 : 17;
}

// floor(value * numerator / denominator) without overflow, for numerator <= denominator
// < 2^32: the remainder times the numerator stays below 2^64.
std::uint64_t scaledDown(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator)
{
    // Splitting the value into quotient and remainder keeps every product within 64 bits. For
    // example, value 1050 scaled by 3 / 100 gives 10 * 3 + 50 * 3 / 100 = 30 + 1 = 31, which is
    // floor(3150 / 100).
    return value / denominator * numerator + value % denominator * numerator / denominator;
}

struct XingHeader {
    std::optional<std::uint32_t> frameCount;
    std::optional<std::array<std::uint8_t, 100>> toc;
};

// The Xing (VBR) or Info (CBR) header that encoders put in the first frame of layer III
// audio, after the side information: "Xing"/"Info", 32-bit flags, then the fields the flags
// name: frame count (1), byte count (2), 100-entry table of contents (4). A header whose
// fields do not fit in the frame is not one.
std::optional<XingHeader> readXingHeader(std::span<const std::uint8_t> frame, const FrameHeader& h)
{
    if (h.layer != 3)
        return std::nullopt;
    // For MPEG 1 stereo with no CRC the tag starts at 4 + 32 = 36 bytes into the frame.
    std::size_t at = headerBytes + (h.protectedByCrc ? 2 : 0) + sideInfoBytes(h);
    const auto fits = [&](std::size_t bytes) { return at + bytes <= frame.size(); };
    // Eight bytes cover the four-byte tag and the 32-bit flags that follow it.
    if (!fits(8))
        return std::nullopt;
    const auto tag = frame.subspan(at, 4);
    if (!startsWith(tag, "Xing") && !startsWith(tag, "Info"))
        return std::nullopt;
    const std::uint32_t flags = readBigEndian32(frame.subspan(at + 4));
    at += 8;

    XingHeader xing;
    if (flags & 1) {
        if (!fits(4))
            return std::nullopt;
        xing.frameCount = readBigEndian32(frame.subspan(at));
        at += 4;
    }
    // The byte count is checked for room and stepped over, but never stored, so the table of
    // contents is read from the right place.
    if (flags & 2) {
        if (!fits(4))
            return std::nullopt;
        at += 4;
    }
    if (flags & 4) {
        if (!fits(100))
            return std::nullopt;
        xing.toc.emplace();
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), 100, xing.toc->begin());
    }
    return xing;
}

// The three headers of a run starting at `pos`, each one where the frame before it ends and
// all within `bytes`; nullopt when the run breaks.
std::optional<std::array<FrameHeader, 3>> runOfThreeAt(std::span<const std::uint8_t> bytes, std::size_t pos)
{
    std::array<FrameHeader, 3> run;
    for (std::size_t i = 0; i < run.size(); ++i) {
        // When the frame before ends exactly at the buffer's end, the subspan is empty and
        // parseFrameHeader rejects it, which breaks the run.
        if (pos > bytes.size())
            return std::nullopt;
        const auto header = parseFrameHeader(bytes.subspan(pos));
        if (!header || (i > 0 && !consistentHeaders(run[0], *header)))
            return std::nullopt;
        run[i] = *header;
        // The padded length is used here, because the next header starts after the padding byte.
        pos += header->frameBytes;
    }
    return run;
}

AudioLayout layoutOf(std::span<const std::uint8_t> bytes, std::size_t audioStart, const std::array<FrameHeader, 3>& run,
                     std::uint64_t audioLength)
{
    AudioLayout layout;
    layout.audioStart = audioStart;
    layout.firstFrame = run[0];
    // Taking the third frame's length without padding gives F for the fallback frame count, so a
    // padding byte on any of the three frames does not change it.
    layout.frameLength = run[2].frameBytesUnpadded;
    layout.audioLength = audioLength;
    // Worked example: with L = 4,180,000 and F = 418, N is 10,000 unless a Xing frame count
    // replaces it.
    layout.frameCount = audioLength / layout.frameLength;
    if (const auto xing = readXingHeader(bytes.subspan(audioStart, run[0].frameBytes), run[0])) {
        if (xing->frameCount)
            layout.frameCount = *xing->frameCount;
        layout.toc = xing->toc;
    }
    return layout;
}

} // namespace

std::optional<FrameHeader> parseFrameHeader(std::span<const std::uint8_t> bytes)
{
    // The eleven sync bits must all be set: the whole first byte and the top three bits of the
    // second.
    if (bytes.size() < headerBytes || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = bytes[1] >> 3 & 3;
    const int layerBits = bytes[1] >> 1 & 3;
    const int bitRateIndex = bytes[2] >> 4;
    const int sampleRateIndex = bytes[2] >> 2 & 3;
    if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3)
        return std::nullopt;

    FrameHeader h;
    // Version bits 3, 2 and 0 mean MPEG 1, 2 and 2.5; the value 1 is rejected above.
    h.mpegVersion = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.bitrateKbps = bitRates[h.mpegVersion == 1 ? 0 : 1][h.layer - 1][bitRateIndex];
    h.sampleRate = mpeg1SampleRates[sampleRateIndex] / (h.mpegVersion == 1 ? 1 : h.mpegVersion == 2 ? 2 : 4);
    // Channel mode 3 is the single-channel mode; every other mode carries two channels.
    h.channels = bytes[3] >> 6 == 3 ? 1 : 2;
    h.padding = (bytes[2] & 0x02) != 0;
    // The protection bit is inverted, so a clear bit means a CRC follows the header.
    h.protectedByCrc = (bytes[1] & 0x01) == 0;
    h.samplesPerFrame = samplesPerFrame(h.mpegVersion, h.layer);
    h.frameBytesUnpadded = unpaddedFrameBytes(h);
    h.frameBytes = h.frameBytesUnpadded + (h.padding ? (h.layer == 1 ? 4 : 1) : 0);
    return h;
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
    // A set top bit in any size byte means the size is not syncsafe, so the bytes are not taken as
    // a tag.
    if (majorVersion < 2 || majorVersion > 4 || revision == 0xFF
        || std::any_of(size.begin(), size.end(), [](std::uint8_t b) { return b & 0x80; }))
        return 0;
    // The size is "syncsafe": 7 bits per byte, and counts neither the header nor the footer.
    const std::uint64_t body = std::uint64_t{size[0]} << 21 | std::uint64_t{size[1]} << 14
                               | std::uint64_t{size[2]} << 7 | size[3];
    // Worked example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the tag is 267 bytes, or
    // 277 with a version 4 footer.
    const bool hasFooter = majorVersion == 4 && (flags & 0x10) != 0;
    return tagHeaderBytes + body + (hasFooter ? tagHeaderBytes : 0);
}

std::optional<AudioLayout> locateAudio(std::span<const std::uint8_t> fileStart, std::uint64_t fileLength,
                                       bool endsWithId3v1)
{
    const std::uint64_t audioLength =
        endsWithId3v1 && fileLength >= id3v1Bytes ? fileLength - id3v1Bytes : fileLength;
    const std::uint64_t tagLength = id3v2TagLength(fileStart);
    // The search stops at whichever comes first: the bytes the caller read, the audio's end before
    // an ID3v1 tag, or searchReach past the tag.
    const std::uint64_t searchEnd = std::min({std::uint64_t{fileStart.size()}, audioLength, tagLength + searchReach});
    // A tag that reaches to or past the search's end leaves no bytes to scan, and an empty file
    // returns here as well.
    if (tagLength >= searchEnd)
        return std::nullopt;
    const auto searched = fileStart.first(static_cast<std::size_t>(searchEnd));
    for (auto pos = static_cast<std::size_t>(tagLength); pos < searched.size(); ++pos) {
        if (const auto run = runOfThreeAt(searched, pos))
            return layoutOf(searched, pos, *run, audioLength);
    }
    return std::nullopt;
}

StartPoint startPoint(const AudioLayout& audio, std::int32_t startPercent)
{
    // Only a start of 0 skips the arithmetic: it always begins at frame 0 at audioStart.
    const auto s = static_cast<std::uint64_t>(std::clamp(startPercent, 0, 100));
    StartPoint start{0, audio.audioStart};
    if (s == 0)
        return start;
    if (audio.toc) {
        start.frameIndex = scaledDown(audio.frameCount, s, 100);
        // The table has entries 0 to 99 only, so 100 goes straight to the audio's length. Other
        // entries give a fraction in 256ths of L; for example, entry 128 at 50 percent points to
        // half of L.
        start.byteOffset = s == 100 ? audio.audioLength : scaledDown(audio.audioLength, (*audio.toc)[s], 256);
    } else if (audio.frameLength != 0) { // a layout that locateAudio made always has F
        // Without a table, frames are taken as all being F long. For example, with L = 4,180,000,
        // F = 418 and 50 percent, the frame index is 209,000,000 / 41,800 = 5000 and the offset is
        // 5000 * 418 = 2,090,000.
        start.frameIndex = scaledDown(audio.audioLength, s, 100 * std::uint64_t{audio.frameLength});
        start.byteOffset = start.frameIndex * audio.frameLength;
    }
    // Only the offset is raised to audioStart; the frame index computed above is kept.
    start.byteOffset = std::max(start.byteOffset, audio.audioStart);
    return start;
}

std::int32_t reportValue(std::uint64_t frameIndex, std::uint64_t frameCount)
{
    if (frameCount == 0)
        return 0;
    // Worked example: frame 1234 of 5000 gives 24.68, which is reported as 24. The cap at 99 means
    // a frame never reports 100, which the player sends only at the end of a playback.
    const double x = static_cast<double>(frameIndex) * 100.0 / static_cast<double>(frameCount);
    return static_cast<std::int32_t>(std::clamp(x, 0.0, 99.0));
}

std::optional<std::size_t> findFrame(std::span<const std::uint8_t> bytes, std::size_t from, const FrameHeader& like)
{
    for (std::size_t pos = from; pos < bytes.size(); ++pos) {
        const auto header = parseFrameHeader(bytes.subspan(pos));
        if (!header || !consistentHeaders(*header, like))
            continue;
        // A frame that would run past the buffer is skipped, not cut short, and the scan moves on
        // by one byte.
        const std::size_t next = pos + header->frameBytes;
        if (next > bytes.size())
            continue;
        // With less than a header left after the frame, the frame is taken on its own header
        // alone.
        if (bytes.size() - next < headerBytes)
            return pos;
        const auto following = parseFrameHeader(bytes.subspan(next));
        if (following && consistentHeaders(*following, like))
            return pos;
    }
    return std::nullopt;
}

} // namespace mp3
