// SPDX-License-Identifier: MIT
#include "engine/xing_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;
using Toc = std::array<std::uint8_t, 100>;

// MPEG 1 layer III, 44.1 kHz, joint stereo: 128 kbit/s (417 bytes), and 32 kbit/s (104 bytes).
constexpr Header header128k{0xFF, 0xFB, 0x90, 0x64};
constexpr Header header32k{0xFF, 0xFB, 0x10, 0x64};
// The same 128 kbit/s header with a CRC after it.
constexpr Header header128kCrc{0xFF, 0xFA, 0x90, 0x64};
// MPEG 1 layer III, 128 kbit/s, 44.1 kHz, mono.
constexpr Header header128kMono{0xFF, 0xFB, 0x90, 0xC4};
// MPEG 2 layer III, 64 kbit/s, 22.05 kHz, mono: 208 bytes.
constexpr Header headerMpeg2Mono{0xFF, 0xF3, 0x80, 0xC4};
// MPEG 1 layer II, 128 kbit/s, 44.1 kHz: no side information, no Xing frame.
constexpr Header headerLayer2{0xFF, 0xFD, 0x90, 0x64};

// Where the "LAME3.100" extension of an MPEG 1 stereo Info frame begins, and its tag CRC.
constexpr std::size_t stereoExtensionAt = 36 + 120;
constexpr std::size_t stereoTagCrcAt = stereoExtensionAt + 34;

template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const auto caseName = [](const auto& info) { return std::string(info.param.name); };

Bytes readFixture(const std::string& name)
{
    const char* folder = std::getenv("QUORVEL_FIXTURES");
    std::ifstream in(std::string(folder ? folder : ".") + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Header headerOf(const Bytes& frame)
{
    Header header;
    std::copy_n(frame.begin(), header.size(), header.begin());
    return header;
}

// The first frame of a file that begins with one.
Bytes firstFrame(const Bytes& file)
{
    const auto header = mp3::parseFrameHeader(file);
    EXPECT_TRUE(header);
    return header ? Bytes(file.begin(), file.begin() + header->frameBytes) : Bytes{};
}

std::optional<mp3::XingFrame> readXing(const Bytes& frame)
{
    const auto header = mp3::parseFrameHeader(frame);
    return header ? mp3::readXingFrame(frame, *header) : std::nullopt;
}

// CRC-16/ARC written out bit by bit from its definition: the polynomial x^16 + x^15 + x^2 + 1
// fed least significant bit first, from 0.
std::uint16_t crc16Arc(const std::uint8_t* bytes, std::size_t count)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((crc ^ (bytes[i] >> bit)) & 1) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1);
            if (feedback)
                crc ^= 0xA001;
        }
    }
    return crc;
}

std::uint16_t bigEndian16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

TEST(Crc16Arc, MatchesTheCatalogueCheckValue)
{
    const std::string check = "123456789";
    EXPECT_EQ(crc16Arc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xBB3D);
}

// A LAME-named extension whose other bytes all differ, so that a byte out of place shows.
mp3::LameExtension sampleExtension()
{
    mp3::LameExtension extension;
    for (std::size_t i = 0; i < extension.size(); ++i)
        extension[i] = static_cast<std::uint8_t>(0xA0 + i);
    std::copy_n("LAME3.100", 9, extension.begin());
    return extension;
}

Toc sampleToc()
{
    Toc toc;
    for (std::size_t i = 0; i < toc.size(); ++i)
        toc[i] = static_cast<std::uint8_t>(2 * i + 1);
    return toc;
}

// `fields` with the tag CRC that `written` holds in its extension at `extensionAt`: the fields
// that the written frame reads back as.
mp3::XingFrame withWrittenTagCrc(mp3::XingFrame fields, const Bytes& written, std::size_t extensionAt)
{
    std::copy_n(written.begin() + extensionAt + 34, 2, fields.lameExtension->begin() + 34);
    return fields;
}

bool allZero(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return std::all_of(bytes.begin() + from, bytes.begin() + to, [](std::uint8_t b) { return b == 0; });
}

