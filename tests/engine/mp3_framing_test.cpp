// SPDX-License-Identifier: MIT
#include "engine/mp3_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// The largest 64-bit value, used in the report cases as a frame index and as a frame count. With
// it, any product such as index times 100 would overflow, so those cases pin down results that a
// wrapping computation would get wrong.
constexpr std::uint64_t u64Max = std::numeric_limits<std::uint64_t>::max();

// MPEG 1 layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes, 418 padded.
constexpr Header header128k{0xFF, 0xFB, 0x90, 0x64};
// Differs from header128k only in the padding bit (0x02 in the third byte). That bit adds one byte
// to a layer III frame, so this frame is 418 bytes long.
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
    // The header must parse, because its frameBytes sizes the frame; the optional is dereferenced
    // without a check.
    const auto parsed = mp3::parseFrameHeader(header);
    Bytes bytes(parsed->frameBytes, 0);
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

// Lays out `count` frames back to back, so frame i starts at i times the frame's length. A count
// of 0 gives no bytes.
Bytes frames(const Header& header, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        append(bytes, frame(header));
    return bytes;
}

// An ID3v2 tag of `bodyBytes` bytes filled with `fill` (plus the footer when flags ask for it).
Bytes id3v2Tag(std::uint8_t majorVersion, std::uint32_t bodyBytes, std::uint8_t flags = 0, const Bytes& fill = {})
{
    // The size is stored syncsafe: four bytes of 7 bits each, with the top bit always clear,
    // giving at most 28 bits. For example, 16384 is 1 << 14, which gives the size bytes 0, 1, 0,
    // 0.
    Bytes tag{'I', 'D', '3', majorVersion, 0, flags,
              static_cast<std::uint8_t>(bodyBytes >> 21 & 0x7F), static_cast<std::uint8_t>(bodyBytes >> 14 & 0x7F),
              static_cast<std::uint8_t>(bodyBytes >> 7 & 0x7F), static_cast<std::uint8_t>(bodyBytes & 0x7F)};
    Bytes body(bodyBytes, 0);
    // The body is zeros overlaid with `fill`; fill longer than the body is cut to bodyBytes.
    // Callers use this to hide frames inside a tag's body.
    std::copy_n(fill.begin(), std::min<std::size_t>(fill.size(), bodyBytes), body.begin());
    append(tag, body);
    // Only version 4 has a footer, and only when flag 0x10 is set. Version 2 and 3 tags ignore the
    // flag here, just as the length reader does in the v23_footer_bit_means_nothing case.
    if (majorVersion == 4 && (flags & 0x10)) {
        append(tag, {'3', 'D', 'I', 4, 0, flags});
        // Repeats the header's four size bytes in the footer. The Bytes temporary copies them out
        // of `tag` before append inserts into that same vector, so the insertion never reads
        // through iterators it has invalidated.
        append(tag, Bytes(tag.begin() + 6, tag.begin() + 10));
    }
    return tag;
}

// The trailing tags of a whole file, read from its last bytes as the position map reads them.
mp3::TrailingTags trailingTagsOfWhole(const Bytes& file)
{
    // Passes at most the last trailingTagReach bytes together with the whole file's size, so tag
    // positions can be worked out from the file's end. A file shorter than the reach is passed
    // whole.
    return mp3::trailingTagsOf(std::span(file).last(std::min(file.size(), mp3::trailingTagReach)), file.size());
}

// The start-up search over a whole file: past its leading tag, up to its trailing tags.
std::optional<mp3::AudioLayout> locateInWhole(const Bytes& file)
{
    const std::uint64_t tag = mp3::id3v2TagLength(file);
    // Clamps the tag's claimed length to the file. A tag that claims more bytes than the file
    // holds leaves an empty span to search, rather than one that starts past the end.
    const std::span afterTag = std::span(file).subspan(std::min<std::size_t>(tag, file.size()));
    // The audio may run only up to the first trailing tag. The second argument places the searched
    // bytes within the file.
    return mp3::locateAudio(afterTag, tag, file.size() - trailingTagsOfWhole(file).bytes);
}

// Parameterised cases print as their names.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// googletest finds PrintTo by argument-dependent lookup when it prints a failing parameter. The
// requires clause limits this to case structs with a name, so ReportCase, which has none, keeps
// the default printing.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

