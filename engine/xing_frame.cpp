// SPDX-License-Identifier: MIT
#include "engine/xing_frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace mp3 {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t headerBytes = 4;
constexpr std::size_t crcBytes = 2;
constexpr std::size_t identifierBytes = 4; // "Xing" or "Info"
constexpr std::size_t fieldBytes = 4;      // the flags, the counts and the quality
constexpr std::size_t tocBytes = 100;
using Toc = std::array<std::uint8_t, tocBytes>;

constexpr std::uint32_t frameCountFlag = 1;
constexpr std::uint32_t byteCountFlag = 2;
constexpr std::uint32_t tocFlag = 4;
constexpr std::uint32_t qualityFlag = 8;
constexpr std::uint32_t allFlags = frameCountFlag | byteCountFlag | tocFlag | qualityFlag;

// Where the parts of a LAME extension lie within it.
constexpr std::size_t peakAmplitudeAt = 11;
constexpr std::array<std::size_t, 2> replayGainsAt{15, 17}; // radio, then audiophile
constexpr std::size_t encoderGapsAt = 21;
constexpr std::size_t musicLengthAt = 28;
constexpr std::size_t musicCrcAt = 32;
constexpr std::size_t tagCrcAt = 34;

// The encoders whose Xing frames carry the extension, by the first four bytes of the version
// that begins it: LAME ("LAME3.100"), FFmpeg ("Lavc59.37" from its encoder, "Lavf" from its
// muxer) and GOGO, which grew out of LAME.
constexpr std::array<std::string_view, 4> extensionWriters{"LAME", "Lavc", "Lavf", "GOGO"};

// Bit-rate index bits of the header's third byte.
constexpr std::uint8_t bitRateIndexMask = 0xF0;
constexpr int bitRateIndexShift = 4;
constexpr int highestBitRateIndex = 14;
constexpr std::uint8_t paddingBit = 0x02;
constexpr std::uint8_t noCrcBit = 0x01; // in the second byte: set when no CRC follows the header