// ---------------------------------------------------------------------------------------
// The encoder's own frames

struct EncoderCase {
    const char* name;
    const char* file;
    bool variableBitRate;
};

class EncoderFrame : public testing::TestWithParam<EncoderCase> {};

// What the fields say of the file: the count leaves the Info frame out, the byte count is the
// whole file, and count, delay and padding give back the 3 s of sound that were encoded.
TEST_P(EncoderFrame, FieldsDescribeTheFile)
{
    const Bytes file = readFixture(GetParam().file);
    const auto header = mp3::parseFrameHeader(file);
    ASSERT_TRUE(header);
    const auto xing = mp3::readXingFrame(file, *header);
    ASSERT_TRUE(xing);
    ASSERT_TRUE(xing->frameCount && xing->byteCount && xing->toc && xing->quality && xing->lameExtension);
    EXPECT_EQ(xing->variableBitRate, GetParam().variableBitRate);
    EXPECT_EQ(*xing->byteCount, file.size());

    std::uint32_t framesAfterFirst = 0;
    for (std::size_t at = header->frameBytes; at < file.size(); ++framesAfterFirst) {
        const auto next = mp3::parseFrameHeader(std::span(file).subspan(at));
        ASSERT_TRUE(next) << "no frame at " << at;
        at += next->frameBytes;
    }
    EXPECT_EQ(*xing->frameCount, framesAfterFirst);

    const mp3::EncoderGaps gaps = mp3::encoderGaps(*xing->lameExtension);
    EXPECT_EQ(gaps.delay, 576);
    EXPECT_EQ(*xing->frameCount * header->samplesPerFrame - gaps.delay - gaps.padding, 3u * header->sampleRate);
}

// Written back over its own header, the frame read from a file is the encoder's frame, byte
// for byte: field layout, bit rate, header bits, tag CRC and the zeros around them.
TEST_P(EncoderFrame, WrittenBackIsTheEncodersFrame)
{
    const Bytes frame = firstFrame(readFixture(GetParam().file));
    const auto xing = readXing(frame);
    ASSERT_TRUE(xing);
    EXPECT_EQ(mp3::writeXingFrame(headerOf(frame), *xing), frame);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EncoderFrame,
                         testing::Values(EncoderCase{"cbr_128k", "cbr_128k.mp3", false},
                                         EncoderCase{"vbr", "vbr.mp3", true},
                                         EncoderCase{"mpeg2_mono_22k", "mono_22k_mpeg2.mp3", false}),
                         caseName);

TEST(EncoderFrameCrc, IsTheCrcOfTheFrameBeforeIt)
{
    const Bytes frame = firstFrame(readFixture("cbr_128k.mp3"));
    EXPECT_EQ(bigEndian16At(frame, stereoTagCrcAt), crc16Arc(frame.data(), stereoTagCrcAt));
}

// ---------------------------------------------------------------------------------------
// Reading

// A frame of zeros under `header` with `identifier` at `at`, then `flags`, then the flagged
// fields: frame count 1000, byte count 123456, the sample table, quality 57.
Bytes handMadeFrame(const Header& header, std::size_t at, const char* identifier, std::uint32_t flags)
{
    Bytes frame(mp3::parseFrameHeader(header)->frameBytes, 0);
    std::copy(header.begin(), header.end(), frame.begin());
    Bytes fields(identifier, identifier + 4);
    const auto put32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            fields.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    put32(flags);
    if (flags & 1)
        put32(1000);
    if (flags & 2)
        put32(123456);
    if (flags & 4) {
        const Toc toc = sampleToc();
        fields.insert(fields.end(), toc.begin(), toc.end());
    }
    if (flags & 8)
        put32(57);
    std::copy_n(fields.begin(), std::min(fields.size(), frame.size() - at), frame.begin() + at);
    return frame;
}

mp3::XingFrame flaggedFields(std::uint32_t flags, bool variableBitRate)
{
    mp3::XingFrame xing;
    xing.variableBitRate = variableBitRate;
    if (flags & 1)
        xing.frameCount = 1000;
    if (flags & 2)
        xing.byteCount = 123456;
    if (flags & 4)
        xing.toc = sampleToc();
    if (flags & 8)
        xing.quality = 57;
    return xing;
}