Bytes readFixture(const std::string& name)
{
    // The fixtures folder comes from an environment variable, or from the current directory when
    // that variable is unset.
    const char* folder = std::getenv("QUORVEL_FIXTURES");
    std::ifstream in(std::string(folder ? folder : ".") + "/" + name, std::ios::binary);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A missing file therefore reads as no bytes, and the caller's checks fail on that.
    EXPECT_TRUE(in.is_open()) << name;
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
    // The case has no padding field. Padding is expected exactly when the padded and unpadded
    // lengths differ, as with 418 against 417.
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
    Bytes bytes;
};

class FrameHeaderReject : public testing::TestWithParam<RejectedHeader> {};

TEST_P(FrameHeaderReject, IsNotAHeader)
{
    // An empty optional for each case, including input too short to hold the four header bytes.
    EXPECT_FALSE(mp3::parseFrameHeader(GetParam().bytes));
}

// Each case spoils one field. no_sync clears the top bit of the second byte. reserved_version and
// reserved_layer use the reserved codes of those fields. free_format has bit-rate index 0, whose
// frame length the header cannot give. bad_bit_rate has index 15. reserved_sample_rate has rate
// index 3.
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

// `count` free-format frames of `length` bytes (one more where padded), headers of bit-rate
// index 0, zeros between.
Bytes freeFormatFrames(int count, std::size_t length, bool padEveryOther = false)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        // With padEveryOther, the odd-numbered frames are padded and one byte longer, so the
        // spacing between headers alternates between `length` and `length` + 1.
        const bool padded = padEveryOther && i % 2;
        Bytes frame(length + (padded ? 1 : 0), 0);
        // A third byte of 0x00 means bit-rate index 0 (free format) at 44.1 kHz; 0x02 sets the
        // padding bit as well.
        const Bytes header{0xFF, 0xFB, static_cast<std::uint8_t>(padded ? 0x02 : 0x00), 0x64};
        std::copy(header.begin(), header.end(), frame.begin());
        append(bytes, frame);
    }
    return bytes;
}

struct FreeFormatCase {
    const char* name;
    Bytes bytes;
    bool freeFormat;
};

class FreeFormat : public testing::TestWithParam<FreeFormatCase> {};

TEST_P(FreeFormat, IsThreeFramesAsFarApartAsTheirPaddingAllows)
{
    EXPECT_EQ(mp3::holdsFreeFormatStream(GetParam().bytes), GetParam().freeFormat);
}

Bytes behind(std::size_t junk, const Bytes& bytes)
{
    // The junk is spaces (0x20), which can never begin a frame sync, so the first header lies
    // exactly at offset `junk`.
    Bytes all(junk, 0x20);
    append(all, bytes);
    return all;
}