bool startsWith(Bytes bytes, std::string_view text)
{
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// Where "Xing" or "Info" stands in a layer III frame.
std::size_t identifierOffset(const FrameHeader& h)
{
    return headerBytes + (h.protectedByCrc ? crcBytes : 0) + sideInfoBytes(h);
}

// Bytes of the fields that `flags` name, in the order they follow the flags.
std::size_t flaggedFieldsBytes(std::uint32_t flags)
{
    return (flags & frameCountFlag ? fieldBytes : 0) + (flags & byteCountFlag ? fieldBytes : 0)
           + (flags & tocFlag ? tocBytes : 0) + (flags & qualityFlag ? fieldBytes : 0);
}

std::uint32_t readBigEndian32(Bytes bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void putBigEndian32(std::span<std::uint8_t> bytes, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Reads the fields of a frame one after another; the caller has checked that they fit.
class FieldReader {
public:
    FieldReader(Bytes bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    std::uint32_t bigEndian32()
    {
        const std::uint32_t value = readBigEndian32(bytes_.subspan(at_));
        at_ += fieldBytes;
        return value;
    }

    template <std::size_t N>
    std::array<std::uint8_t, N> array()
    {
        std::array<std::uint8_t, N> value;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), N, value.begin());
        at_ += N;
        return value;
    }

    Bytes rest() const { return bytes_.subspan(at_); }

private:
    Bytes bytes_;
    std::size_t at_;
};

// Writes the fields of a frame one after another; the caller has made the frame long enough.
class FieldWriter {
public:
    FieldWriter(std::span<std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    void text(std::string_view value)
    {
        std::copy(value.begin(), value.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += value.size();
    }

    void bigEndian32(std::uint32_t value)
    {
        putBigEndian32(bytes_.subspan(at_), value);
        at_ += fieldBytes;
    }

    template <std::size_t N>
    void array(const std::array<std::uint8_t, N>& value)
    {
        std::copy(value.begin(), value.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += N;
    }

    std::size_t at() const { return at_; }

private:
    std::span<std::uint8_t> bytes_;
    std::size_t at_;
};

std::optional<LameExtension> readLameExtension(Bytes rest)
{
    if (rest.size() < lameExtensionBytes)
        return std::nullopt;
    const bool named = std::any_of(extensionWriters.begin(), extensionWriters.end(),
                                   [&](std::string_view name) { return startsWith(rest, name); });
    if (!named)
        return std::nullopt;
    return FieldReader(rest, 0).array<lameExtensionBytes>();
}

// The table of a stream whose bytes are spread evenly over its time.
Toc evenToc()
{
    Toc toc;
    for (std::size_t i = 0; i < toc.size(); ++i)
        toc[i] = static_cast<std::uint8_t>(256 * i / 100);
    return toc;
}

void putBigEndian16(std::span<std::uint8_t> bytes, std::uint16_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

// A ReplayGain field: 3 bits naming the gain (0: not set), 3 bits telling who set it, a sign
// bit, and 9 bits of tenths of a dB, the sign's magnitude. Gives it for a volume `steps` of
// 1.5 dB higher, or cleared where that no longer fits.
std::uint16_t replayGainForVolume(std::uint16_t field, int steps)
{
    constexpr int nameShift = 13;
    constexpr std::uint16_t nameAndOriginator = 0xFC00;
    constexpr std::uint16_t signBit = 0x200;
    constexpr int largestTenths = 0x1FF;
    constexpr int tenthsPerStep = 15;
    if (field >> nameShift == 0)
        return field;
    const int tenths = (field & signBit ? -1 : 1) * (field & largestTenths) - tenthsPerStep * steps;
    if (std::abs(tenths) > largestTenths)
        return 0;
    return static_cast<std::uint16_t>((field & nameAndOriginator) | (tenths < 0 ? signBit : 0) | std::abs(tenths));
}

// The header of the written frame: like's, without CRC and padding, at the lowest bit rate from
// like's own upward whose frame holds `contentBytes`. The highest bit rate holds any Xing frame.
std::array<std::uint8_t, headerBytes> xingFrameHeader(std::span<const std::uint8_t, headerBytes> like,
                                                      std::size_t contentBytes)
{
    std::array<std::uint8_t, headerBytes> header{like[0], static_cast<std::uint8_t>(like[1] | noCrcBit),
                                                 static_cast<std::uint8_t>(like[2] & ~paddingBit), like[3]};
    for (int index = like[2] >> bitRateIndexShift;; ++index) {
        header[2] = static_cast<std::uint8_t>(index << bitRateIndexShift | (header[2] & ~bitRateIndexMask));
        if (index == highestBitRateIndex || parseFrameHeader(header)->frameBytes >= contentBytes)
            return header;
    }
}

} // namespace

std::optional<XingFrame> readXingFrame(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    if (header.layer != 3)
        return std::nullopt;
    const Bytes bytes = frame.first(std::min<std::size_t>(frame.size(), header.frameBytes));
    const std::size_t at = identifierOffset(header);
    const auto fits = [&](std::size_t from, std::size_t length) {
        return from <= bytes.size() && length <= bytes.size() - from;
    };
    if (!fits(at, identifierBytes + fieldBytes))
        return std::nullopt;
    const Bytes identifier = bytes.subspan(at, identifierBytes);
    if (!startsWith(identifier, "Xing") && !startsWith(identifier, "Info"))
        return std::nullopt;
    const std::uint32_t flags = readBigEndian32(bytes.subspan(at + identifierBytes));
    const std::size_t fieldsAt = at + identifierBytes + fieldBytes;
    if (!fits(fieldsAt, flaggedFieldsBytes(flags)))
        return std::nullopt;

    FieldReader fields(bytes, fieldsAt);
    XingFrame xing;
    xing.variableBitRate = startsWith(identifier, "Xing");
    if (flags & frameCountFlag)
        xing.frameCount = fields.bigEndian32();
    if (flags & byteCountFlag)
        xing.byteCount = fields.bigEndian32();
    if (flags & tocFlag)
        xing.toc = fields.array<tocBytes>();
    if (flags & qualityFlag)
        xing.quality = fields.bigEndian32();
    xing.lameExtension = readLameExtension(fields.rest());
    return xing;
}

EncoderGaps encoderGaps(const LameExtension& extension)
{
    const std::uint8_t* gaps = &extension[encoderGapsAt];
    return {static_cast<std::uint16_t>(gaps[0] << 4 | gaps[1] >> 4),
            static_cast<std::uint16_t>((gaps[1] & 0x0F) << 8 | gaps[2])};
}

void setEncoderGaps(LameExtension& extension, EncoderGaps gaps)
{
    std::uint8_t* bytes = &extension[encoderGapsAt];
    bytes[0] = static_cast<std::uint8_t>(gaps.delay >> 4);
    bytes[1] = static_cast<std::uint8_t>((gaps.delay & 0x0F) << 4 | (gaps.padding >> 8 & 0x0F));
    bytes[2] = static_cast<std::uint8_t>(gaps.padding);
}

void setMusicLength(LameExtension& extension, std::uint32_t bytes)
{
    putBigEndian32(std::span(extension).subspan(musicLengthAt), bytes);
}

std::uint16_t lameCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc)
{
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1);
    }
    return crc;
}

void setMusicCrc(LameExtension& extension, std::uint16_t crc)
{
    putBigEndian16(std::span(extension).subspan(musicCrcAt), crc);
}

void setReplayGainForVolume(LameExtension& extension, int steps)
{
    // The peak: a fixed-point number with 23 bits after the point, 1.0 the full scale.
    const std::uint32_t peak = readBigEndian32(std::span(extension).subspan(peakAmplitudeAt));
    const double louder = std::round(peak * std::exp2(steps / 4.0));
    putBigEndian32(std::span(extension).subspan(peakAmplitudeAt),
                   static_cast<std::uint32_t>(std::min<double>(louder, std::numeric_limits<std::uint32_t>::max())));
    for (const std::size_t at : replayGainsAt) {
        const auto field = static_cast<std::uint16_t>(extension[at] << 8 | extension[at + 1]);
        putBigEndian16(std::span(extension).subspan(at), replayGainForVolume(field, steps));
    }
}

std::vector<std::uint8_t> writeXingFrame(std::span<const std::uint8_t, 4> like, const XingFrame& fields)
{
    // The written header keeps like's version and channel mode, which size the side
    // information, and has no CRC.
    const std::size_t at = headerBytes + sideInfoBytes(*parseFrameHeader(like));
    const std::size_t contentBytes = at + identifierBytes + fieldBytes + flaggedFieldsBytes(allFlags)
                                     + (fields.lameExtension ? lameExtensionBytes : 0);
    const auto header = xingFrameHeader(like, contentBytes);

    std::vector<std::uint8_t> frame(parseFrameHeader(header)->frameBytes, 0);
    std::copy(header.begin(), header.end(), frame.begin());
    FieldWriter writer(frame, at);
    writer.text(fields.variableBitRate ? "Xing" : "Info");
    writer.bigEndian32(allFlags);
    writer.bigEndian32(fields.frameCount.value_or(0));
    writer.bigEndian32(fields.byteCount.value_or(0));
    writer.array(fields.toc ? *fields.toc : evenToc());
    writer.bigEndian32(fields.quality.value_or(0));
    if (fields.lameExtension) {
        const std::size_t crcAt = writer.at() + tagCrcAt;
        writer.array(*fields.lameExtension);
        putBigEndian16(std::span(frame).subspan(crcAt), lameCrc(std::span(frame).first(crcAt)));
    }
    return frame;
}

std::vector<std::uint8_t> silentFrame(std::span<const std::uint8_t, 4> like)
{
    const auto header = xingFrameHeader(like, headerBytes + sideInfoBytes(*parseFrameHeader(like)));
    std::vector<std::uint8_t> frame(parseFrameHeader(header)->frameBytes, 0);
    std::copy(header.begin(), header.end(), frame.begin());
    return frame;
}

std::optional<VbriFrame> readVbriFrame(std::span<const std::uint8_t> frame, const FrameHeader& header)
{
    constexpr std::size_t vbriAt = headerBytes + 32;
    constexpr std::size_t vbriBytes = identifierBytes + 3 * 2 + 2 * fieldBytes;
    const Bytes bytes = frame.first(std::min<std::size_t>(frame.size(), header.frameBytes));
    if (header.layer != 3 || bytes.size() < vbriAt + vbriBytes || !startsWith(bytes.subspan(vbriAt), "VBRI"))
        return std::nullopt;
    const auto bigEndian16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(bytes[vbriAt + at] << 8 | bytes[vbriAt + at + 1]);
    };
    VbriFrame vbri;
    vbri.version = bigEndian16(4);
    vbri.delay = bigEndian16(6);
    vbri.quality = bigEndian16(8);
    vbri.byteCount = readBigEndian32(bytes.subspan(vbriAt + 10));
    vbri.frameCount = readBigEndian32(bytes.subspan(vbriAt + 14));
    return vbri;
}

} // namespace mp3