struct ReadCase {
    const char* name;
    Header header;
    std::size_t at;
    const char* identifier;
    std::uint32_t flags;
    bool found;
};

class ReadXing : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadXing, GivesTheFlaggedFieldsWhereTheyFit)
{
    const ReadCase& c = GetParam();
    const auto xing = readXing(handMadeFrame(c.header, c.at, c.identifier, c.flags));
    if (c.found)
        EXPECT_EQ(xing, flaggedFields(c.flags, std::string(c.identifier) == "Xing"));
    else
        EXPECT_FALSE(xing);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ReadXing,
    testing::Values(ReadCase{"all_fields", header128k, 36, "Xing", 0x0F, true},
                    ReadCase{"info_is_constant_rate", header128k, 36, "Info", 0x0F, true},
                    ReadCase{"count_and_table", header128k, 36, "Xing", 0x05, true},
                    ReadCase{"bytes_and_quality", header128k, 36, "Xing", 0x0A, true},
                    ReadCase{"no_fields", header128k, 36, "Info", 0x00, true},
                    ReadCase{"unknown_flags_ignored", header128k, 36, "Xing", 0xF0, true},
                    ReadCase{"after_crc", header128kCrc, 38, "Xing", 0x0F, true},
                    ReadCase{"crc_not_skipped", header128kCrc, 36, "Xing", 0x0F, false},
                    ReadCase{"mpeg1_mono", header128kMono, 21, "Info", 0x0F, true},
                    ReadCase{"mpeg2_mono", headerMpeg2Mono, 13, "Info", 0x0F, true},
                    ReadCase{"one_byte_late", header128k, 37, "Xing", 0x0F, false},
                    ReadCase{"other_identifier", header128k, 36, "Xinf", 0x0F, false},
                    ReadCase{"lower_case", header128k, 36, "info", 0x0F, false},
                    ReadCase{"counts_fit_small_frame", header32k, 36, "Xing", 0x03, true},
                    ReadCase{"table_overruns_small_frame", header32k, 36, "Xing", 0x0F, false},
                    ReadCase{"not_layer_3", headerLayer2, 36, "Xing", 0x0F, false}),
    caseName);

TEST(ReadXingBounds, FieldsCutShortAreNotAFrame)
{
    const Bytes frame = handMadeFrame(header128k, 36, "Xing", 0x0F);
    const auto header = *mp3::parseFrameHeader(frame);
    const std::size_t fieldsEnd = 36 + 120;
    EXPECT_TRUE(mp3::readXingFrame(std::span(frame).first(fieldsEnd), header));
    EXPECT_FALSE(mp3::readXingFrame(std::span(frame).first(fieldsEnd - 1), header));
    EXPECT_FALSE(mp3::readXingFrame(std::span(frame).first(3), header));
}

// Bytes past the frame's length belong to the next frame, even when the caller passes them.
TEST(ReadXingBounds, BytesPastTheFrameAreNotRead)
{
    const Bytes large = handMadeFrame(header128k, 36, "Xing", 0x0F);
    Bytes small = large;
    std::copy(header32k.begin(), header32k.end(), small.begin());
    const auto header = *mp3::parseFrameHeader(small);
    ASSERT_LT(header.frameBytes, 36 + 120);
    EXPECT_FALSE(mp3::readXingFrame(small, header));
}

struct ExtensionCase {
    const char* name;
    const char* encoder;
    bool kept;
};

class ReadExtension : public testing::TestWithParam<ExtensionCase> {};

