// SPDX-License-Identifier: MIT
#include "engine/position_map.h"

#include "window/mpg123_decoder.h"
#include "window/mpg123_reference.h"
#include "window/posix_file_access.h"
#include "engine/song_place.h"
#include "engine/stretch_cut.h"
#include "fakes/fake_files.h"
#include "fakes/memory_source.h"
#include "engine/player_test_support.h"
#include "failing_mount.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Header = std::array<std::uint8_t, 4>;

// MPEG 1 layer III, 44.1 kHz, joint stereo: 417 bytes at 128 kbit/s, 104 at 32 kbit/s.
constexpr Header header128k{0xFF, 0xFB, 0x90, 0x64};
constexpr Header header32k{0xFF, 0xFB, 0x10, 0x64};

void append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// `count` frames: each a header, then zero bytes (which never hold a sync) to its length.
Bytes frames(const Header& header, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        Bytes frame(mp3::parseFrameHeader(header)->frameBytes, 0);
        std::copy(header.begin(), header.end(), frame.begin());
        append(bytes, frame);
    }
    return bytes;
}

// A map of `count` frames of `frameBytes` bytes each, from offset 0.
PositionMap evenMap(std::uint64_t count, std::uint64_t frameBytes = 417)
{
    PositionMap map;
    map.holdsAudio = true;
    map.firstFrame = *mp3::parseFrameHeader(header128k);
    for (std::uint64_t k = 0; k < count; ++k)
        map.frameOffsets.push_back(k * frameBytes);
    map.audioEnd = count * frameBytes;
    return map;
}

template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// ---------------------------------------------------------------------------------------
// The map of real files made by lame, id3v2 and sox

struct RealFile {
    const char* name;
    std::uint64_t leadingTag;  // bytes of the leading ID3v2 tag
    bool xing;                 // lame wrote an Info/Xing frame first
    bool variableBitRate;
    bool id3v1;
};

class RealFileMap : public testing::TestWithParam<RealFile> {};