// Together the cases bound what is accepted. Frames of 2880 bytes are taken and frames of 3000 are
// not. A stream after 5000 bytes of junk is found, and one after 70000 bytes is not. Three frames
// make a stream and two do not.
INSTANTIATE_TEST_SUITE_P(
    Streams, FreeFormat,
    testing::Values(FreeFormatCase{"three_frames", freeFormatFrames(3, 1306), true},
                    FreeFormatCase{"padded_frames", freeFormatFrames(5, 1306, true), true},
                    FreeFormatCase{"behind_junk", behind(5000, freeFormatFrames(3, 700)), true},
                    FreeFormatCase{"longest_frames", freeFormatFrames(3, 2880), true},
                    FreeFormatCase{"two_frames", freeFormatFrames(2, 1306), false},
                    FreeFormatCase{"frames_too_long", freeFormatFrames(3, 3000), false},
                    FreeFormatCase{"beyond_the_reach", behind(70'000, freeFormatFrames(3, 700)), false},
                    // Three listed bit rates are no free-format stream.
                    FreeFormatCase{"listed_bit_rate", frames(header128k, 3), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsistentHeaders, SameStreamDespiteRateChannelsAndPadding)
{
    // Headers belong to the same stream when version, layer and sample rate agree. These cases
    // show that bit rate, padding and channel mode may differ.
    const auto a = *mp3::parseFrameHeader(header128k);
    EXPECT_TRUE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(header128kPadded)));
    EXPECT_TRUE(mp3::consistentHeaders(a, *mp3::parseFrameHeader(header32k)));
    // Third byte 0xE0 is 320 kbit/s at 44.1 kHz, and fourth byte 0xC4 selects mono.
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
    std::uint64_t length;
};

class Id3v2Length : public testing::TestWithParam<TagCase> {};

TEST_P(Id3v2Length, CountsHeaderBodyAndFooter)
{
    // The length counts the 10-byte header, the syncsafe body size and, for version 4 with flag
    // 0x10, a 10-byte footer. It is 0 for anything that is not such a tag.
    EXPECT_EQ(mp3::id3v2TagLength(GetParam().start), GetParam().length);
}

// v22 has the size bytes 0, 0, 2, 1, giving 2 × 128 + 1 = 257. v23_largest has all four bytes at
// 0x7F, giving 28 set bits, 0x0FFFFFFF. Only major versions 2 to 4 count, and a revision of 0xFF
// or a size byte with its top bit set gives 0.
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
    const char* audioFrom;   // the file whose audio this one carries unchanged
    std::uint64_t trailer;   // bytes after the audio (an ID3v1 tag)
    double seconds;          // length of the encoded sound
    int mpegVersion;
    int sampleRate;
    int channels;
};

class RealFileLayout : public testing::TestWithParam<RealFile> {};

TEST_P(RealFileLayout, FindsFirstFrameAndTrailingTags)
{
    const RealFile& f = GetParam();
    const Bytes file = readFixture(f.name);
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);

    // Whatever precedes the audio (a tag, junk) is what the file adds to the plain encoding.
    EXPECT_EQ(layout->audioStart, file.size() - readFixture(f.audioFrom).size() - f.trailer);
    EXPECT_EQ(layout->firstFrame.mpegVersion, f.mpegVersion);
    EXPECT_EQ(layout->firstFrame.layer, 3);
    EXPECT_EQ(layout->firstFrame.sampleRate, f.sampleRate);
    EXPECT_EQ(layout->firstFrame.channels, f.channels);
    // Only id3v1.mp3 has a trailer: the 128-byte ID3v1 tag.
    EXPECT_EQ(trailingTagsOfWhole(file).bytes, f.trailer);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealFileLayout,
    testing::Values(RealFile{"cbr_128k.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2},
                    RealFile{"cbr_no_xing.mp3", "cbr_no_xing.mp3", 0, 3, 1, 44100, 2},
                    RealFile{"vbr.mp3", "vbr.mp3", 0, 3, 1, 44100, 2},
                    RealFile{"mono_22k_mpeg2.mp3", "mono_22k_mpeg2.mp3", 0, 3, 2, 22050, 1},
                    RealFile{"mpeg25_8k.mp3", "mpeg25_8k.mp3", 0, 3, 25, 8000, 1},
                    RealFile{"id3v23.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2},
                    RealFile{"id3v24_cover.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2},
                    RealFile{"id3v1.mp3", "cbr_128k.mp3", 128, 3, 1, 44100, 2},
                    RealFile{"short.mp3", "short.mp3", 0, 0.5, 1, 44100, 2},
                    RealFile{"junk_prefix.mp3", "cbr_128k.mp3", 0, 3, 1, 44100, 2}),
    [](const auto& info) {
        // googletest accepts only letters, digits and underscores in parameter names, so the name
        // is cut at the first dot.
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

TEST(RealFileLayoutCover, FindsAudioBehindHalfAMegabytePictureReadingOnlyTheReachAfterIt)
{
    const Bytes file = readFixture("id3v24_cover.mp3");
    const std::uint64_t tag = mp3::id3v2TagLength(file);
    ASSERT_GT(tag, 500'000u);
    // Only the searchReach bytes after the half-megabyte tag are passed. The search must find the
    // audio without reading the picture. This assumes the file holds at least that many bytes past
    // the tag.
    const std::span reach = std::span(file).subspan(tag, mp3::searchReach);
    // The whole file's size is the audio end, since this fixture has no trailing tag (its table
    // entry has a trailer of 0).
    const auto layout = mp3::locateAudio(reach, tag, file.size());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->audioStart, tag);
}

class NotAudio : public testing::TestWithParam<const char*> {};

TEST_P(NotAudio, HoldsNoPlayableAudio)
{
    // Each fixture must yield no layout: no run of consistent frames within reach.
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
    // The cut is at the end of the file, so the audio still starts at byte 0.
    EXPECT_EQ(layout->audioStart, 0u);
    // The last frame begins less than 300 bytes before the cut and runs past it.
    EXPECT_FALSE(mp3::findFrame(file, file.size() - 300, layout->firstFrame));
}

// ---------------------------------------------------------------------------------------
// The start-up search on made-up byte streams

TEST(LocateAudio, RunMayStartAnywhereWithinReach)
{
    // A run is three headers, so with 417-byte frames the third header ends 834 + 4 = 838 bytes
    // after the run's start. The largest junk places that end exactly at the reach.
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
    // One byte less junk than the largest accepted amount would be off by one the other way. Here
    // the third header ends at searchReach + 1, one byte beyond the reach, so the run is not
    // found.
    Bytes file(mp3::searchReach - 2 * 417 - 3, 0);
    append(file, frames(header128k, 10));
    EXPECT_FALSE(locateInWhole(file));
}

TEST(LocateAudio, ReachCountsFromTheTagsEnd)
{
    Bytes file = id3v2Tag(3, 100'000);
    append(file, Bytes(mp3::searchReach - 2 * 417 - 4, 0));
    append(file, frames(header128k, 10));
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    // The tag is 10 + 100000 = 100010 bytes long, and the reach is counted from there, so the
    // run's third header again ends exactly at the reach.
    EXPECT_EQ(layout->audioStart, 100'010 + mp3::searchReach - 2 * 417 - 4);
}

TEST(LocateAudio, FramesInsideTheTagAreNotTaken)
{
    for (const std::uint8_t version : {2, 3, 4}) {
        // The tag hides ten 48 kHz frames that would make a run on their own. With version 4 the
        // tag also gets a footer, which the start of the search must skip as well.
        Bytes file = id3v2Tag(version, 5000, version == 4 ? 0x10 : 0, frames(header128k48kHz, 10));
        const std::size_t tagEnd = file.size();
        append(file, frames(header128k, 5));
        const auto layout = locateInWhole(file);
        ASSERT_TRUE(layout) << int{version};
        EXPECT_EQ(layout->audioStart, tagEnd) << int{version};
        // The 44.1 kHz rate shows that the frames found are the ones after the tag, not the ones
        // inside it.
        EXPECT_EQ(layout->firstFrame.sampleRate, 44100);
    }
}

TEST(LocateAudio, TagRunningPastTheFileEndLeavesNoAudio)
{
    Bytes file = id3v2Tag(3, 100'000);
    // The tag claims 100010 bytes but the file is cut to 600 before the frames. The frames then
    // lie inside the claimed tag, and clamping leaves nothing after it to search.
    file.resize(600);
    append(file, frames(header128k, 10));
    EXPECT_FALSE(locateInWhole(file));
}

TEST(LocateAudio, TwoFramesFollowedByJunkAreNotARun)
{
    Bytes file = frames(header128k, 2);
    append(file, Bytes(100, 0));
    const std::size_t runStart = file.size();
    append(file, frames(header128k, 3));
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    // The two frames end at 834, and the 100 zero bytes cannot hold a sync, so the run begins at
    // 934.
    EXPECT_EQ(layout->audioStart, runStart);
}

// Declared here because the ShortAudio cases use it before its definition under the trailing tags.
Bytes id3v1Tag();

struct ShortAudioCase {
    const char* name;
    int frameCount;
    Bytes after; // what follows the frames
    bool audio;
};

class ShortAudio : public testing::TestWithParam<ShortAudioCase> {};

// One or two whole frames are audio when the audio ends after them, or a tag that may follow
// audio does; followed by anything else they are junk.
TEST_P(ShortAudio, OneOrTwoWholeFramesAreAudioWhereTheAudioEnds)
{
    // The seven zero bytes make the frames start at offset 7, so the test also checks that they
    // are found where they lie.
    Bytes file(7, 0); // junk first: the frames are found where they are
    append(file, frames(header128k, GetParam().frameCount));
    append(file, GetParam().after);
    const auto layout = locateInWhole(file);
    EXPECT_EQ(layout.has_value(), GetParam().audio);
    if (layout) {
        EXPECT_EQ(layout->audioStart, 7u);
    }
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Fewer than four bytes after the frames cannot hold a header, so the frames still end the audio.
// Four zero bytes could hold one but do not, so they are junk. The beginning of an APEv2, Lyrics3
// or ID3 tag is enough to end the audio.
INSTANTIATE_TEST_SUITE_P(
    Frames, ShortAudio,
    testing::Values(ShortAudioCase{"one_frame", 1, {}, true}, ShortAudioCase{"two_frames", 2, {}, true},
                    ShortAudioCase{"three_bytes_after", 2, Bytes(3, 0), true},
                    ShortAudioCase{"four_bytes_after", 2, Bytes(4, 0), false},
                    ShortAudioCase{"id3v1_after", 1, id3v1Tag(), true},
                    ShortAudioCase{"id3v2_after", 2, id3v2Tag(3, 300), true},
                    ShortAudioCase{"apev2_header_after", 1, bytesOf("APETAGEX, then its items"), true},
                    ShortAudioCase{"lyrics3_after", 2, bytesOf("LYRICSBEGININDHello LYRICSEND"), true},
                    ShortAudioCase{"text_after", 2, bytesOf("Thanks for listening"), false},
                    ShortAudioCase{"header_of_another_stream_after", 2, Bytes(header128k48kHz.begin(), header128k48kHz.end()), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocateAudio, InconsistentHeadersAreNotARun)
{
    Bytes file = frame(header128k);
    // The second header parses but has a different sample rate, so neither of the first two frames
    // starts a run, and the run begins at 417 + 384 = 801.
    append(file, frame(header128k48kHz));
    const std::size_t runStart = file.size();
    append(file, frames(header128k, 3));
    const auto layout = locateInWhole(file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->audioStart, runStart);
}

TEST(LocateAudio, HeadersInsideTheId3v1TagDoNotCount)
{
    Bytes file = frames(header128k, 2);
    // After 834 bytes of frames come four junk bytes, so the third header opens at 838. The file
    // then has 838 + 128 = 966 bytes, and the header starts exactly the last 128.
    append(file, Bytes(4, 0x55)); // junk: the two frames alone are no run
    append(file, Bytes(header128k.begin(), header128k.end()));
    file.resize(file.size() + 124, 0); // a header opens the file's last 128 bytes
    // The audio end is passed as the file size minus 128, which leaves out the header at the start
    // of the last 128 bytes, so the two frames have no third.
    EXPECT_FALSE(mp3::locateAudio(file, 0, file.size() - 128));
}

// ---------------------------------------------------------------------------------------
// Tags after the audio

Bytes id3v1Tag()
{
    // Every byte after "TAG" is 0xFF, so a reader that scanned the tag's content for frames would
    // find syncs all through it.
    Bytes tag(128, 0xFF); // full of would-be frame syncs
    std::copy_n("TAG", 3, tag.begin());
    return tag;
}

// An APEv2 tag of `itemBytes` bytes of items, with its footer and, when asked, its header.
Bytes apeTag(std::uint32_t itemBytes, bool withHeader)
{
    const auto block = [&](bool isHeader) {
        // "APETAGEX", then version 2000 (0x07D0) as a little-endian 32-bit number. Size, item
        // count and flags follow, each as four little-endian bytes.
        Bytes bytes{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0};
        // The size counts items and footer but not the header. So apeTag(100, true) is 32 + 100 +
        // 32 = 164 bytes, while its size field says 132.
        const std::uint32_t size = itemBytes + 32;
        // Bit 31 marks a tag that has a header, and bit 29 marks the block that is the header.
        const std::uint32_t flags = (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
        for (const std::uint32_t field : {size, 1u, flags})
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
        // The eight bytes after the flags stay zero, which completes the 32-byte block.
        bytes.resize(32, 0);
        return bytes;
    };
    Bytes tag = withHeader ? block(true) : Bytes{};
    append(tag, Bytes(itemBytes, 0xFF));
    append(tag, block(false));
    return tag;
}

Bytes lyrics3Tag(std::size_t fieldBytes)
{
    const std::string_view begin = "LYRICSBEGIN";
    Bytes tag(begin.size() + fieldBytes, 0xFF);
    std::copy(begin.begin(), begin.end(), tag.begin());
    char size[7];
    // Six decimal digits of the length of everything before them, for example 11 + 20 = 31 gives
    // "000031". The buffer of 7 has room for the terminating NUL, which is not copied.
    std::snprintf(size, sizeof size, "%06zu", tag.size());
    append(tag, Bytes(size, size + 6));
    // The tag ends in "LYRICS200", so the last nine bytes identify it. lyrics3Tag(20) is 31 + 6 +
    // 9 = 46 bytes.
    append(tag, Bytes{'L', 'Y', 'R', 'I', 'C', 'S', '2', '0', '0'});
    return tag;
}

struct TrailingCase {
    const char* name;
    std::vector<Bytes> tags; // in file order, after the audio
    bool id3v1;
};

class TrailingTags : public testing::TestWithParam<TrailingCase> {};

// Every tag after the audio is counted, so the audio ends exactly where the frames end.
TEST_P(TrailingTags, CountsEveryTagAfterTheAudio)
{
    Bytes file = frames(header128k, 5);
    const std::size_t audioEnd = file.size();
    for (const Bytes& tag : GetParam().tags)
        append(file, tag);
    const mp3::TrailingTags tags = trailingTagsOfWhole(file);
    EXPECT_EQ(tags.id3v1, GetParam().id3v1);
    // All tags after the frames must be counted, so the trailing bytes equal the total length of
    // the appended tags.
    EXPECT_EQ(tags.bytes, file.size() - audioEnd);
    // The tags after the audio must not move its start, although the ID3v1 tag is full of would-be
    // syncs.
    EXPECT_EQ(locateInWhole(file)->audioStart, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, TrailingTags,
    testing::Values(TrailingCase{"none", {}, false}, TrailingCase{"id3v1", {id3v1Tag()}, true},
                    TrailingCase{"ape_with_header", {apeTag(300, true)}, false},
                    TrailingCase{"ape_without_header", {apeTag(50, false)}, false},
                    TrailingCase{"ape_then_id3v1", {apeTag(5000, true), id3v1Tag()}, true},
                    TrailingCase{"lyrics3_then_id3v1", {lyrics3Tag(200), id3v1Tag()}, true},
                    TrailingCase{"id3v2_with_footer_then_id3v1", {id3v2Tag(4, 300, 0x10), id3v1Tag()}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags one after another are found from the last: an ID3v2 tag by its footer, a Lyrics3 tag
// where another tag follows it.
TEST(TagEndingAt, FindsTheTagThatEndsThere)
{
    const Bytes footed = id3v2Tag(4, 40, 0x10);
    // The footer lets a version 4 tag be found from its end. Asked to end one byte earlier,
    // nothing ends there, which gives 0.
    EXPECT_EQ(mp3::tagEndingAt(footed, footed.size(), false), footed.size());
    EXPECT_EQ(mp3::tagEndingAt(footed, footed.size() - 1, false), 0u);
    const Bytes unfooted = id3v2Tag(3, 40);
    // Without a footer, a version 3 tag gives no sign of itself at its end.
    EXPECT_EQ(mp3::tagEndingAt(unfooted, unfooted.size(), false), 0u);
    const Bytes lyrics = lyrics3Tag(20);
    // With the last argument true, as where another tag follows, the Lyrics3 tag is found by its
    // size digits; with false it is not.
    EXPECT_EQ(mp3::tagEndingAt(lyrics, lyrics.size(), true), lyrics.size());
    EXPECT_EQ(mp3::tagEndingAt(lyrics, lyrics.size(), false), 0u);
    const Bytes ape = apeTag(100, true);
    EXPECT_EQ(mp3::tagEndingAt(ape, ape.size(), false), ape.size());
}

struct TagAtCase {
    const char* name;
    Bytes bytes;
    std::uint64_t length;
};

class TagLengthAt : public testing::TestWithParam<TagAtCase> {};

// A tag's own length, read from its start, where it has one there.
TEST_P(TagLengthAt, IsWhatTheTagDeclares)
{
    // The length comes from the tag's first bytes alone. 0 means that no length can be read there.
    EXPECT_EQ(mp3::tagLengthAt(GetParam().bytes), GetParam().length);
}

// id3v2 is 10 + 40 = 50 bytes, and adding a footer makes 60. ape_with_header is 164 (see apeTag).
// A frame, or no bytes at all, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Tags, TagLengthAt,
    testing::Values(TagAtCase{"id3v1", id3v1Tag(), 128}, TagAtCase{"id3v2", id3v2Tag(3, 40), 50},
                    TagAtCase{"id3v2_with_footer", id3v2Tag(4, 40, 0x10), 60},
                    TagAtCase{"ape_with_header", apeTag(100, true), 164},
                    // Without a header, or at its footer, an APEv2 tag says nothing of its start.
                    TagAtCase{"ape_without_header", apeTag(100, false), 0},
                    TagAtCase{"lyrics3", lyrics3Tag(20), 0}, TagAtCase{"frame", frames(header128k, 1), 0},
                    TagAtCase{"nothing", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrailingTagsDamaged, SizesBeyondTheFileOrWithoutTheirTagCountForNothing)
{
    Bytes apeTooLong = frames(header128k, 3);
    Bytes ape = apeTag(10, false);
    // Bytes 12 to 15 are the little-endian size. Overwriting the lowest and highest bytes gives
    // 0xFF0000FF, far beyond a file of three frames and a small tag.
    ape[12] = 0xFF; // claims 4 GiB of items
    ape[15] = 0xFF;
    append(apeTooLong, ape);
    EXPECT_EQ(trailingTagsOfWhole(apeTooLong).bytes, 0u);

    // Lyrics3 is only ever found before an ID3v1 tag.
    Bytes lyricsAlone = frames(header128k, 3);
    append(lyricsAlone, lyrics3Tag(20));
    EXPECT_EQ(trailingTagsOfWhole(lyricsAlone).bytes, 0u);

    Bytes badDigits = frames(header128k, 3);
    Bytes lyrics = lyrics3Tag(20);
    // The tag ends in six size digits and then the nine bytes of "LYRICS200", so size minus 10 is
    // the last digit. A letter there leaves the size unreadable.
    lyrics[lyrics.size() - 10] = 'x';
    append(badDigits, lyrics);
    append(badDigits, id3v1Tag());
    // Only the ID3v1 tag counts; the Lyrics3 tag with the broken size is left as part of the
    // audio.
    EXPECT_EQ(trailingTagsOfWhole(badDigits).bytes, 128u);

    // Empty bytes and a zero file size count no tags.
    EXPECT_EQ(mp3::trailingTagsOf({}, 0).bytes, 0u);
}

// ---------------------------------------------------------------------------------------
// Reports

struct ReportCase {
    std::uint64_t frameIndex;
    std::uint64_t frameCount;
    std::int32_t value;
};

class ReportValue : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportValue, TruncatedPercentClampedTo99)
{
    // The value is index × 100 / count, truncated and held at 99 at most, and it is 0 when the
    // count is 0. For example, 5395 × 100 / 10791 = 49.99, which gives 49.
    EXPECT_EQ(mp3::reportValue(GetParam().frameIndex, GetParam().frameCount), GetParam().value);
}

// The u64Max cases need the result without index × 100 wrapping in 64 bits. At u64Max of 1 the
// truncated percent is past 99 and is held there, while 1 of u64Max is 0.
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
    // Where the count is at least 100, one step in the index raises the percent by at most 100 /
    // count ≤ 1, so no value can be skipped.
    for (const std::uint64_t n : {100u, 101u, 117u, 199u, 10791u}) {
        std::vector<std::int32_t> reported;
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::int32_t value = mp3::reportValue(k, n);
            // Keeps each value once, when it first appears, so that the list shows the order as
            // well as the count.
            if (reported.empty() || reported.back() != value)
                reported.push_back(value);
        }
        // Values 0 to 99 each appear once, in order. The last index, count − 1, gives 99, because
        // (count − 1) × 100 / count ≥ 99 when the count is at least 100.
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
    // This false header at 100 would place its next frame at 517, which is zero bytes inside the
    // second frame, so it fails the check of the following header.
    std::copy(header128k.begin(), header128k.end(), bytes.begin() + 100); // its "next frame" is zeros
    // A 48 kHz header at 33, whose 384-byte frame ends exactly at the true header at 417. It has a
    // following header but does not match the stream's rate, so it is not taken either.
    std::copy(header128k48kHz.begin(), header128k48kHz.end(), bytes.begin() + 417 - 384); // wrong rate
    EXPECT_EQ(mp3::findFrame(bytes, 1, like128k), 417u);
    // A search from the first frame's own offset returns that offset.
    EXPECT_EQ(mp3::findFrame(bytes, 0, like128k), 0u);
}

TEST(FindFrame, LastFrameOfTheBytesIsTakenOnItsOwnHeader)
{
    Bytes bytes = frames(header128k, 2);
    // The second frame ends exactly at the end of the bytes. With no room for a following header,
    // its own header is enough.
    EXPECT_EQ(mp3::findFrame(bytes, 1, like128k), 417u);
    bytes.resize(bytes.size() + 3, 0);
    // Three extra bytes are too few to hold a header, so the frame is still taken.
    EXPECT_EQ(mp3::findFrame(bytes, 1, like128k), 417u);
}

TEST(FindFrame, FrameRunningPastTheBytesIsNotTaken)
{
    Bytes bytes = frames(header128k, 2);
    bytes.resize(bytes.size() - 1);
    // The second frame lacks its last byte, and the first one lies before the start, so nothing is
    // found.
    EXPECT_FALSE(mp3::findFrame(bytes, 1, like128k));
}

TEST(FindFrame, FrameFollowedByNonHeaderIsNotTaken)
{
    Bytes bytes = frames(header128k, 2);
    bytes.resize(bytes.size() + 4, 0);
    // Four zero bytes could hold a header but do not, so the frame before them is taken for a
    // false sync.
    EXPECT_FALSE(mp3::findFrame(bytes, 1, like128k));
}

TEST(FindFrame, StartAtOrPastTheEndFindsNothing)
{
    const Bytes bytes = frames(header128k, 2);
    EXPECT_FALSE(mp3::findFrame(bytes, bytes.size(), like128k));
    EXPECT_FALSE(mp3::findFrame(bytes, bytes.size() + 1000, like128k));
    // Starts at the end or beyond it give nothing, and neither do empty bytes.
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
    // Trailing tags are cut off, so the chain of frames must end exactly at the audio's end.
    const std::span bytes = std::span(file).first(file.size() - trailingTagsOfWhole(file).bytes);
    std::vector<std::size_t> starts;
    // Walks the true frames by chaining their lengths from the first one. Every step must land on
    // a header and stay within the bytes.
    for (std::size_t pos = audio->audioStart; pos < bytes.size();) {
        starts.push_back(pos);
        const auto header = mp3::parseFrameHeader(bytes.subspan(pos));
        ASSERT_TRUE(header) << "at " << pos;
        pos += header->frameBytes;
        ASSERT_LE(pos, bytes.size());
    }
    auto next = starts.begin();
    for (std::size_t from = audio->audioStart; from < bytes.size(); ++from) {
        // The offsets rise by one and frame starts lie at least one byte apart, so advancing once
        // keeps `next` at the first start at or after `from`.
        if (next != starts.end() && *next < from)
            ++next;
        const auto found = mp3::findFrame(bytes, from, audio->firstFrame);
        // Past the last frame's start nothing is expected; otherwise the next true frame is
        // expected.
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
    // A fixed linear congruential generator with a fixed seed, so each run damages the bytes in
    // the same way and a failure can be replayed. The upper 16 bits of the state are returned.
    const auto random = [&seed] {
        seed = seed * 1'103'515'245u + 12'345u;
        return seed >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        // A start of 2000 to 3999 bytes of the file, which is then damaged by overwriting 1 to 8
        // random bytes.
        Bytes bytes(original.begin(), original.begin() + 2000 + random() % 2000);
        for (int flips = 1 + random() % 8; flips > 0; --flips)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        const auto audio = locateInWhole(bytes);
        if (!audio)
            continue;
        // Only the bounds are checked: whatever the damage, an audio start or a found frame must
        // lie inside the given bytes.
        ASSERT_LT(audio->audioStart, bytes.size());
        const auto found = mp3::findFrame(bytes, random() % bytes.size(), audio->firstFrame);
        if (found) {
            ASSERT_LT(*found, bytes.size());
        }
    }
}

TEST(AnyBytes, EveryPrefixOfARealFile)
{
    const Bytes file = readFixture("mono_22k_mpeg2.mp3");
    // The first frame's length is the offset of the second frame, and adding the second frame's
    // length gives the offset of the third.
    const std::size_t second = mp3::parseFrameHeader(file)->frameBytes;
    const std::size_t third = second + mp3::parseFrameHeader(std::span(file).subspan(second))->frameBytes;
    for (std::size_t length = 0; length <= 1000; ++length) {
        const std::span prefix = std::span(file).first(length);
        const auto audio = mp3::locateAudio(prefix, 0, length);
        // One or two whole frames that end the file, or three headers.
        const bool endsAfterAFrame = (length >= second && length < second + 4) || (length >= third && length < third + 4);
        // Once the third header is whole (third + 4 bytes), three headers make a run. Any other
        // prefix length gives no audio.
        EXPECT_EQ(audio.has_value(), endsAfterAFrame || length >= third + 4) << length;
        if (audio) {
            EXPECT_EQ(audio->audioStart, 0u);
        }
    }
}

} // namespace