// The real frame with another encoder's name in its extension.
TEST_P(ReadExtension, KeptWhenAnEncoderNameBeginsIt)
{
    Bytes frame = firstFrame(readFixture("cbr_128k.mp3"));
    std::copy_n(GetParam().encoder, 4, frame.begin() + stereoExtensionAt);
    const auto xing = readXing(frame);
    ASSERT_TRUE(xing);
    EXPECT_TRUE(xing->toc);
    ASSERT_EQ(xing->lameExtension.has_value(), GetParam().kept);
    if (GetParam().kept) {
        EXPECT_TRUE(std::equal(xing->lameExtension->begin(), xing->lameExtension->end(),
                               frame.begin() + stereoExtensionAt));
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, ReadExtension,
                         testing::Values(ExtensionCase{"lame", "LAME", true},
                                         ExtensionCase{"ffmpeg_codec", "Lavc", true},
                                         ExtensionCase{"ffmpeg_muxer", "Lavf", true},
                                         ExtensionCase{"gogo", "GOGO", true},
                                         ExtensionCase{"lower_case", "lame", false},
                                         ExtensionCase{"zeros", "\0\0\0\0", false}),
                         caseName);

TEST(ReadExtensionBounds, NeedsAllItsBytesInTheFrame)
{
    const Bytes frame = firstFrame(readFixture("cbr_128k.mp3"));
    const auto header = *mp3::parseFrameHeader(frame);
    const std::size_t extensionEnd = stereoExtensionAt + mp3::lameExtensionBytes;
    EXPECT_TRUE(mp3::readXingFrame(std::span(frame).first(extensionEnd), header)->lameExtension);
    const auto cut = mp3::readXingFrame(std::span(frame).first(extensionEnd - 1), header);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->toc);
    EXPECT_FALSE(cut->lameExtension);
}

// ---------------------------------------------------------------------------------------
// The LAME extension's fields

TEST(EncoderGaps, SetGapsAreReadBackAndTouchNothingElse)
{
    for (const mp3::EncoderGaps gaps : {mp3::EncoderGaps{0, 0}, mp3::EncoderGaps{4095, 4095},
                                        mp3::EncoderGaps{0x123, 0xABC}, mp3::EncoderGaps{0xFED, 0x001}}) {
        const mp3::LameExtension sample = sampleExtension();
        mp3::LameExtension extension = sample;
        mp3::setEncoderGaps(extension, gaps);
        EXPECT_EQ(mp3::encoderGaps(extension).delay, gaps.delay);
        EXPECT_EQ(mp3::encoderGaps(extension).padding, gaps.padding);
        std::copy_n(sample.begin() + 21, 3, extension.begin() + 21);
        EXPECT_EQ(extension, sample) << "a byte outside 21..23 changed";
    }
}

TEST(EncoderGaps, LaidOutAsTwelveBitsEachBigEndian)
{
    mp3::LameExtension extension = sampleExtension();
    mp3::setEncoderGaps(extension, {0x123, 0xABC});
    EXPECT_EQ(extension[21], 0x12);
    EXPECT_EQ(extension[22], 0x3A);
    EXPECT_EQ(extension[23], 0xBC);
}

TEST(MusicLength, BigEndianInBytes28To31)
{
    mp3::LameExtension extension = sampleExtension();
    mp3::setMusicLength(extension, 0x01020304);
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const bool field = i >= 28 && i <= 31;
        EXPECT_EQ(extension[i], field ? i - 27 : sampleExtension()[i]) << "byte " << i;
    }
}

// The cut keeps the source's extension with new gaps and length: the frame written carries
// them, and a tag CRC over what it now holds.
TEST(WrittenExtension, TagCrcCoversTheChangedFields)
{
    const Bytes source = firstFrame(readFixture("cbr_128k.mp3"));
    mp3::XingFrame xing = *readXing(source);
    xing.frameCount = 50;
    mp3::setEncoderGaps(*xing.lameExtension, {1105, 4000});
    mp3::setMusicLength(*xing.lameExtension, 20'000);

    const Bytes written = mp3::writeXingFrame(headerOf(source), xing);
    ASSERT_EQ(written.size(), source.size());
    EXPECT_EQ(bigEndian16At(written, stereoTagCrcAt), crc16Arc(written.data(), stereoTagCrcAt));
    EXPECT_NE(bigEndian16At(written, stereoTagCrcAt), bigEndian16At(source, stereoTagCrcAt));
    EXPECT_EQ(readXing(written), withWrittenTagCrc(xing, written, stereoExtensionAt));
}

// ---------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    const char* name;
    Header like;
    bool withExtension;
    Header expectedHeader;
    std::size_t expectedBytes;
    std::size_t fieldsAt; // where "Xing" stands: after the header and the side information
};