// The frames the map finds are exactly the frames of sound libmpg123 decodes, each starting
// where the one before it ends, from behind the tag to the end of the audio.
TEST_P(RealFileMap, HoldsEveryFrameOfSoundThatLibmpg123Decodes)
{
    const RealFile& f = GetParam();
    const auto map = mapOfFixture(f.name);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->holdsAudio);
    EXPECT_EQ(map->leadingTagBytes, f.leadingTag);
    EXPECT_EQ(map->xing.has_value(), f.xing);
    EXPECT_EQ(map->variableBitRate, f.variableBitRate);
    EXPECT_EQ(map->endsWithId3v1, f.id3v1);

    const ReferenceSound reference = decodeWithMpg123(fixturePath(f.name));
    const std::size_t frameSamples = map->firstFrame.samplesPerFrame * std::size_t(reference.format.channels);
    EXPECT_EQ(map->frameCount() * frameSamples, reference.samples.size());
    const double decodedSeconds = double(reference.samples.size()) / reference.format.channels / reference.format.sampleRate;
    EXPECT_DOUBLE_EQ(map->lengthSeconds(), decodedSeconds);
    if (f.xing) {
        EXPECT_EQ(map->xing->frameCount, map->frameCount());
    }

    Bytes file(map->fileLength);
    PosixFileAccess files;
    files.openSource(fixturePath(f.name)).file->readAt(0, file);
    std::uint64_t expected = map->frameOffsets[0];
    EXPECT_EQ(expected, map->audioStart + (f.xing ? mp3::parseFrameHeader(map->firstHeaderBytes)->frameBytes : 0));
    for (std::uint64_t k = 0; k < map->frameCount(); ++k) {
        ASSERT_EQ(map->frameOffsets[k], expected);
        expected += mp3::parseFrameHeader(std::span(file).subspan(map->frameOffsets[k]))->frameBytes;
    }
    EXPECT_EQ(map->audioEnd, expected);
    EXPECT_EQ(map->audioEnd, map->fileLength - (f.id3v1 ? 128 : 0));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealFileMap,
                         testing::Values(RealFile{"cbr_128k.mp3", 0, true, false, false},
                                         RealFile{"cbr_no_xing.mp3", 0, false, false, false},
                                         RealFile{"vbr.mp3", 0, true, true, false},
                                         RealFile{"mono_22k_mpeg2.mp3", 0, true, false, false},
                                         RealFile{"mpeg25_8k.mp3", 0, false, false, false},
                                         RealFile{"id3v23.mp3", 252, true, false, false},
                                         RealFile{"id3v24_cover.mp3", 500'053, true, false, false},
                                         RealFile{"id3v23_cover.mp3", 400'043, true, false, false},
                                         RealFile{"vbr_id3v24_cover.mp3", 500'053, true, true, false},
                                         RealFile{"id3v1.mp3", 0, true, false, true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

TEST(RealFileMapJunk, JunkBeforeTheAudioIsNoTagAndNoFrame)
{
    const auto plain = mapOfFixture("cbr_128k.mp3");
    const auto junk = mapOfFixture("junk_prefix.mp3");
    ASSERT_TRUE(plain && junk);
    EXPECT_EQ(junk->leadingTagBytes, 0u);
    EXPECT_EQ(junk->audioStart, 4000u);
    EXPECT_EQ(junk->frameCount(), plain->frameCount());
}

class NoAudio : public testing::TestWithParam<const char*> {};

TEST_P(NoAudio, MapsNoFrames)
{
    const auto map = mapOfFixture(GetParam());
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->holdsAudio);
    EXPECT_EQ(map->frameCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NoAudio,
                         testing::Values("empty.mp3", "random.mp3", "wav_renamed.mp3", "free_format.mp3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// lame's free format: headers without a bit rate, frames as long as the distance between them.
// It is told apart from a file without MPEG audio, which a cut takes by its bytes.
TEST(FreeFormat, IsToldApartFromAFileWithoutAudio)
{
    EXPECT_TRUE(mapOfFixture("free_format.mp3")->freeFormat);
    EXPECT_FALSE(mapOfFixture("random.mp3")->freeFormat);
    EXPECT_FALSE(mapOfFixture("wav_renamed.mp3")->freeFormat);
    EXPECT_FALSE(mapOfFixture("cbr_128k.mp3")->freeFormat);
}

// A LAME Info frame with no frame of sound after it is audio without a frame of sound.
TEST(InfoFrameAlone, IsAudioOfNoFrame)
{
    for (const char* name : {"info_only.mp3", "info_only_tagged.mp3"}) {
        const auto map = mapOfFixture(name);
        ASSERT_TRUE(map);
        EXPECT_TRUE(map->holdsAudio) << name;
        EXPECT_TRUE(map->xing) << name;
        EXPECT_EQ(map->frameCount(), 0u) << name;
    }
}

struct TaggedFile {
    const char* name;
    const char* withoutTags; // the same audio without the tags after it
};

class TagsAfterTheAudio : public testing::TestWithParam<TaggedFile> {};

// Tags after the audio, in any order, hold no frame: not the frame headers a picture of a
// trailing ID3v2 tag holds, nor anything of a Lyrics3 tag before an APEv2 tag.
TEST_P(TagsAfterTheAudio, HoldNoFrame)
{
    const auto tagged = mapOfFixture(GetParam().name);
    const auto plain = mapOfFixture(GetParam().withoutTags);
    ASSERT_TRUE(tagged && plain && tagged->holdsAudio);
    ASSERT_EQ(tagged->frameCount(), plain->frameCount());
    EXPECT_EQ(tagged->audioEnd, plain->audioEnd);
    for (std::uint64_t k = 0; k < plain->frameCount(); ++k)
        ASSERT_EQ(tagged->frameOffsets[k], plain->frameOffsets[k]) << "frame " << k;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TagsAfterTheAudio,
                         testing::Values(TaggedFile{"ape_after_id3v2.mp3", "vbr.mp3"},
                                         TaggedFile{"ape_after_lyrics3.mp3", "cbr_128k.mp3"}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// ---------------------------------------------------------------------------------------
// Made-up streams

TEST(Walk, ResynchronisesPastDamagedBytesAndEndsBeforeTheId3v1Tag)
{
    Bytes file = frames(header128k, 10);
    append(file, Bytes(333, 0x55)); // damage, then the audio goes on
    const std::uint64_t resumed = file.size();
    append(file, frames(header128k, 10));
    const std::uint64_t audioEnd = file.size();
    Bytes id3v1(128, 0xFF); // full of would-be syncs
    std::copy_n("TAG", 3, id3v1.begin());
    append(file, id3v1);
    MemorySource source(file);

    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map);
    // The frame before the damage is not confirmed by a header after it, so it is not taken.
    ASSERT_EQ(map->frameCount(), 19u);
    EXPECT_EQ(map->frameOffsets[8], 8 * 417u);
    EXPECT_EQ(map->frameOffsets[9], resumed);
    EXPECT_EQ(map->audioEnd, audioEnd);
    EXPECT_TRUE(map->endsWithId3v1);
}

// A damaged tag may claim hundreds of megabytes: the map reads the ends of the file and the
// reach after the claimed tag, never the tag's body.
TEST(Walk, TagClaimingHundredsOfMegabytesCausesNoLargeRead)
{
    Bytes file{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}; // 256 MiB
    append(file, frames(header128k, 2000));                  // 834,000 bytes of audio
    MemorySource source(file);
    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->holdsAudio);
    EXPECT_LT(source.bytesRead, 1024u);
}

TEST(Walk, OnlyTheFirstFrameCanBeTheXingFrame)
{
    Bytes file = frames(header128k, 5);
    std::copy_n("Xing", 4, file.begin() + 36);
    std::copy_n("Xing", 4, file.begin() + 3 * 417 + 36); // inside a frame of sound: just data
    MemorySource source(file);
    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map && map->xing);
    EXPECT_EQ(map->frameCount(), 4u);
    EXPECT_EQ(map->frameOffsets[0], 417u);
    EXPECT_EQ(map->audioStart, 0u);
}

TEST(Walk, CancelledWalkGivesNoMap)
{
    MemorySource source(frames(header128k, 100));
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(buildPositionMap(source, cancelled));
}

// ---------------------------------------------------------------------------------------
// Odd files from the wild, walked as libmpg123 decodes them

Bytes fixtureBytes(const std::string& name)
{
    std::ifstream in(fixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.is_open()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes text(std::string_view bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

void putLittleEndian32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An ID3v2.3 tag holding a title and a made-up picture full of sync bytes, as some players
// write at the end of a file.
Bytes id3v2Tag()
{
    Bytes body = text("TIT2");
    append(body, {0, 0, 0, 6, 0, 0, 0});
    append(body, text("Chirp"));
    append(body, text("APIC"));
    append(body, {0, 0, 0x04, 0x00, 0, 0}); // 512 bytes
    for (int i = 0; i < 512; ++i)
        body.push_back(i % 3 ? 0xFF : 0xFB);
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<std::uint8_t>(body.size() >> shift & 0x7F));
    append(tag, body);
    return tag;
}

// An ID3v2.3 tag whose picture holds three frames of 128 kbit/s, one after the other, among
// zeros: a run of frames to any search that reads the tag's bytes.
Bytes tagHoldingFrames()
{
    Bytes picture(1400, 0);
    const Bytes run = frames(header128k, 3);
    std::copy(run.begin(), run.end(), picture.begin() + 100);
    Bytes body = text("APIC");
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(static_cast<std::uint8_t>(picture.size() >> shift));
    append(body, {0, 0});
    append(body, picture);
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<std::uint8_t>(body.size() >> shift & 0x7F));
    append(tag, body);
    return tag;
}

// An APEv2 tag of one item: its 32-byte header, and a footer too when asked.
Bytes apeTag(bool withFooter)
{
    Bytes item(8, 0);
    putLittleEndian32(item, 0, 5);
    append(item, text("Title"));
    item.push_back(0);
    append(item, text("Chirp"));
    const auto headerOrFooter = [&](bool isHeader) {
        Bytes bytes(32, 0);
        std::copy_n("APETAGEX", 8, bytes.begin());
        putLittleEndian32(bytes, 8, 2000);
        putLittleEndian32(bytes, 12, static_cast<std::uint32_t>(item.size() + (withFooter ? 32 : 0)));
        putLittleEndian32(bytes, 16, 1);
        putLittleEndian32(bytes, 20, 0x80000000u | (withFooter ? 0 : 0x40000000u) | (isHeader ? 0x20000000u : 0));
        return bytes;
    };
    Bytes tag = headerOrFooter(true);
    append(tag, item);
    if (withFooter)
        append(tag, headerOrFooter(false));
    return tag;
}

Bytes id3v1Tag()
{
    Bytes tag = text("TAGChirp");
    tag.resize(128, 0);
    return tag;
}

// A Lyrics3 tag, version 1 or 2, and the ID3v1 tag it needs after it.
Bytes lyrics3Tag(int version)
{
    Bytes tag = text("LYRICSBEGIN");
    if (version == 1) {
        append(tag, text("[00:01]la la laLYRICSEND"));
    } else {
        append(tag, text("IND00003110LYR00010la la la!"));
        const std::string size = std::to_string(tag.size());
        append(tag, text(std::string(6 - size.size(), '0') + size + "LYRICS200"));
    }
    append(tag, id3v1Tag());
    return tag;
}

// The bytes of a file's frame k, walking from `from`.
std::size_t frameEnd(const Bytes& file, std::size_t from, int frames)
{
    for (int k = 0; k < frames; ++k)
        from += mp3::parseFrameHeader(std::span(file).subspan(from))->frameBytes;
    return from;
}

// cbr_no_xing.mp3 behind a VBRI frame as Fraunhofer's encoders write one: the first frame's
// header without padding, silence, and "VBRI" 32 bytes after the header.
Bytes withVbriFrame()
{
    const Bytes audio = fixtureBytes("cbr_no_xing.mp3");
    Bytes file(417, 0);
    std::copy_n(audio.begin(), 4, file.begin());
    file[2] &= ~0x02;
    const Bytes fields{'V', 'B', 'R', 'I', 0, 1, 0x04, 0x51, 0, 75, 0, 0, 0xBF, 0x04, 0, 0, 0, 116, 0, 0, 0, 1, 0, 2, 0, 1};
    std::copy(fields.begin(), fields.end(), file.begin() + 36);
    append(file, audio);
    return file;
}

// cbr_128k.mp3 with the header of its first frame of sound, right after the Info frame, wiped.
Bytes infoThenDamagedFrame()
{
    Bytes file = fixtureBytes("cbr_128k.mp3");
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(frameEnd(file, 0, 1)), 4, 0);
    return file;
}

Bytes firstFrames(int count)
{
    const Bytes audio = fixtureBytes("cbr_no_xing.mp3");
    return Bytes(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(frameEnd(audio, 0, count)));
}

Bytes followedBy(const std::string& fixture, const Bytes& tag)
{
    Bytes file = fixtureBytes(fixture);
    append(file, tag);
    return file;
}

// A Lyrics3 v2 tag, then an APEv2 tag with its footer, as tag writers put one after another.
Bytes lyrics3ThenApeTag()
{
    Bytes tags = lyrics3Tag(2);
    tags.resize(tags.size() - 128); // without its ID3v1 tag: the APEv2 tag follows it
    append(tags, apeTag(true));
    return tags;
}

// cbr_no_xing.mp3 with a tag that holds frames between its fifth and sixth frames.
Bytes tagBetweenFrames()
{
    const Bytes audio = fixtureBytes("cbr_no_xing.mp3");
    const auto fifthEnd = static_cast<std::ptrdiff_t>(frameEnd(audio, 0, 5));
    Bytes file(audio.begin(), audio.begin() + fifthEnd);
    append(file, tagHoldingFrames());
    file.insert(file.end(), audio.begin() + fifthEnd, audio.end());
    return file;
}

struct OddFile {
    const char* name;
    std::function<Bytes()> make;
    std::uint64_t audioBytes; // where the last frame of sound ends
    int soundlessFramesDecoded; // frames libmpg123 decodes that hold no sound
    bool xing;
    bool vbri;
};

class OddFileWalk : public testing::TestWithParam<OddFile> {};

// Every frame of sound libmpg123 decodes is in the map, up to the last one before the tags;
// a frame that describes the stream is not, and libmpg123 decodes a VBRI frame as silence.
TEST_P(OddFileWalk, MapsTheFramesOfSoundThatLibmpg123Decodes)
{
    const OddFile& f = GetParam();
    const TempFolder folder;
    const std::string path = folder.file("odd.mp3");
    const Bytes bytes = f.make();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    PosixFileAccess files;
    const auto map = buildPositionMap(*files.openSource(path).file);
    ASSERT_TRUE(map && map->holdsAudio);
    EXPECT_FALSE(map->readError);
    EXPECT_EQ(map->xing.has_value(), f.xing);
    EXPECT_EQ(map->vbri.has_value(), f.vbri);
    EXPECT_EQ(map->audioEnd, f.audioBytes);

    const ReferenceSound reference = decodeWithMpg123(path);
    const std::size_t frameSamples = map->firstFrame.samplesPerFrame * std::size_t(reference.format.channels);
    ASSERT_EQ((map->frameCount() + f.soundlessFramesDecoded) * frameSamples, reference.samples.size());
    const auto soundless = reference.samples.begin() + std::ptrdiff_t(f.soundlessFramesDecoded * frameSamples);
    EXPECT_TRUE(std::all_of(reference.samples.begin(), soundless, [](std::int16_t sample) { return sample == 0; }));
}

constexpr std::uint64_t cbrBytes = 48'900;   // cbr_128k.mp3: its Info frame, then 116 frames
constexpr std::uint64_t noXingBytes = 48'483; // cbr_no_xing.mp3: 116 frames

INSTANTIATE_TEST_SUITE_P(
    Files, OddFileWalk,
    testing::Values(
        OddFile{"id3v2_after", [] { return followedBy("cbr_128k.mp3", id3v2Tag()); }, cbrBytes, 0, true, false},
        OddFile{"apev2_without_footer_after", [] { return followedBy("cbr_128k.mp3", apeTag(false)); }, cbrBytes, 0,
                true, false},
        OddFile{"apev2_with_footer_after", [] { return followedBy("cbr_no_xing.mp3", apeTag(true)); }, noXingBytes, 0,
                false, false},
        OddFile{"lyrics3_v1_after", [] { return followedBy("cbr_no_xing.mp3", lyrics3Tag(1)); }, noXingBytes, 0,
                false, false},
        OddFile{"lyrics3_v2_after", [] { return followedBy("cbr_128k.mp3", lyrics3Tag(2)); }, cbrBytes, 0, true,
                false},
        OddFile{"lyrics3_then_apev2_after", [] { return followedBy("cbr_no_xing.mp3", lyrics3ThenApeTag()); },
                noXingBytes, 0, false, false},
        OddFile{"tag_holding_frames_after", [] { return followedBy("cbr_128k.mp3", tagHoldingFrames()); }, cbrBytes,
                0, true, false},
        OddFile{"tag_holding_frames_between_frames", tagBetweenFrames, noXingBytes + tagHoldingFrames().size(), 0,
                false, false},
        OddFile{"vbri_frame_first", withVbriFrame, 417 + noXingBytes, 1, false, true},
        OddFile{"info_frame_then_a_damaged_frame", infoThenDamagedFrame, cbrBytes, 0, true, false},
        OddFile{"two_frames", [] { return firstFrames(2); }, 835, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The frames a tag's picture holds are no sound, even right after the Info frame, where
// libmpg123 decodes them.
TEST(OddFiles, InfoFrameThenATagHoldingFramesHasNoFrameOfSound)
{
    Bytes file = fixtureBytes("cbr_128k.mp3");
    file.resize(417);
    append(file, tagHoldingFrames());
    MemorySource source(file);
    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map && map->holdsAudio && map->xing);
    EXPECT_EQ(map->frameCount(), 0u);
}

TEST(OddFiles, VbriFramesCountsAndDelayAreRead)
{
    MemorySource source(withVbriFrame());
    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map && map->vbri);
    EXPECT_EQ(map->vbri->frameCount, 116u);
    EXPECT_EQ(map->vbri->byteCount, 417 + noXingBytes);
    EXPECT_EQ(map->vbri->delay, 1105);
    EXPECT_EQ(map->frameCount(), 116u);
    EXPECT_EQ(map->frameOffsets[0], 417u);
}

// LAME's Info frame is known by what it holds, so its encoder delay stays with the map.
TEST(OddFiles, InfoFrameBeforeADamagedFrameKeepsItsEncoderDelay)
{
    MemorySource source(infoThenDamagedFrame());
    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map && map->xing && map->xing->lameExtension);
    EXPECT_EQ(mp3::encoderGaps(*map->xing->lameExtension).delay, 576u);
    EXPECT_EQ(map->audioStart, 0u);
    EXPECT_EQ(map->frameCount(), 115u);
}

// libmpg123 decodes nothing of a file of one frame; the walk still finds it whole.
TEST(OddFiles, OneWholeFrameIsAudio)
{
    MemorySource source(firstFrames(1));
    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map && map->holdsAudio);
    EXPECT_EQ(map->frameCount(), 1u);
    EXPECT_EQ(map->audioEnd, 417u);
}

// ---------------------------------------------------------------------------------------
// Sparse files, long junk, and reads that fail

// A file of `length` bytes that are zero but for runs of data; it tells where data lies, as a
// sparse file's system does, when asked to.
class SparseSource : public SourceFile {
public:
    SparseSource(std::uint64_t length, std::map<std::uint64_t, Bytes> runs, bool tellsHoles)
        : runs_(std::move(runs)), tellsHoles_(tellsHoles), identity_{1, 7, length, 0}
    {
    }
    const FileIdentity& identity() const override { return identity_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override
    {
        if (cancelled && *cancelled)
            ++readsAfterCancel;
        const bool overBadByte = badByte && offset <= *badByte && *badByte < offset + into.size();
        if ((failFrom && offset + into.size() > *failFrom) || overBadByte) {
            if (cancelled && cancelsWhenFailing)
                *cancelled = true;
            return std::nullopt;
        }
        const std::uint64_t count = offset >= length() ? 0 : std::min<std::uint64_t>(into.size(), length() - offset);
        std::fill_n(into.begin(), count, 0);
        for (const auto& [at, bytes] : runs_) {
            const std::uint64_t from = std::max(at, offset);
            const std::uint64_t to = std::min(at + bytes.size(), offset + count);
            if (from < to)
                std::copy(bytes.begin() + std::ptrdiff_t(from - at), bytes.begin() + std::ptrdiff_t(to - at),
                          into.begin() + std::ptrdiff_t(from - offset));
        }
        bytesRead += count;
        if (cancelled && !cancelsWhenFailing && bytesRead >= cancelAfter)
            *cancelled = true;
        return static_cast<std::size_t>(count);
    }
    std::uint64_t dataFrom(std::uint64_t offset) override
    {
        if (!tellsHoles_)
            return offset;
        for (const auto& [at, bytes] : runs_)
            if (offset < at + bytes.size())
                return std::max(at, offset);
        return std::max(offset, length());
    }
    bool isSameFileAs(const std::string&) const override { return false; }

    std::uint64_t bytesRead = 0;
    std::optional<std::uint64_t> failFrom;                                  // reads past it fail
    std::optional<std::uint64_t> badByte;                                   // reads over it fail
    // Set once so many bytes are read, or else by the first read that fails.
    std::atomic<bool>* cancelled = nullptr;
    std::uint64_t cancelAfter = 0;
    bool cancelsWhenFailing = false;
    int readsAfterCancel = 0; // begun once `cancelled` was set

private:
    std::map<std::uint64_t, Bytes> runs_;
    bool tellsHoles_;
    FileIdentity identity_;
};

constexpr std::uint64_t oneTiB = std::uint64_t{1} << 40;

struct SparseCase {
    const char* name;
    std::uint64_t length;
    std::map<std::uint64_t, Bytes> runs;
    std::uint64_t frames;
};

class SparseWalk : public testing::TestWithParam<SparseCase> {};

// Passing over a hole finds exactly the frames that reading its zeros would, wherever the
// frames stand around it.
TEST_P(SparseWalk, FindsWhatReadingTheHoleWouldFind)
{
    const SparseCase& c = GetParam();
    SparseSource sparse(c.length, c.runs, true);
    const auto map = buildPositionMap(sparse);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->frameCount(), c.frames);
    if (c.length < (std::uint64_t{1} << 26)) {
        SparseSource dense(c.length, c.runs, false);
        const auto read = buildPositionMap(dense);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->frameCount(), map->frameCount());
        for (std::uint64_t k = 0; k < map->frameCount(); ++k)
            EXPECT_EQ(map->frameOffsets[k], read->frameOffsets[k]) << k;
        EXPECT_EQ(map->audioEnd, read->audioEnd);
    }
    EXPECT_LT(sparse.bytesRead, std::uint64_t{4} << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Holes, SparseWalk,
    testing::Values(
        // The last frame, followed by a hole, is not confirmed.
        SparseCase{"a_terabyte_after_eight_frames", oneTiB, {{0, frames(header128k, 8)}}, 7},
        SparseCase{"a_terabyte_after_eight_layer_one_frames", oneTiB,
                   {{0, frames(Header{0xFF, 0xFF, 0x90, 0x00}, 8)}}, 7},
        // The last frame of each song, followed by a hole, is not confirmed either.
        SparseCase{"songs_either_side_of_a_hole", 40 << 20,
                   {{0, frames(header128k, 20)}, {30 << 20, frames(header128k, 20)}}, 38},
        SparseCase{"frames_ending_at_the_file_end", 40 << 20,
                   {{0, frames(header128k, 20)}, {(40 << 20) - 20 * 417, frames(header128k, 20)}}, 39},
        // A frame whose zeros lie in the hole, confirmed by the header after it.
        SparseCase{"frame_across_a_hole", 40 << 20,
                   {{0, frames(header128k, 20)}, {5 << 20, Bytes(header128k.begin(), header128k.end())},
                    {(5 << 20) + 417, frames(header128k, 5)}},
                   24},
        // Holes about as long as two frames and the header after them (a lookahead each), past
        // the first block read.
        SparseCase{"holes_as_short_as_two_lookaheads", 10 << 20,
                   {{60'000, frames(header128k, 20)}, {400'000, frames(header128k, 20)},
                    {408'340 + 11'530, frames(header128k, 20)}, {428'210 + 11'529, frames(header128k, 20)}},
                   76}),
    [](const auto& info) { return std::string(info.param.name); });

// A terabyte of zeros that the system cannot tell from data is searched until stop.
TEST(LongJunk, CancellingStopsTheSearchForTheNextFrame)
{
    SparseSource source(oneTiB, {{0, frames(header128k, 8)}}, false);
    std::atomic<bool> cancelled{false};
    source.cancelled = &cancelled;
    source.cancelAfter = std::uint64_t{64} << 20;
    EXPECT_FALSE(buildPositionMap(source, cancelled));
    EXPECT_LT(source.bytesRead, std::uint64_t{65} << 20);
}

// A cancel that comes while a read is held up (a stalled network share) begins no other read,
// wherever the walk stands: in the leading tag's header, the trailing tags, the search for the
// first frame, the frames, or the page by page reading of a block that failed.
TEST(Walk, ACancelDuringAReadBeginsNoOtherRead)
{
    const Bytes audio = frames(header128k, 2000); // 834,000 bytes
    // Cancelled once so many bytes are read, or by the read of a block that fails past them.
    const std::pair<std::uint64_t, bool> cancels[] = {{1, false}, {11, false}, {200'000, false}, {600'000, false},
                                                      {400'000, true}};
    for (const auto& [bytes, byTheFailure] : cancels) {
        SparseSource source(audio.size(), {{0, audio}}, false);
        std::atomic<bool> cancelled{false};
        source.cancelled = &cancelled;
        source.cancelAfter = bytes;
        source.cancelsWhenFailing = byTheFailure;
        if (byTheFailure)
            source.badByte = bytes;
        EXPECT_FALSE(buildPositionMap(source, cancelled)) << bytes;
        EXPECT_TRUE(cancelled) << bytes;
        EXPECT_EQ(source.readsAfterCancel, 0) << bytes;
    }
}

// A read that fails makes the map an error however far in it lies, and it is not kept: the
// next use reads the file again.
TEST(ReadErrors, AnyFailedReadIsAnErrorAndTheMapIsNotKept)
{
    const Bytes audio = frames(header128k, 2000); // 834,000 bytes
    for (const std::uint64_t badByte : {std::uint64_t{5}, std::uint64_t{40'000}, std::uint64_t{300'000},
                                        std::uint64_t{833'990}}) {
        SparseSource source(audio.size(), {{0, audio}}, false);
        source.failFrom = badByte;
        PositionMaps maps;
        const auto map = maps.mapOf(source);
        ASSERT_TRUE(map) << badByte;
        EXPECT_EQ(map->readError, std::errc::io_error) << badByte;
        EXPECT_LT(map->audioEnd, badByte + 1) << badByte;
        EXPECT_FALSE(maps.keptMapOf(source)) << badByte;
    }
}

// Reads that the file system itself fails, past the first 256 KiB too: the cut writes nothing
// and tells the read error; a healed file cuts whole.
TEST(ReadErrors, CutOfASourceThatFailsToBeReadFailsWithTheCause)
{
    const TempFolder folder;
    std::filesystem::create_directory(folder.file("backing"));
    Bytes song;
    for (int i = 0; i < 8; ++i)
        append(song, fixtureBytes("cbr_no_xing.mp3")); // 387,864 bytes
    std::ofstream(folder.file("backing/song.mp3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    PosixFileAccess files;
    const std::string output = folder.file("stretch.mp3");
    const StretchCut cut{mount.pathOf("song.mp3").string(), output, Percent{0}, Percent{100}, {}};
    for (const std::uint64_t badByte : {std::uint64_t{100'000}, std::uint64_t{300'000}, song.size() - 10}) {
        mount.failReads("song.mp3", badByte, 1);
        PositionMaps maps;
        const StretchCutResult result = cutStretch(files, maps, {}, cut);
        EXPECT_EQ(result.outcome, StretchCutResult::sourceUnreadable) << badByte;
        EXPECT_EQ(result.cause, std::errc::io_error) << badByte;
        EXPECT_FALSE(std::filesystem::exists(output)) << badByte;
    }
    mount.healReads();
    PositionMaps maps;
    EXPECT_EQ(cutStretch(files, maps, {}, cut).outcome, StretchCutResult::written);
    EXPECT_EQ(maps.keptMapOf(*files.openSource(cut.sourcePath).file)->frameCount(), 8 * 116u);
}

// ---------------------------------------------------------------------------------------
// Percentages and frames

struct FrameAtCase {
    const char* name;
    std::uint64_t frames;
    std::int32_t percent;
    std::uint64_t frame;
};

class FrameAt : public testing::TestWithParam<FrameAtCase> {};

TEST_P(FrameAt, IsTheFloorOfThePercentOfTheFrames)
{
    EXPECT_EQ(evenMap(GetParam().frames).frameAt(GetParam().percent), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FrameAt,
    testing::Values(FrameAtCase{"zero", 10791, 0, 0}, FrameAtCase{"half", 10791, 50, 5395},
                    FrameAtCase{"one", 10791, 1, 107}, FrameAtCase{"hundred_is_the_end", 10791, 100, 10791},
                    FrameAtCase{"below_zero_is_zero", 10791, -7, 0},
                    FrameAtCase{"lowest_is_zero", 10791, INT_MIN, 0},
                    FrameAtCase{"above_hundred_is_the_end", 10791, 250, 10791},
                    FrameAtCase{"highest_is_the_end", 10791, INT_MAX, 10791},
                    FrameAtCase{"no_frames", 0, 50, 0}, FrameAtCase{"few_frames", 7, 99, 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameNearestCase {
    const char* name;
    int sampleRate;
    double seconds;
    std::optional<std::uint64_t> frame;
};

class FrameNearest : public testing::TestWithParam<FrameNearestCase> {};

// 10,791 frames of 1,152 samples: 281.9 s at 44.1 kHz, 259.0 s at 48 kHz (where a frame lasts
// exactly 24 ms).
TEST_P(FrameNearest, IsTheNearestFrameBoundaryWithinTheSong)
{
    PositionMap map = evenMap(10791);
    map.firstFrame.sampleRate = GetParam().sampleRate;
    EXPECT_EQ(map.frameNearest(GetParam().seconds), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    Times, FrameNearest,
    testing::Values(FrameNearestCase{"zero", 44100, 0, 0}, FrameNearestCase{"under_half_a_frame", 44100, 0.013, 0},
                    FrameNearestCase{"over_half_a_frame", 44100, 0.0131, 1},
                    FrameNearestCase{"halfway_names_the_later", 48000, 0.012, 1},
                    FrameNearestCase{"a_minute_five", 44100, 65, 2488},
                    FrameNearestCase{"a_minute_five_and_a_half", 44100, 65.5, 2507},
                    FrameNearestCase{"a_minute_five_at_48k", 48000, 65, 2708},
                    FrameNearestCase{"exactly_the_length_is_the_end", 48000, 258.984, 10791},
                    FrameNearestCase{"a_millisecond_past_the_length", 48000, 258.985, std::nullopt},
                    FrameNearestCase{"far_past_the_length", 44100, 3600, std::nullopt},
                    FrameNearestCase{"before_the_start", 44100, -0.001, std::nullopt},
                    FrameNearestCase{"not_a_number", 44100, std::nan(""), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The length the map gives, which is rarely a whole number of milliseconds, names the end.
TEST(FrameNearestLength, TheMapsOwnLengthIsTheEnd)
{
    for (const std::uint64_t n : {1u, 7u, 116u, 10791u, 137813u}) {
        const PositionMap map = evenMap(n);
        EXPECT_EQ(map.frameNearest(map.lengthSeconds()), n) << n << " frames";
        EXPECT_EQ(map.frameNearest(map.lengthSeconds() + 0.0001), std::nullopt) << n << " frames";
    }
}

TEST(FrameNearestNoAudio, NamesNoFrame)
{
    EXPECT_EQ(PositionMap{}.frameNearest(0), std::nullopt);
}

struct FramesLastingCase {
    const char* name;
    int sampleRate;
    double seconds;
    std::uint64_t frames;
};

class FramesLasting : public testing::TestWithParam<FramesLastingCase> {};

// The whole frames nearest to a duration, and never none: a tenth of a second is the step of
// the < and > keys, a second and a half what a moved end mark is heard from.
TEST_P(FramesLasting, IsTheNearestWholeNumberOfFrames)
{
    PositionMap map = evenMap(10);
    map.firstFrame.sampleRate = GetParam().sampleRate;
    map.firstFrame.samplesPerFrame = GetParam().sampleRate < 32000 ? 576 : 1152;
    EXPECT_EQ(map.framesLasting(GetParam().seconds), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, FramesLasting,
    testing::Values(FramesLastingCase{"a_tenth_at_44k", 44100, 0.1, 4}, FramesLastingCase{"a_tenth_at_48k", 48000, 0.1, 4},
                    FramesLastingCase{"a_tenth_at_32k", 32000, 0.1, 3},
                    FramesLastingCase{"a_tenth_of_mpeg2_at_22k", 22050, 0.1, 4},
                    FramesLastingCase{"a_tenth_of_mpeg25_at_8k", 8000, 0.1, 1},
                    FramesLastingCase{"a_second_and_a_half_at_44k", 44100, 1.5, 57},
                    FramesLastingCase{"a_millisecond_is_one", 44100, 0.001, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramesLastingNoAudio, IsNone)
{
    EXPECT_EQ(PositionMap{}.framesLasting(0.1), 0u);
}

struct PlaceCase {
    const char* name;
    SongPlace place;
    std::optional<std::uint64_t> frame;
    double percent;
};

class PlaceInTheSong : public testing::TestWithParam<PlaceCase> {};

// Each form of place names a frame of the map, and lies at its exact share of the song: 1000
// frames of 1152 samples at 44.1 kHz, 26.12 s.
TEST_P(PlaceInTheSong, NamesItsFrameAndLiesAtItsShare)
{
    const PositionMap map = evenMap(1000);
    EXPECT_EQ(frameOf(map, GetParam().place), GetParam().frame);
    EXPECT_EQ(frameOrEnd(map, GetParam().place), GetParam().frame.value_or(1000));
    EXPECT_DOUBLE_EQ(percentOf(map, GetParam().place), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlaceInTheSong,
    testing::Values(PlaceCase{"a_percentage", Percent{37}, 370, 37}, PlaceCase{"a_frame", SongFrame{123}, 123, 12.3},
                    PlaceCase{"the_last_frame", SongFrame{999}, 999, 99.9},
                    PlaceCase{"the_end", SongFrame{1000}, 1000, 100},
                    PlaceCase{"a_frame_past_the_end", SongFrame{1001}, std::nullopt, 100.1},
                    PlaceCase{"a_time", Seconds{1.0}, 38, 100 / (1000 * 1152 / 44100.0)},
                    PlaceCase{"a_percentage_past_the_end", Percent{150}, 1000, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// A file without MPEG audio has whole percentages only: no frame, no time.
TEST(PlaceWithoutAudio, IsAPercentageOnly)
{
    const PositionMap none;
    EXPECT_EQ(frameOf(none, Percent{20}), 0u);
    EXPECT_DOUBLE_EQ(percentOf(none, Percent{20}), 20);
    EXPECT_EQ(frameOf(none, SongFrame{0}), std::nullopt);
    EXPECT_EQ(frameOf(none, Seconds{0}), std::nullopt);
    EXPECT_DOUBLE_EQ(percentOf(none, SongFrame{0}), 0);
}

// For audio of 100 frames or more, the first report after a start at s is s or s - 1, and 99
// for s = 100.
TEST(FirstReport, IsTheStartOrOneLess)
{
    for (const std::uint64_t n : {100u, 101u, 117u, 199u, 10791u}) {
        const PositionMap map = evenMap(n);
        for (std::int32_t s = 0; s <= 100; ++s) {
            const std::int32_t report = mp3::reportValue(map.frameAt(s), n);
            EXPECT_TRUE(report == std::min(s, 99) || report == s - 1) << "N " << n << " s " << s;
        }
    }
}

// Offsets keep all their bits in four bytes a frame, across any number of 4 GiB lines, one
// line or several between two frames.
TEST(FrameOffsets, KeepEveryOffsetWhateverItsSize)
{
    constexpr std::uint64_t gib4 = std::uint64_t{1} << 32;
    const std::vector<std::uint64_t> offsets{0,           417,          gib4 - 1,     gib4,
                                             gib4 + 417,  3 * gib4 + 5, 3 * gib4 + 6, 7 * gib4,
                                             (std::uint64_t{1} << 40) + 3};
    FrameOffsets kept;
    for (const std::uint64_t offset : offsets)
        kept.push_back(offset);
    ASSERT_EQ(kept.size(), offsets.size());
    for (std::uint64_t k = 0; k < offsets.size(); ++k)
        EXPECT_EQ(kept[k], offsets[k]) << k;
}

TEST(OffsetOf, FrameNIsTheEndOfTheAudio)
{
    const PositionMap map = evenMap(3);
    EXPECT_EQ(map.offsetOf(0), 0u);
    EXPECT_EQ(map.offsetOf(2), 834u);
    EXPECT_EQ(map.offsetOf(3), 1251u);
}

struct WarmUpCase {
    const char* name;
    Header header;
    std::uint64_t frame;
    std::uint64_t warmUpFrame;
};

class WarmUp : public testing::TestWithParam<WarmUpCase> {};

// Decoding starts two frames early, and earlier still by as many frames as hold the largest
// bit reservoir (511 bytes for MPEG 1) past their headers and side information.
TEST_P(WarmUp, CoversTwoFramesAndTheirBitReservoir)
{
    const WarmUpCase& c = GetParam();
    MemorySource source(frames(c.header, 50));
    const auto map = buildPositionMap(source);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->warmUpFrameFor(c.frame), c.warmUpFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WarmUp,
    testing::Values(WarmUpCase{"first_frame", header128k, 0, 0}, WarmUpCase{"second_frame", header128k, 1, 0},
                    // 381 bytes of main data a frame: two frames hold 511.
                    WarmUpCase{"frames_of_128k", header128k, 30, 26},
                    WarmUpCase{"near_the_start", header128k, 3, 0},
                    // 68 bytes a frame: eight frames hold 511.
                    WarmUpCase{"frames_of_32k", header32k, 30, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Each frame of `source` from `from` up to `end`, as one fresh libmpg123 decoder, fed frame by
// frame as the player feeds it, decodes them.
std::vector<std::vector<std::int16_t>> decodedFrames(SourceFile& source, const PositionMap& map, std::uint64_t from,
                                                     std::uint64_t end)
{
    const std::unique_ptr<FrameDecoder> decoder = makeMpg123Decoder();
    FrameReader reader(source, map.offsetOf(from), map.offsetOf(end), map.firstFrame);
    std::vector<std::vector<std::int16_t>> decoded;
    while (const auto frame = reader.next()) {
        const std::span<const std::int16_t> samples = decoder->decode(frame->bytes)->samples;
        decoded.emplace_back(samples.begin(), samples.end());
    }
    return decoded;
}

class DecodingStart : public testing::TestWithParam<const char*> {};

// Begun at decodingStartFor(k), libmpg123 gives frame k and the two after it exactly as in the
// whole song's decoding, from every frame k: its reservoir and filters are filled, and its
// synthesis stands in the song's phase (one frame of MPEG 1 stereo, two of MPEG 1 mono and
// MPEG 2 stereo, four of MPEG 2 and 2.5 mono).
TEST_P(DecodingStart, GivesEveryFrameAsTheWholeSongsDecoding)
{
    PosixFileAccess files;
    const std::unique_ptr<SourceFile> source = files.openSource(fixturePath(GetParam())).file;
    const auto map = buildPositionMap(*source);
    ASSERT_TRUE(map && map->frameCount() > 30);
    const std::uint64_t n = map->frameCount();
    const auto whole = decodedFrames(*source, *map, 0, n);
    ASSERT_EQ(whole.size(), n);
    for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t start = map->decodingStartFor(k);
        const auto part = decodedFrames(*source, *map, start, std::min(n, k + 3));
        for (std::uint64_t j = k; j < std::min(n, k + 3); ++j)
            ASSERT_EQ(part[j - start], whole[j]) << "frame " << j << " decoded from " << start << " for " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodingStart,
                         testing::Values("cbr_128k.mp3", "vbr.mp3", "mono_44k.mp3", "stereo_22k.mp3",
                                         "mono_22k_mpeg2.mp3", "mpeg25_8k.mp3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

struct GaplessCase {
    const char* name;
    std::uint64_t frames;                      // of 1152 samples
    std::optional<mp3::EncoderGaps> lameGaps;  // the LAME extension's delay and padding
    bool xing;                                 // an Info frame, with or without the extension
    std::uint64_t begin;
    std::uint64_t end;
};

class Gapless : public testing::TestWithParam<GaplessCase> {};

// What a gapless decoder keeps of the decoder's whole output: after the encoder delay and the
// decoder's own 529 samples, and up to the padding less those 529; everything without a LAME
// extension; never more than the frames hold.
TEST_P(Gapless, KeepsWhatTheLameExtensionLeavesIn)
{
    const GaplessCase& c = GetParam();
    PositionMap map = evenMap(c.frames);
    if (c.xing)
        map.xing = mp3::XingFrame{};
    if (c.lameGaps) {
        map.xing->lameExtension = mp3::LameExtension{};
        mp3::setEncoderGaps(*map.xing->lameExtension, *c.lameGaps);
    }
    const PositionMap::SampleRange kept = map.gaplessSamples();
    EXPECT_EQ(kept.begin, c.begin);
    EXPECT_EQ(kept.end, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, Gapless,
    testing::Values(GaplessCase{"no_xing_frame", 100, std::nullopt, false, 0, 115200},
                    GaplessCase{"xing_frame_without_extension", 100, std::nullopt, true, 0, 115200},
                    GaplessCase{"lame_delay_and_padding", 100, mp3::EncoderGaps{576, 1200}, true, 1105, 114529},
                    GaplessCase{"padding_shorter_than_the_decoders_delay", 100, mp3::EncoderGaps{576, 300}, true,
                                1105, 115200},
                    GaplessCase{"song_shorter_than_the_delay", 1, mp3::EncoderGaps{2000, 0}, true, 1152, 1152}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Built once per source

TEST(PositionMaps, KeepsTheMapWhileTheFileIsUnchanged)
{
    PositionMaps maps;
    MemorySource source(frames(header128k, 100));
    const auto first = maps.mapOf(source);
    ASSERT_TRUE(first);
    const std::uint64_t readOnce = source.bytesRead;
    EXPECT_EQ(maps.mapOf(source), first);
    EXPECT_EQ(source.bytesRead, readOnce);

    source.touch();
    const auto rebuilt = maps.mapOf(source);
    EXPECT_NE(rebuilt, first);
    EXPECT_GT(source.bytesRead, readOnce);

    MemorySource other(frames(header128k, 100), 2);
    EXPECT_NE(maps.mapOf(other), rebuilt);
}

TEST(PositionMaps, KeptMapIsOnlyTheSameFilesAndNeverBuilt)
{
    PositionMaps maps;
    MemorySource source(frames(header128k, 100));
    EXPECT_FALSE(maps.keptMapOf(source));
    EXPECT_EQ(source.bytesRead, 0u);

    const auto built = maps.mapOf(source);
    EXPECT_EQ(maps.keptMapOf(source), built);

    MemorySource other(frames(header128k, 100), 2);
    EXPECT_FALSE(maps.keptMapOf(other));
    source.touch();
    EXPECT_FALSE(maps.keptMapOf(source));
    EXPECT_EQ(other.bytesRead, 0u);
}

TEST(PositionMaps, CancelledBuildIsNotKept)
{
    PositionMaps maps;
    MemorySource source(frames(header128k, 100));
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(maps.mapOf(source, cancelled));
    EXPECT_TRUE(maps.mapOf(source));
}

} // namespace
