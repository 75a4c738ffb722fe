/*
 * Checks the MP3 framing helpers against made-up byte streams and real fixture files: four-byte
 * frame header parsing, ID3v2 tag length, locating where the audio starts, the playback start for
 * a position from 0 to 100, the percentage reported for a frame index, and finding a frame again
 * after a seek. Synthetic streams are built from frames with zero-filled bodies, optionally behind
 * an ID3v2 tag, and fixtures come from the folder named by QUORVEL_FIXTURES. Most later tests
 * first get a layout through locateInWhole and then feed it to startPoint, reportValue or
 * findFrame, so a failure in locating shows up in those tests as well.
 */
#include "preview/mp3_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// Used where a product such as 100 * count or length * percent would need more than 64 bits, so
// the expected values only hold if that arithmetic does not wrap.
constexpr std::uint64_t u64Max = std::numeric_limits<std::uint64_t>::max();

// MPEG 1 layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes, 418 padded.
constexpr Header header128k{0xFF, 0xFB, 0x90, 0x64};
// Differs from header128k only in the padding bit of the third byte, which adds one byte to a
// layer III frame.
constexpr Header header128kPadded{0xFF, 0xFB, 0x92, 0x64};
// The same at 48 kHz: 384 bytes; consistent with neither of the above.
constexpr Header header128k48kHz{0xFF, 0xFB, 0x94, 0x64};
// 128 kbit/s 44.1 kHz with a CRC after the header.
constexpr Header header128kCrc{0xFF, 0xFA, 0x90, 0x64};
// 32 kbit/s 44.1 kHz: a 104-byte frame, too small for a Xing table of contents.
constexpr Header header32k{0xFF, 0xFB, 0x10, 0x64};