// The fields up to the quality.
constexpr std::size_t xingFieldsBytes = 120;

class WriteXing : public testing::TestWithParam<WriteCase> {};

// The frame has the lowest bit rate that holds it, reads back as the fields written, with the
// tag CRC of what precedes it, and is zero everywhere else.
TEST_P(WriteXing, LowestBitRateThatHoldsTheFieldsAndReadsBack)
{
    const WriteCase& c = GetParam();
    mp3::XingFrame xing{true, 1000, 123456, sampleToc(), 57, std::nullopt};
    if (c.withExtension)
        xing.lameExtension = sampleExtension();

    const Bytes written = mp3::writeXingFrame(c.like, xing);
    EXPECT_EQ(headerOf(written), c.expectedHeader);
    ASSERT_EQ(written.size(), c.expectedBytes);
    const auto header = mp3::parseFrameHeader(written);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frameBytes, written.size());

    const std::size_t extensionAt = c.fieldsAt + xingFieldsBytes;
    const std::size_t end = extensionAt + (c.withExtension ? mp3::lameExtensionBytes : 0);
    if (c.withExtension) {
        const std::size_t crcAt = extensionAt + 34;
        EXPECT_EQ(bigEndian16At(written, crcAt), crc16Arc(written.data(), crcAt));
        xing = withWrittenTagCrc(xing, written, extensionAt);
    }
    EXPECT_EQ(mp3::readXingFrame(written, *header), xing);
    EXPECT_TRUE(allZero(written, 4, c.fieldsAt)) << "side information";
    EXPECT_TRUE(allZero(written, end, written.size())) << "after the fields";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WriteXing,
    testing::Values(
        // 128 kbit/s holds everything: the rate stays; CRC and padding go.
        WriteCase{"rate_kept", header128k, true, header128k, 417, 36},
        WriteCase{"crc_and_padding_dropped", {0xFF, 0xFA, 0x92, 0x64}, true, header128k, 417, 36},
        // 320 kbit/s is never lowered.
        WriteCase{"high_rate_kept", {0xFF, 0xFB, 0xE0, 0x64}, true, {0xFF, 0xFB, 0xE0, 0x64}, 1044, 36},
        // MPEG 1 stereo 44.1 kHz: 156 bytes of fields fill 48 kbit/s exactly; 192 with the
        // extension need 64 (56 gives 182).
        WriteCase{"mpeg1_32k_fields_fill_48k", header32k, false, {0xFF, 0xFB, 0x30, 0x64}, 156, 36},
        WriteCase{"mpeg1_32k_extension_needs_64k", header32k, true, {0xFF, 0xFB, 0x50, 0x64}, 208, 36},
        // MPEG 2.5 8 kHz mono, 16 kbit/s (144 bytes): 133 bytes of fields fit; 169 need 24.
        WriteCase{"mpeg25_8k_fields_fit", {0xFF, 0xE3, 0x28, 0xC4}, false, {0xFF, 0xE3, 0x28, 0xC4}, 144, 13},
        WriteCase{"mpeg25_8k_extension_needs_24k", {0xFF, 0xE3, 0x28, 0xC4}, true, {0xFF, 0xE3, 0x38, 0xC4}, 216, 13},
        // MPEG 2 22.05 kHz mono from 8 kbit/s (26 bytes): 169 bytes need 56 kbit/s (182).
        WriteCase{"mpeg2_8k_extension_needs_56k", {0xFF, 0xF3, 0x10, 0xC4}, true, {0xFF, 0xF3, 0x70, 0xC4}, 182, 13},
        // MPEG 1 mono 44.1 kHz from 32 kbit/s: 177 bytes need 56 kbit/s (182).
        WriteCase{"mpeg1_mono_32k_extension_needs_56k", {0xFF, 0xFB, 0x10, 0xC4}, true, {0xFF, 0xFB, 0x40, 0xC4}, 182,
                  21}),
    caseName);

// A silent frame is a header of the stream, without CRC or padding, and zeros: side information
// and main data of none. It is no Xing frame.
TEST(SilentFrame, IsTheStreamsHeaderAndZeros)
{
    for (const Header& like : {header128k, Header{0xFF, 0xFA, 0x92, 0x64}, Header{0xFF, 0xF3, 0x10, 0xC4},
                               Header{0xFF, 0xE3, 0x28, 0xC4}}) {
        const Bytes silent = mp3::silentFrame(like);
        const auto header = mp3::parseFrameHeader(silent);
        ASSERT_TRUE(header);
        const auto source = mp3::parseFrameHeader(like);
        EXPECT_TRUE(mp3::consistentHeaders(*header, *source));
        EXPECT_EQ(header->channels, source->channels);
        EXPECT_FALSE(header->protectedByCrc || header->padding);
        EXPECT_EQ(header->frameBytes, silent.size());
        EXPECT_EQ(silent[3], like[3]);
        EXPECT_TRUE(allZero(silent, 4, silent.size()));
        EXPECT_FALSE(mp3::readXingFrame(silent, *header));
    }
}

// Fields the caller does not have are written as an encoder that lacks them would: counts and
// quality 0, the even table.
TEST(WriteXingMissing, CountsAndQualityZeroTableEven)
{
    Toc even;
    for (std::size_t i = 0; i < even.size(); ++i)
        even[i] = static_cast<std::uint8_t>(i * 256 / 100);
    EXPECT_EQ(even[50], 128);
    EXPECT_EQ(readXing(mp3::writeXingFrame(header128k, mp3::XingFrame{})),
              (mp3::XingFrame{false, 0, 0, even, 0, std::nullopt}));
}

// ---------------------------------------------------------------------------------------
// VBRI frames

// A frame under `header` with a VBRI frame at `at`: version 1, delay 1105, quality 75, 48,900
// bytes, 116 frames, and an empty table.
Bytes vbriFrame(const Header& header, std::size_t at = 36)
{
    Bytes frame(mp3::parseFrameHeader(header)->frameBytes, 0);
    std::copy(header.begin(), header.end(), frame.begin());
    const Bytes fields{'V', 'B', 'R', 'I', 0, 1, 0x04, 0x51, 0, 75, 0, 0, 0xBF, 0x04, 0, 0, 0, 116, 0, 0, 0, 1, 0, 2, 0, 1};
    std::copy(fields.begin(), fields.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
    return frame;
}

Bytes firstBytes(Bytes bytes, std::size_t count)
{
    bytes.resize(count);
    return bytes;
}

struct VbriCase {
    const char* name;
    Bytes frame;
    Header header;
    bool found;
};

class ReadVbri : public testing::TestWithParam<VbriCase> {};

TEST_P(ReadVbri, ThirtyTwoBytesAfterTheHeaderInLayerThree)
{
    const VbriCase& c = GetParam();
    const auto vbri = mp3::readVbriFrame(c.frame, *mp3::parseFrameHeader(c.header));
    ASSERT_EQ(vbri.has_value(), c.found);
    if (vbri) {
        EXPECT_EQ(*vbri, (mp3::VbriFrame{1, 1105, 75, 48'900, 116}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ReadVbri,
    testing::Values(VbriCase{"plain", vbriFrame(header128k), header128k, true},
                    // The CRC does not move it.
                    VbriCase{"with_crc", vbriFrame(header128kCrc), header128kCrc, true},
                    VbriCase{"mpeg2_mono", vbriFrame(headerMpeg2Mono), headerMpeg2Mono, true},
                    VbriCase{"elsewhere", vbriFrame(header128k, 40), header128k, false},
                    VbriCase{"layer_two", vbriFrame(headerLayer2), headerLayer2, false},
                    // Bytes cut short before the frame count ends: only what is there is read.
                    VbriCase{"cut_short", firstBytes(vbriFrame(header128k), 36 + 17), header128k, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