void append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// One frame: the header, then zero bytes (which can never hold a sync) to its length.
Bytes frame(const Header& header)
{
    // The optional is dereferenced unchecked, so only headers that parse may be passed; frameBytes
    // already includes any padding, so header128kPadded yields 418 bytes.
    const auto parsed = mp3::parseFrameHeader(header);
    // The four header bytes are counted in frameBytes, so the zero body is frameBytes - 4 bytes
    // long.
    Bytes bytes(parsed->frameBytes, 0);
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

Bytes frames(const Header& header, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        append(bytes, frame(header));
    return bytes;
}

// Writes the most significant byte first, at `at`; for example 1000 becomes 00 00 03 E8 at
// at..at+3.
void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// An ID3v2 tag of `bodyBytes` bytes filled with `fill` (plus the footer when flags ask for it).
Bytes id3v2Tag(std::uint8_t majorVersion, std::uint32_t bodyBytes, std::uint8_t flags = 0, const Bytes& fill = {})
{
    // The size is split into four 7-bit groups with the top bit of each byte clear; for 100,000
    // bytes that gives 0, 6, 13, 32, since 6 * 16384 + 13 * 128 + 32 = 100,000. The revision byte
    // is always 0.
    Bytes tag{'I', 'D', '3', majorVersion, 0, flags,
              static_cast<std::uint8_t>(bodyBytes >> 21 & 0x7F), static_cast<std::uint8_t>(bodyBytes >> 14 & 0x7F),
              static_cast<std::uint8_t>(bodyBytes >> 7 & 0x7F), static_cast<std::uint8_t>(bodyBytes & 0x7F)};
    Bytes body(bodyBytes, 0);
    // A fill longer than the body is cut to bodyBytes; a shorter one leaves the rest of the body
    // zero.
    std::copy_n(fill.begin(), std::min<std::size_t>(fill.size(), bodyBytes), body.begin());
    append(tag, body);
    // Only version 4 gets a footer for flag 0x10, matching the Id3v2Length case where the same bit
    // on a v2.3 tag adds nothing to the length.
    if (majorVersion == 4 && (flags & 0x10)) {
        append(tag, {'3', 'D', 'I', 4, 0, flags});
        // The footer repeats the header's four size bytes (positions 6 to 9), so the whole tag is
        // 10 + bodyBytes + 10 bytes.
        append(tag, Bytes(tag.begin() + 6, tag.begin() + 10));
    }
    return tag;
}

std::optional<mp3::AudioLayout> locateInWhole(const Bytes& file)
{
    // An ID3v1 trailer is recognised only when the file's last 128 bytes begin with "TAG"; files
    // shorter than 128 bytes never have one.
    const bool id3v1 = file.size() >= 128 && std::equal(file.end() - 128, file.end() - 125, "TAG");
    // The whole buffer is both the bytes searched and the total size, unlike the cover and prefix
    // tests, which pass fewer bytes than the stated size.
    return mp3::locateAudio(file, file.size(), id3v1);
}

// Parameterised cases print as their names.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// Found by GoogleTest through argument-dependent lookup, so a failing parameterised case prints
// its name instead of a dump of its bytes; the constraint keeps it to types with a name member.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

Bytes readFixture(const std::string& name)
{
    // With the variable unset, fixtures are read from the current directory.
    const char* folder = std::getenv("QUORVEL_FIXTURES");
    std::ifstream in(std::string(folder ? folder : ".") + "/" + name, std::ios::binary);
    // A missing fixture is only recorded as a failure; the function then returns an empty vector,
    // and the caller's own asserts fail on it.
    EXPECT_TRUE(in.is_open()) << name;
    // Reads the whole file in binary mode, so bytes such as 0x0D or 0x1A come through unchanged.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------------
// Frame headers

struct HeaderCase {
    const char* name;
    Header bytes;
    int mpegVersion;
    int layer;
    int bitrateKbps;
    int sampleRate;
    int channels;
    bool crc;
    std::uint32_t samplesPerFrame;
    std::uint32_t frameBytes;
    // The length without the padding slot; equal to frameBytes when the padding bit is clear.
    std::uint32_t frameBytesUnpadded;
};

class FrameHeaderParse : public testing::TestWithParam<HeaderCase> {};

TEST_P(FrameHeaderParse, DecodesFieldsAndFrameLength)
{
    const HeaderCase& c = GetParam();
    const auto h = mp3::parseFrameHeader(c.bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->mpegVersion, c.mpegVersion);
    EXPECT_EQ(h->layer, c.layer);
    EXPECT_EQ(h->bitrateKbps, c.bitrateKbps);
    EXPECT_EQ(h->sampleRate, c.sampleRate);
    EXPECT_EQ(h->channels, c.channels);
    EXPECT_EQ(h->protectedByCrc, c.crc);
    // Padding is not a separate case field; it is expected exactly when the padded and unpadded
    // lengths differ.
    EXPECT_EQ(h->padding, c.frameBytes != c.frameBytesUnpadded);
    EXPECT_EQ(h->samplesPerFrame, c.samplesPerFrame);
    EXPECT_EQ(h->frameBytes, c.frameBytes);
    EXPECT_EQ(h->frameBytesUnpadded, c.frameBytesUnpadded);
}

// Frame lengths: layer I 4 * floor(12 * rate / Fs); layer II and MPEG 1 layer III
// floor(144 * rate / Fs); MPEG 2 and 2.5 layer III floor(72 * rate / Fs); plus padding.
INSTANTIATE_TEST_SUITE_P(
    Headers, FrameHeaderParse,
    testing::Values(HeaderCase{"mpeg1_l3_128k_44k", header128k, 1, 3, 128, 44100, 2, false, 1152, 417, 417},
                    HeaderCase{"mpeg1_l3_128k_44k_padded", header128kPadded, 1, 3, 128, 44100, 2, false, 1152, 418, 417},
                    HeaderCase{"mpeg1_l3_crc", header128kCrc, 1, 3, 128, 44100, 2, true, 1152, 417, 417},
                    HeaderCase{"mpeg1_l3_320k_32k", {0xFF, 0xFB, 0xE8, 0x00}, 1, 3, 320, 32000, 2, false, 1152, 1440, 1440},
                    HeaderCase{"mpeg2_l3_64k_22k_mono", {0xFF, 0xF3, 0x80, 0xC4}, 2, 3, 64, 22050, 1, false, 576, 208, 208},
                    HeaderCase{"mpeg2_l3_160k_24k", {0xFF, 0xF3, 0xE4, 0x00}, 2, 3, 160, 24000, 2, false, 576, 480, 480},
                    HeaderCase{"mpeg25_l3_16k_8k_mono", {0xFF, 0xE3, 0x28, 0xC4}, 25, 3, 16, 8000, 1, false, 576, 144, 144},
                    HeaderCase{"mpeg1_l2_192k_48k_crc", {0xFF, 0xFC, 0xA4, 0x00}, 1, 2, 192, 48000, 2, true, 1152, 576, 576},
                    HeaderCase{"mpeg1_l1_384k_32k_padded", {0xFF, 0xFF, 0xCA, 0x00}, 1, 1, 384, 32000, 2, false, 384, 580, 576},
                    HeaderCase{"mpeg2_l1_256k_16k", {0xFF, 0xF7, 0xE8, 0x00}, 2, 1, 256, 16000, 2, false, 384, 768, 768}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectedHeader {
    const char* name;
    // A vector rather than a four-byte array, so inputs shorter than a header can be tried.
    Bytes bytes;
};

class FrameHeaderReject : public testing::TestWithParam<RejectedHeader> {};

TEST_P(FrameHeaderReject, IsNotAHeader)
{
    // Every case, including the three-byte and empty inputs, must give an empty optional rather
    // than a header.
    EXPECT_FALSE(mp3::parseFrameHeader(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Headers, FrameHeaderReject,
                         testing::Values(RejectedHeader{"no_sync", {0xFF, 0x7B, 0x90, 0x64}},
                                         RejectedHeader{"reserved_version", {0xFF, 0xEB, 0x90, 0x64}},
                                         RejectedHeader{"reserved_layer", {0xFF, 0xF9, 0x90, 0x64}},
                                         RejectedHeader{"free_format", {0xFF, 0xFB, 0x00, 0x64}},
                                         RejectedHeader{"bad_bit_rate", {0xFF, 0xFB, 0xF0, 0x64}},
                                         RejectedHeader{"reserved_sample_rate", {0xFF, 0xFB, 0x9C, 0x64}},
                                         RejectedHeader{"three_bytes", {0xFF, 0xFB, 0x90}},
                                         RejectedHeader{"no_bytes", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames of one stream may change bit rate, padding and channel mode from frame to frame, but a
// change of sample rate, MPEG version or layer marks a different stream.
TEST(ConsistentHeaders, SameStreamDespiteRateChannelsAndPadding)
{
    const auto a = *mp3::parseFrameHeader(header128k);
    EXPECT_TRUE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(header128kPadded)));
    EXPECT_TRUE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(header32k)));
    EXPECT_TRUE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(Header{0xFF, 0xFB, 0xE0, 0xC4}))); // 320k mono
    EXPECT_FALSE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(header128k48kHz)));
    EXPECT_FALSE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(Header{0xFF, 0xF3, 0x80, 0x64}))); // MPEG 2
    EXPECT_FALSE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(Header{0xFF, 0xFD, 0x90, 0x64}))); // layer II
}

// ---------------------------------------------------------------------------------------
// ID3v2 tags

struct TagCase {
    const char* name;
    Bytes start;
    // The expected total tag size in bytes; 0 means the bytes are not taken as a tag.
    std::uint64_t length;
};

class Id3v2Length : public testing::TestWithParam<TagCase> {};

TEST_P(Id3v2Length, CountsHeaderBodyAndFooter)
{
    // The result counts the 10-byte header, the body size and, for version 4 with flag 0x10, a
    // 10-byte footer.
    EXPECT_EQ(mp3::id3v2TagLength(GetParam().start), GetParam().length);
}

// Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so a total of 267; 0, 0, 1, 0 gives 16384. A size
// byte with its top bit set, a version outside 2 to 4, a revision of 0xFF or fewer than ten bytes
// all give 0.
INSTANTIATE_TEST_SUITE_P(
    Tags, Id3v2Length,
    testing::Values(TagCase{"v22", {'I', 'D', '3', 2, 0, 0, 0, 0, 2, 1}, 10 + 257},
                    TagCase{"v23", {'I', 'D', '3', 3, 0, 0, 0, 1, 0, 0}, 10 + 16384},
                    TagCase{"v23_largest", {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + 0x0FFFFFFF},
                    TagCase{"v23_footer_bit_means_nothing", {'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 100}, 110},
                    TagCase{"v24", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 100}, 110},
                    TagCase{"v24_with_footer", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 100}, 120},
                    TagCase{"v24_revision_1", {'I', 'D', '3', 4, 1, 0, 0, 0, 0, 100}, 110},
                    TagCase{"v25_unknown", {'I', 'D', '3', 5, 0, 0, 0, 0, 0, 100}, 0},
                    TagCase{"v1_unknown", {'I', 'D', '3', 1, 0, 0, 0, 0, 0, 100}, 0},
                    TagCase{"revision_ff", {'I', 'D', '3', 3, 0xFF, 0, 0, 0, 0, 100}, 0},
                    TagCase{"size_not_syncsafe", {'I', 'D', '3', 3, 0, 0, 0, 0, 0x80, 100}, 0},
                    TagCase{"nine_bytes", {'I', 'D', '3', 3, 0, 0, 0, 0, 0}, 0},
                    TagCase{"not_id3", {'I', 'D', '4', 3, 0, 0, 0, 0, 0, 100}, 0},
                    TagCase{"mp3_frame", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The start of the audio in real files made by lame, id3v2 and sox

struct RealFile {
    const char* name;
    // Equal to name for plain encodings; for tagged or prefixed copies it names the plain file
    // whose size is subtracted to find the audio start.
    const char* audioFrom;   // the file whose audio this one carries unchanged
    std::uint64_t trailer;   // bytes after the audio (an ID3v1 tag)
    double seconds;          // length of the encoded sound
    int mpegVersion;
    int sampleRate;
    int channels;
    std::uint32_t frameLength;   // F, from the bit rate lame was given; 0: varies (VBR)
    // 36 is 4 header bytes plus 32 bytes of MPEG 1 stereo side information; 13 is 4 plus the 9 of
    // MPEG 2 mono.
    std::size_t xingAt;          // "Xing"/"Info" offset in the first frame; 0: none
};

class RealFileLayout : public testing::TestWithParam<RealFile> {};

TEST_P(RealFileLayout, FindsFirstFrameAndCounts)
{
    const RealFile& f = GetParam();
    const Bytes file = readFixture(f.name);
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);

    // Whatever precedes the audio (a tag, junk) is what the file adds to the plain encoding.
    EXPECT_EQ(layout->audioStart, file.size() - readFixture(f.audioFrom).size() - f.trailer);
    // audioLength is the offset where the audio ends in the file, not a byte count: for a tagged
    // file it still equals the file size, and it includes audioStart.
    EXPECT_EQ(layout->audioLength, file.size() - f.trailer);
    EXPECT_EQ(layout->firstFrame.mpegVersion, f.mpegVersion);
    EXPECT_EQ(layout->firstFrame.layer, 3);
    EXPECT_EQ(layout->firstFrame.sampleRate, f.sampleRate);
    EXPECT_EQ(layout->firstFrame.channels, f.channels);
    // VBR files have no fixed length to compare; their frame length rule is checked in
    // RealFileLayoutVbr.
    if (f.frameLength != 0) {
        EXPECT_EQ(layout->frameLength, f.frameLength);
    }

    if (f.xingAt != 0) {
        const std::size_t at = layout->audioStart + f.xingAt;
        const std::string magic(file.begin() + at, file.begin() + at + 4);
        EXPECT_TRUE(magic == "Xing" || magic == "Info") << magic;
        // The frame count is read big-endian eight bytes past the magic, after the four flag
        // bytes, so these fixtures must have the count flag set.
        const std::uint64_t count = std::uint64_t{file[at + 8]} << 24 | file[at + 9] << 16 | file[at + 10] << 8 | file[at + 11];
        EXPECT_EQ(layout->frameCount, count);
        ASSERT_TRUE(layout->toc);
        EXPECT_EQ((*layout->toc)[0], 0);
        EXPECT_TRUE(std::is_sorted(layout->toc->begin(), layout->toc->end()));
    } else {
        // Without a Xing header the count comes from dividing by the frame length; the fixtures
        // taking this branch start at offset 0, so the end offset equals the audio size.
        EXPECT_EQ(layout->frameCount, layout->audioLength / f.frameLength);
        EXPECT_FALSE(layout->toc);
    }
    // The frames hold the sound, plus at most a few frames of encoder delay and padding.
    const double sound = f.seconds * f.sampleRate;
    const double held = static_cast<double>(layout->frameCount) * layout->firstFrame.samplesPerFrame;
    EXPECT_GE(held, sound);
    EXPECT_LE(held, sound + 4.0 * layout->firstFrame.samplesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealFileLayout,
    testing::Values(RealFile{"cbr_128k.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2, 417, 36},
                    RealFile{"cbr_no_xing.mp3", "cbr_no_xing.mp3", 0, 3, 1, 44100, 2, 417, 0},
                    RealFile{"vbr.mp3", "vbr.mp3", 0, 3, 1, 44100, 2, 0, 36},
                    RealFile{"mono_22k_mpeg2.mp3", "mono_22k_mpeg2.mp3", 0, 3, 2, 22050, 1, 208, 13},
                    RealFile{"mpeg25_8k.mp3", "mpeg25_8k.mp3", 0, 3, 25, 8000, 1, 144, 0},
                    RealFile{"id3v23.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2, 417, 36},
                    RealFile{"id3v24_cover.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2, 417, 36},
                    RealFile{"id3v1.mp3", "cbr_128k.mp3", 128, 3, 1, 44100, 2, 417, 36},
                    RealFile{"short.mp3", "short.mp3", 0, 0.5, 1, 44100, 2, 417, 36},
                    RealFile{"junk_prefix.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2, 417, 36}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may not contain a dot, so only the part before the extension is used.
        return name.substr(0, name.find('.'));
    });

// For VBR the layout's frame length is the third frame's length without its padding slot, not the
// first frame's, which may hold a Xing header.
TEST(RealFileLayoutVbr, FrameLengthIsTheThirdFramesUnpadded)
{
    const Bytes file = readFixture("vbr.mp3");
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    std::size_t third = layout->audioStart;
    for (int i = 0; i < 2; ++i)
        third += mp3::parseFrameHeader(std::span(file).subspan(third))->frameBytes;
    const auto header = mp3::parseFrameHeader(std::span(file).subspan(third));
    ASSERT_TRUE(header);
    EXPECT_EQ(layout->frameLength, header->frameBytesUnpadded);
}

// Only the tag plus searchReach bytes are handed over while the real file size is passed, showing
// that the search needs no more than that much of the file.
TEST(RealFileLayoutCover, FindsAudioBehindHalfAMegabytePictureReadingOnlyTagPlusReach)
{
    const Bytes file = readFixture("id3v24_cover.mp3");
    const std::uint64_t tag = mp3::id3v2TagLength(file);
    ASSERT_GT(tag, 500'000u);
    // The min keeps the span inside the buffer when the file is shorter than tag plus reach.
    const std::span start = std::span(file).first(std::min<std::size_t>(file.size(), tag + mp3::searchReach));
    const auto layout = mp3::locateAudio(start, file.size(), false);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->audioStart, tag);
}

// With fewer than 100 frames, each frame index reports a different percentage starting at 0, so
// some percentages are never reported.
TEST(RealFileLayoutShort, FewerThanHundredFramesSkipPercentages)
{
    const auto layout = locateInWhole(readFixture("short.mp3"));
    ASSERT_TRUE(layout);
    ASSERT_LT(layout->frameCount, 100u);
    std::set<std::int32_t> reported;
    for (std::uint64_t k = 0; k < layout->frameCount; ++k)
        reported.insert(mp3::reportValue(k, layout->frameCount));
    // The set size equals the frame count only if no two frames report the same value.
    EXPECT_EQ(reported.size(), layout->frameCount);
    EXPECT_EQ(*reported.begin(), 0);
    EXPECT_LT(reported.size(), 100u);
}

class NotAudio : public testing::TestWithParam<const char*> {};

TEST_P(NotAudio, HoldsNoPlayableAudio)
{
    // An empty file, random bytes and a WAV file all give no layout at all.
    EXPECT_FALSE(locateInWhole(readFixture(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NotAudio, testing::Values("empty.mp3", "random.mp3", "wav_renamed.mp3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(TruncatedFile, KeepsItsStartAndStopsAtTheCutFrame)
{
    const Bytes file = readFixture("truncated.mp3");
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    // The cut frame stays inside the audio range: audioLength reaches the file end and start
    // points never go beyond it.
    EXPECT_EQ(layout->audioStart, 0u);
    EXPECT_EQ(layout->audioLength, file.size());
    EXPECT_EQ(layout->frameLength, 417u);
    for (int s = 0; s <= 100; ++s)
        EXPECT_LE(mp3::startPoint(*layout, s).byteOffset, file.size()) << s;
    // The last frame begins less than 300 bytes before the cut and runs past it.
    EXPECT_FALSE(mp3::findFrame(file, file.size() - 300, layout->firstFrame));
}

// ---------------------------------------------------------------------------------------
// The start-up search on made-up byte streams

TEST(LocateAudio, RunMayStartAnywhereWithinReach)
{
    // 838 bytes from the run start to the end of its third header: a run needs three chained,
    // consistent headers, and the largest junk makes the third header end exactly at searchReach.
    const std::size_t runHeaders = 2 * 417 + 4; // where the third header ends
    for (const std::size_t junk : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, mp3::searchReach - runHeaders}) {
        Bytes file(junk, 0);
        append(file, frames(header128k, 10));
        const auto layout = locateInWhole(file);
        ASSERT_TRUE(layout) << junk;
        EXPECT_EQ(layout->audioStart, junk);
    }
}

TEST(LocateAudio, RunReachingPastReachIsNotFound)
{
    // One byte more junk than the largest accepted case, so the third header ends at searchReach +
    // 1 and the run is not found.
    Bytes file(mp3::searchReach - 2 * 417 - 3, 0);
    append(file, frames(header128k, 10));
    EXPECT_FALSE(locateInWhole(file));
}

TEST(LocateAudio, ReachCountsFromTheTagsEnd)
{
    // The tag is 100,010 bytes, and the reach is counted from its end, so the same largest
    // accepted junk works behind it.
    Bytes file = id3v2Tag(3, 100'000);
    append(file, Bytes(mp3::searchReach - 2 * 417 - 4, 0));
    append(file, frames(header128k, 10));
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->audioStart, 100'010 + mp3::searchReach - 2 * 417 - 4);
}

TEST(LocateAudio, FramesInsideTheTagAreNotTaken)
{
    for (const std::uint8_t version : {2, 3, 4}) {
        // The tag body holds ten self-consistent 48 kHz frames; for version 4 the footer is added
        // as well, so tagEnd also covers those 10 bytes.
        Bytes file = id3v2Tag(version, 5000, version == 4 ? 0x10 : 0, frames(header128k48kHz, 10));
        const std::size_t tagEnd = file.size();
        append(file, frames(header128k, 5));
        const auto layout = locateInWhole(file);
        ASSERT_TRUE(layout) << int{version};
        EXPECT_EQ(layout->audioStart, tagEnd) << int{version};
        // A 44.1 kHz first frame shows the run came from after the tag, not from the frames inside
        // it.
        EXPECT_EQ(layout->firstFrame.sampleRate, 44100);
    }
}

TEST(LocateAudio, TagRunningPastTheFileEndLeavesNoAudio)
{
    Bytes file = id3v2Tag(3, 100'000);
    // The header still declares 100,010 bytes but the file is cut to 600, so the frames appended
    // afterwards lie inside the declared tag.
    file.resize(600);
    append(file, frames(header128k, 10));
    EXPECT_FALSE(locateInWhole(file));
}

TEST(LocateAudio, TwoFramesAreNotARun)
{
    // After two frames the chain leads into the 100 zero bytes, so no third header follows, and
    // the search must go on to the three frames behind them.
    Bytes file = frames(header128k, 2);
    append(file, Bytes(100, 0));
    const std::size_t runStart = file.size();
    append(file, frames(header128k, 3));
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->audioStart, runStart);
    // Two frames on their own, with nothing after them, never make a run.
    EXPECT_FALSE(locateInWhole(frames(header128k, 2)));
}

TEST(LocateAudio, InconsistentHeadersAreNotARun)
{
    // The 48 kHz frame breaks the chain after the first frame, so the run begins only with the
    // three 128k frames after it.
    Bytes file = frame(header128k);
    append(file, frame(header128k48kHz));
    const std::size_t runStart = file.size();
    append(file, frames(header128k, 3));
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->audioStart, runStart);
}

TEST(LocateAudio, FrameLengthIsTheThirdFrameWithoutPadding)
{
    // The third frame is the padded 418-byte one, yet frameLength is its unpadded 417.
    Bytes file = frame(header128k);
    append(file, frame(header128k));
    append(file, frame(header128kPadded));
    append(file, frames(header32k, 3));
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->frameLength, 417u);
    // Here the size is 417 + 417 + 418 + 3 * 104 = 1564 bytes, and 1564 / 417 gives 3.
    EXPECT_EQ(layout->frameCount, file.size() / 417);

    Bytes slow = frames(header128k, 2);
    append(slow, frames(header32k, 3));
    // Here the third frame is a 32k frame, so frameLength is floor(144 * 32000 / 44100) = 104.
    EXPECT_EQ(locateInWhole(slow)->frameLength, 104u);
}

TEST(LocateAudio, HeadersInsideTheId3v1TagDoNotCount)
{
    Bytes file = frames(header128k, 2);
    append(file, Bytes(header128k.begin(), header128k.end()));
    // 834 + 4 + 124 = 962 bytes, so the last 128 begin at 834, which is the third header; they do
    // not start with "TAG", so locateAudio is called directly with the flag set by hand.
    file.resize(file.size() + 124, 0); // the third header opens the file's last 128 bytes
    EXPECT_FALSE(mp3::locateAudio(file, file.size(), true));
    EXPECT_TRUE(mp3::locateAudio(file, file.size(), false));
}

// A first frame with a Xing or Info header whose count is 1000 and whose TOC entry i is 2i.
struct XingCase {
    const char* name;
    Header firstHeader;
    const char* magic;
    std::size_t at;
    // Bit 1 marks a frame count, bit 2 a byte count and bit 4 a 100-byte table, and the fields
    // follow in that order.
    std::uint32_t flags;
    bool expectCount;
    bool expectToc;
};

class XingHeader : public testing::TestWithParam<XingCase> {};

TEST_P(XingHeader, GivesCountAndTableWhenFlagged)
{
    const XingCase& c = GetParam();
    Bytes file = frame(c.firstHeader);
    // The magic replaces zero bytes at `at`; the flags take the next four bytes, and the fields
    // start eight bytes after the magic.
    std::copy_n(c.magic, 4, file.begin() + c.at);
    putBigEndian32(file, c.at + 4, c.flags);
    std::size_t field = c.at + 8;
    for (const std::uint32_t flag : {1u, 2u}) {
        if (c.flags & flag) {
            // Count 1000 and byte count 123456; the byte count only moves later fields, since no
            // case checks it.
            putBigEndian32(file, field, flag == 1 ? 1000 : 123456);
            field += 4;
        }
    }
    // The table is written only inside this first frame, so in a 104-byte 32k frame it is cut
    // short at the frame end.
    for (std::size_t i = 0; i < 100 && (c.flags & 4) && field + i < file.size(); ++i)
        file[field + i] = static_cast<std::uint8_t>(2 * i);
    // Four plain frames after the first, so the three headers needed for a run are always there.
    append(file, frames(header128k, 4));

    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    // Without an accepted count, the count is size / 417: the five 417-byte frames give 2085 / 417
    // = 5.
    EXPECT_EQ(layout->frameCount, c.expectCount ? 1000 : file.size() / 417);
    ASSERT_EQ(layout->toc.has_value(), c.expectToc);
    if (c.expectToc) {
        EXPECT_EQ((*layout->toc)[0], 0);
        EXPECT_EQ((*layout->toc)[99], 198);
    }
}

// With a CRC the fields move two bytes, to 38. In a 104-byte frame a table starting at 52 would
// end at 152, so the whole header is refused, count included; without the table flag the count is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Xing, XingHeader,
    testing::Values(XingCase{"count_bytes_toc", header128k, "Xing", 36, 0x0F, true, true},
                    XingCase{"info_count_toc", header128k, "Info", 36, 0x05, true, true},
                    XingCase{"count_only", header128k, "Xing", 36, 0x01, true, false},
                    XingCase{"toc_only", header128k, "Xing", 36, 0x04, false, true},
                    XingCase{"bytes_and_toc", header128k, "Xing", 36, 0x06, false, true},
                    XingCase{"no_fields", header128k, "Xing", 36, 0x00, false, false},
                    XingCase{"after_crc", header128kCrc, "Xing", 38, 0x05, true, true},
                    XingCase{"crc_ignored_is_wrong_place", header128kCrc, "Xing", 36, 0x05, false, false},
                    XingCase{"wrong_place", header128k, "Xing", 37, 0x05, false, false},
                    XingCase{"other_magic", header128k, "Xinf", 36, 0x05, false, false},
                    XingCase{"toc_overruns_frame", header32k, "Xing", 36, 0x0F, false, false},
                    XingCase{"count_fits_toc_flag_off", header32k, "Xing", 36, 0x03, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XingHeaderMono, SitsAfterTheShorterSideInfo)
{
    // A mono MPEG 1 frame has 17 bytes of side information, so its Xing magic sits at 4 + 17 = 21
    // and its count at 29.
    const Header mono{0xFF, 0xFB, 0x90, 0xC4};
    Bytes file = frame(mono);
    std::copy_n("Xing", 4, file.begin() + 21);
    putBigEndian32(file, 25, 0x01);
    putBigEndian32(file, 29, 777);
    append(file, frames(mono, 4));
    EXPECT_EQ(locateInWhole(file)->frameCount, 777u);
}

// ---------------------------------------------------------------------------------------
// Where playback begins

mp3::AudioLayout layoutOf(std::uint64_t audioStart, std::uint32_t frameLength, std::uint64_t audioLength,
                        std::uint64_t frameCount, bool withToc = false)
{
    // Builds a layout by hand with no search; firstFrame stays default, which the position and
    // report functions do not read in these tests.
    mp3::AudioLayout a;
    a.audioStart = audioStart;
    a.frameLength = frameLength;
    a.audioLength = audioLength;
    a.frameCount = frameCount;
    if (withToc) {
        a.toc.emplace();
        for (std::size_t i = 0; i < 100; ++i)
            (*a.toc)[i] = static_cast<std::uint8_t>(i * 256 / 100); // toc[30] = 76, toc[99] = 253
    }
    return a;
}

// The example CBR file: 4,500,000 bytes, no ID3v1 tag, 417-byte frames.
const mp3::AudioLayout exampleCbr = layoutOf(0, 417, 4'500'000, 4'500'000 / 417);
// One million bytes and 3000 frames, with the table, for the table-driven position cases.
const mp3::AudioLayout withToc = layoutOf(0, 417, 1'000'000, 3000, true);
// id3v24_cover.mp3's sizes: a 500,053-byte tag in a 548,953-byte file.
const mp3::AudioLayout behindCover = layoutOf(500'053, 417, 548'953, 117);
// 117 is the frame count the table cases use; without a table the position comes from the byte
// length instead.
const mp3::AudioLayout behindCoverToc = layoutOf(500'053, 417, 548'953, 117, true);

struct StartCase {
    const char* name;
    mp3::AudioLayout audio;
    std::int32_t start;
    std::uint64_t frameIndex;
    std::uint64_t byteOffset;
};

class StartPoint : public testing::TestWithParam<StartCase> {};

TEST_P(StartPoint, FrameAndOffset)
{
    const StartCase& c = GetParam();
    const mp3::StartPoint p = mp3::startPoint(c.audio, c.start);
    EXPECT_EQ(p.frameIndex, c.frameIndex);
    EXPECT_EQ(p.byteOffset, c.byteOffset);
}

// exampleCbr has 4,500,000 / 417 = 10791 frames; s = 50 gives floor(5395.5) = 5395 and s = 1 gives
// 107. For 2^40 bytes, 2,636,718,532 frames * 37% gives 975,585,856. With a table, toc[30] = 76
// gives 76 / 256 * 1,000,000 = 296,875, and s = 100 goes to the end of the audio. Behind the
// cover, 548,953 / 417 = 1316 frames and 50% gives frame 658, whose offset 274,386 falls inside
// the tag, so it is raised to audioStart 500,053.
INSTANTIATE_TEST_SUITE_P(
    Positions, StartPoint,
    testing::Values(
        StartCase{"cbr_zero", exampleCbr, 0, 0, 0},
        StartCase{"cbr_half", exampleCbr, 50, 5395, 5395 * 417},
        StartCase{"cbr_one", exampleCbr, 1, 107, 107 * 417},
        StartCase{"cbr_hundred", exampleCbr, 100, 10791, 10791 * 417},
        StartCase{"cbr_below_zero_is_zero", exampleCbr, -7, 0, 0},
        StartCase{"cbr_lowest_is_zero", exampleCbr, std::numeric_limits<std::int32_t>::min(), 0, 0},
        StartCase{"cbr_above_hundred_is_hundred", exampleCbr, 250, 10791, 10791 * 417},
        StartCase{"cbr_highest_is_hundred", exampleCbr, std::numeric_limits<std::int32_t>::max(), 10791, 10791 * 417},
        StartCase{"zero_is_audio_start", layoutOf(20'000, 417, 4'500'000, 10791), 0, 0, 20'000},
        StartCase{"cbr_two_to_the_40", layoutOf(0, 417, std::uint64_t{1} << 40, 0), 37, 975'585'856, 406'819'301'952},
        StartCase{"cbr_longest_file", layoutOf(0, 1441, u64Max, 0), 99, 12'673'335'623'159'233,
                  18'262'276'632'972'454'753u},
        StartCase{"toc_zero", withToc, 0, 0, 0},
        StartCase{"toc_thirty", withToc, 30, 900, 296'875},
        StartCase{"toc_hundred_is_the_end", withToc, 100, 3000, 1'000'000},
        StartCase{"toc_longest_file", layoutOf(0, 417, u64Max, 100, true), 99, 99, 18'230'571'291'595'767'807u},
        StartCase{"toc_huge_count", layoutOf(0, 417, u64Max, std::uint64_t{1} << 60, true), 77,
                  887'749'558'547'272'171, u64Max / 256 * 197 + u64Max % 256 * 197 / 256},
        StartCase{"toc_no_frames", layoutOf(0, 417, 1'000'000, 0, true), 50, 0, 500'000},
        StartCase{"offset_inside_tag_is_audio_start", behindCover, 50, 658, 500'053},
        StartCase{"toc_offset_inside_tag_is_audio_start", behindCoverToc, 10, 11, 500'053},
        StartCase{"behind_tag_end_stays", behindCover, 100, 1316, 1316 * 417}),
    [](const auto& info) { return std::string(info.param.name); });

// For audio of 100 frames or more the first report after a start at s is s or s - 1,
// and 99 for s = 100.
struct NamedLayout {
    const char* name;
    mp3::AudioLayout audio;
};

class FirstReport : public testing::TestWithParam<NamedLayout> {};

TEST_P(FirstReport, IsTheStartOrOneLess)
{
    const mp3::AudioLayout& audio = GetParam().audio;
    for (std::int32_t s = 1; s <= 100; ++s) {
        // Turns the start frame back into the percentage first reported after a start at s.
        const std::int32_t report = mp3::reportValue(mp3::startPoint(audio, s).frameIndex, audio.frameCount);
        // s = 100 can only report 99, since reports are capped at 99.
        const std::int32_t expected = std::min(s, 99);
        EXPECT_TRUE(report == expected || report == s - 1) << "s " << s << " report " << report;
    }
}

// Layouts right at the 100-frame limit are included, with the frame count coming from the byte
// length or from the table, as well as a 2^50-byte file.
INSTANTIATE_TEST_SUITE_P(
    Positions, FirstReport,
    testing::Values(NamedLayout{"example_cbr", exampleCbr}, NamedLayout{"toc", withToc},
                    NamedLayout{"cbr_just_under_101_frames", layoutOf(0, 417, 100 * 417 + 416, 100)},
                    NamedLayout{"cbr_100_frames", layoutOf(0, 417, 100 * 417, 100)},
                    NamedLayout{"toc_100_frames", layoutOf(0, 417, 100, 100, true)},
                    NamedLayout{"cbr_huge", layoutOf(0, 144, std::uint64_t{1} << 50, (std::uint64_t{1} << 50) / 144)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstReportReal, EveryStartOnRealFiles)
{
    for (const char* name : {"cbr_128k.mp3", "cbr_no_xing.mp3", "vbr.mp3", "id3v1.mp3"}) {
        const auto audio = locateInWhole(readFixture(name));
        ASSERT_TRUE(audio) << name;
        // The s or s - 1 rule only holds for 100 frames or more, so every fixture here must reach
        // that.
        ASSERT_GE(audio->frameCount, 100u) << name;
        for (std::int32_t s = 1; s <= 100; ++s) {
            const auto p = mp3::startPoint(*audio, s);
            const std::int32_t report = mp3::reportValue(p.frameIndex, audio->frameCount);
            EXPECT_TRUE(report == std::min(s, 99) || report == s - 1) << name << " s " << s;
            // Start offsets never go beyond the end of the audio, even for s = 100 on VBR files.
            EXPECT_LE(p.byteOffset, audio->audioLength) << name << " s " << s;
        }
    }
}

TEST(ExampleCbr, HalfwayFirstReportsFortyNine)
{
    // Frame 5395 of 10791 is 5395 * 100 / 10791 = 49.995%, which is cut to 49, not rounded to 50.
    EXPECT_EQ(mp3::reportValue(mp3::startPoint(exampleCbr, 50).frameIndex, exampleCbr.frameCount), 49);
    EXPECT_EQ(mp3::reportValue(mp3::startPoint(exampleCbr, 100).frameIndex, exampleCbr.frameCount), 99);
}

TEST(Id3v1, PositionsArePercentagesOfTheShorterLength)
{
    const auto plain = locateInWhole(readFixture("cbr_no_xing.mp3"));
    Bytes tagged = readFixture("cbr_no_xing.mp3");
    append(tagged, Bytes{'T', 'A', 'G'});
    // 0xFF bytes could look like frame syncs, so they show the trailer is cut off before any frame
    // is counted.
    tagged.resize(tagged.size() + 125, 0xFF); // tag bytes full of would-be syncs
    const auto shortened = locateInWhole(tagged);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(shortened);
    // The trailer is left out of the end offset, so the lengths and every start offset match the
    // untagged file.
    EXPECT_EQ(shortened->audioLength, plain->audioLength);
    EXPECT_EQ(shortened->frameCount, plain->frameCount);
    for (const std::int32_t s : {1, 33, 50, 99, 100})
        EXPECT_EQ(mp3::startPoint(*shortened, s).byteOffset, mp3::startPoint(*plain, s).byteOffset) << s;
}

// ---------------------------------------------------------------------------------------
// Reports

struct ReportCase {
    std::uint64_t frameIndex;
    std::uint64_t frameCount;
    std::int32_t value;
};

class ReportValue : public testing::TestWithParam<ReportCase> {};

// 100 * frameIndex / frameCount, cut down to an integer and capped at 99; a frame count of 0
// always gives 0.
TEST_P(ReportValue, TruncatedPercentClampedTo99)
{
    EXPECT_EQ(mp3::reportValue(GetParam().frameIndex, GetParam().frameCount), GetParam().value);
}

// 2 of 3 is 66.7%, cut to 66. Values at or past the count are capped at 99, and the cases with
// u64Max need the percentage worked out without 64-bit overflow.
INSTANTIATE_TEST_SUITE_P(Reports, ReportValue,
                         testing::Values(ReportCase{0, 0, 0}, ReportCase{7, 0, 0}, ReportCase{u64Max, 0, 0},
                                         ReportCase{0, 10791, 0}, ReportCase{5395, 10791, 49},
                                         ReportCase{2, 3, 66},  // 66.7: truncated, not rounded
                                         ReportCase{1, 8, 12}, ReportCase{50, 100, 50}, ReportCase{99, 100, 99},
                                         ReportCase{100, 100, 99}, ReportCase{10791, 10791, 99},
                                         ReportCase{20000, 10791, 99}, ReportCase{u64Max, 1, 99},
                                         ReportCase{u64Max, u64Max, 99}, ReportCase{1, u64Max, 0}));

TEST(ReportValueSequence, HundredFramesOrMoreReportEveryPercentInOrder)
{
    // 101, 117 and 199 frames give percentages that are not whole multiples, to test that none is
    // skipped.
    for (const std::uint64_t n : {100u, 101u, 117u, 199u, 10791u}) {
        std::vector<std::int32_t> reported;
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::int32_t value = mp3::reportValue(k, n);
            // Keeps one entry per run of equal values, so a skipped or repeated percentage changes
            // the list.
            if (reported.empty() || reported.back() != value)
                reported.push_back(value);
        }
        // Every percentage from 0 to 99 appears once and in order, with no jumps and no going
        // back.
        ASSERT_EQ(reported.size(), 100u) << n;
        for (std::int32_t i = 0; i < 100; ++i)
            EXPECT_EQ(reported[i], i) << n;
    }
}

// ---------------------------------------------------------------------------------------
// Resynchronising after a seek

const mp3::FrameHeader like128k = *mp3::parseFrameHeader(header128k);

TEST(FindFrame, SkipsAFalseSyncInsideFrameData)
{
    Bytes bytes = frames(header128k, 3);
    // A copy of the header at 100 points to a next frame at 517, which lies inside the zero body
    // of frame two, so it is not taken.
    std::copy(header128k.begin(), header128k.end(), bytes.begin() + 100); // its "next frame" is zeros
    // A 48 kHz header at 33 chains to the true header at 33 + 384 = 417, but its rate does not
    // match like128k, so it is not taken.
    std::copy(header128k48kHz.begin(), header128k48kHz.end(), bytes.begin() + 417 - 384); // wrong rate
    EXPECT_EQ(mp3::findFrame(bytes, 1, like128k), 417u);
    // A search starting on a true header returns that same offset.
    EXPECT_EQ(mp3::findFrame(bytes, 0, like128k), 0u);
}

TEST(FindFrame, LastFrameOfTheBytesIsTakenOnItsOwnHeader)
{
    Bytes bytes = frames(header128k, 2);
    // The frame at 417 ends exactly at byte 834 with no header after it, and is taken on its own
    // header.
    EXPECT_EQ(mp3::findFrame(bytes, 1, like128k), 417u);
    bytes.resize(bytes.size() + 3, 0);
    // Three trailing zero bytes leave no room for a four-byte header, so the last frame is still
    // taken.
    EXPECT_EQ(mp3::findFrame(bytes, 1, like128k), 417u);
}

TEST(FindFrame, FrameRunningPastTheBytesIsNotTaken)
{
    Bytes bytes = frames(header128k, 2);
    // 833 bytes: the frame at 417 needs one more byte than there is.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(mp3::findFrame(bytes, 1, like128k));
}

TEST(FindFrame, FrameFollowedByNonHeaderIsNotTaken)
{
    Bytes bytes = frames(header128k, 2);
    // Four zero bytes leave room for a next header that is not one, so the frame before them is
    // refused.
    bytes.resize(bytes.size() + 4, 0);
    EXPECT_FALSE(mp3::findFrame(bytes, 1, like128k));
}

TEST(FindFrame, StartAtOrPastTheEndFindsNothing)
{
    const Bytes bytes = frames(header128k, 2);
    EXPECT_FALSE(mp3::findFrame(bytes, bytes.size(), like128k));
    // Offsets at or past the end, and an empty span, give no frame and no out-of-range read.
    EXPECT_FALSE(mp3::findFrame(bytes, bytes.size() + 1000, like128k));
    EXPECT_FALSE(mp3::findFrame({}, 0, like128k));
}

// From every offset of a real file's audio, the frame found is the next true frame: no false
// sync inside the compressed data is taken.
class FindFrameReal : public testing::TestWithParam<const char*> {};

TEST_P(FindFrameReal, FindsTheNextTrueFrameFromEveryOffset)
{
    const Bytes file = readFixture(GetParam());
    const auto audio = locateInWhole(file);
    ASSERT_TRUE(audio);
    const std::span bytes = std::span(file).first(audio->audioLength);
    std::vector<std::size_t> starts;
    // Walks the true frames from audioStart by their full lengths; the walk must land exactly on
    // the end offset.
    for (std::size_t pos = audio->audioStart; pos < bytes.size();) {
        starts.push_back(pos);
        const auto header = mp3::parseFrameHeader(bytes.subspan(pos));
        ASSERT_TRUE(header) << "at " << pos;
        pos += header->frameBytes;
        ASSERT_LE(pos, bytes.size());
    }
    auto next = starts.begin();
    for (std::size_t from = audio->audioStart; from < bytes.size(); ++from) {
        // Start offsets rise strictly and frames are longer than one byte, so one step keeps next
        // on the first start at or after from.
        if (next != starts.end() && *next < from)
            ++next;
        const auto found = mp3::findFrame(bytes, from, audio->firstFrame);
        // From inside a frame the answer is the next true frame; past the last start, none.
        ASSERT_EQ(found, next == starts.end() ? std::nullopt : std::optional<std::size_t>(*next)) << "from " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FindFrameReal,
                         testing::Values("cbr_128k.mp3", "vbr.mp3", "mono_22k_mpeg2.mp3", "mpeg25_8k.mp3", "id3v1.mp3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// ---------------------------------------------------------------------------------------
// Any bytes at all

// Damaged copies of a real file's start: every result stays inside the bytes it was given.
TEST(AnyBytes, DamagedStartsGiveBoundedResults)
{
    const Bytes original = readFixture("id3v23.mp3");
    std::uint32_t seed = 12345;
    // A fixed seed makes every run damage the same bytes; the upper bits of the state are used.
    const auto random = [&seed] {
        seed = seed * 1'103'515'245u + 12'345u;
        return seed >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        // Each round takes a copy of the first 2000 to 3999 bytes and overwrites one to eight
        // random bytes.
        Bytes bytes(original.begin(), original.begin() + 2000 + random() % 2000);
        for (int flips = 1 + random() % 8; flips > 0; --flips)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        const auto audio = locateInWhole(bytes);
        if (!audio)
            continue;
        ASSERT_LT(audio->audioStart, bytes.size());
        ASSERT_GT(audio->frameLength, 0u);
        for (const std::int32_t s : {0, 1, 50, 99, 100}) {
            const auto p = mp3::startPoint(*audio, s);
            ASSERT_GE(p.byteOffset, audio->audioStart);
            // Start offsets must lie between audioStart and the end offset; max() keeps the bound
            // valid if the end lies before the start.
            ASSERT_LE(p.byteOffset, std::max(audio->audioStart, audio->audioLength));
        }
        const auto found = mp3::findFrame(bytes, random() % bytes.size(), audio->firstFrame);
        if (found) {
            ASSERT_LT(*found, bytes.size());
        }
    }
}

TEST(AnyBytes, EveryPrefixOfARealFile)
{
    const Bytes file = readFixture("mono_22k_mpeg2.mp3");
    // The first frame starts at offset 0 in this fixture, so its length is where the second frame
    // begins.
    const std::size_t second = mp3::parseFrameHeader(file)->frameBytes;
    const std::size_t third = second + mp3::parseFrameHeader(std::span(file).subspan(second))->frameBytes;
    for (std::size_t length = 0; length <= 1000; ++length) {
        const std::span prefix = std::span(file).first(length);
        const auto audio = mp3::locateAudio(prefix, length, false);
        // A layout appears exactly when the prefix holds all four bytes of the third header; the
        // stated size is the prefix length, so nothing past it may be read.
        EXPECT_EQ(audio.has_value(), length >= third + 4) << length;
        if (audio) {
            EXPECT_EQ(audio->audioStart, 0u);
        }
    }
}

} // namespace
