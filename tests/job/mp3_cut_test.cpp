// SPDX-License-Identifier: MIT
// Cuts of real MP3 files, checked as players see them: the output decoded by libmpg123 and
// compared with the source's own sound between the marks, and the length players read.

#include "job/segment_cut.h"

#include "window/cut_output_check.h"
#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "fakes/fake_files.h"
#include "fakes/armed_job.h"
#include "fakes/fake_ui.h"
#include "engine/mp3_crcs.h"
#include "engine/player_test_support.h"
#include "engine/xing_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string readErrorText = "取数据错误，请重试!";
const std::string successText = "分割成功!";

Bytes bytesOf(const std::string& path)
{
    const std::string text = readFile(path);
    return Bytes(text.begin(), text.end());
}

Bytes slice(const Bytes& bytes, std::uint64_t from, std::uint64_t to)
{
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(to));
}

class Mp3Cut : public ::testing::Test, protected FakeUi {
protected:
    // Cuts `sourcePath` from `start` to `end` into a new output, with the fades and the volume
    // of `gain` chosen in the menu, and gives its path.
    std::string cut(const std::string& sourcePath, SongPlace start, SongPlace end, const StretchGain& gain = {})
    {
        state = armedJob(sourcePath, "", start, end);
        state.settings.fadeInMilliseconds = std::int32_t(std::lround(gain.fadeInSeconds * 1000));
        state.settings.fadeOutMilliseconds = std::int32_t(std::lround(gain.fadeOutSeconds * 1000));
        state.settings.volumeSteps = gain.volumeSteps;
        return cutAsMarked();
    }
    // Cuts the stretch as the job marks it into a new output and gives its path.
    std::string cutAsMarked()
    {
        state.outputPath = folder.file("cut-" + std::to_string(cuts++) + ".mp3");
        view.told.clear();
        onCutClicked(context); // the faked cut thread runs it at once
        deliverCutNews(handlers);
        return state.outputPath;
    }
    std::string shownMessage() const { return view.told.empty() ? "" : view.told.back().text; }

    TempFolder folder;
    JobState state;
    PosixFileAccess files;
    HandlerContext context = contextWith(state, files);
    JobHandlers handlers{context};
    int cuts = 0;
};

struct CutCase {
    const char* file;
    SongPlace start;
    SongPlace end;
    const char* soundOf = nullptr; // the file whose decoding is this one's sound, when another
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.file << " marked " << describe(c.start) << " to " << describe(c.end);
}

class MarkedStretch : public Mp3Cut, public ::testing::WithParamInterface<CutCase> {};

// The output decodes to exactly the source's own samples of the frames the marks name, and
// players read the stretch's own length.
TEST_P(MarkedStretch, DecodesToTheSourcesSoundBetweenTheMarksWithItsOwnLength)
{
    const CutCase& c = GetParam();
    const std::string source = fixturePath(c.file);
    const std::string output = cut(source, c.start, c.end);
    ASSERT_EQ(shownMessage(), successText);

    const auto map = mapOfFixture(c.file);
    expectSourceFrames(output, fixturePath(c.soundOf ? c.soundOf : c.file), *map, frameOrEnd(*map, c.start),
                       frameOrEnd(*map, c.end));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MarkedStretch,
    ::testing::Values(CutCase{"cbr_128k.mp3", 36, 43}, CutCase{"cbr_128k.mp3", 0, 11}, CutCase{"cbr_128k.mp3", 50, 100},
                      CutCase{"cbr_128k.mp3", 0, 100}, CutCase{"cbr_128k.mp3", 1, 2}, CutCase{"cbr_no_xing.mp3", 36, 43},
                      CutCase{"cbr_no_xing.mp3", 50, 100}, CutCase{"vbr.mp3", 0, 11}, CutCase{"vbr.mp3", 36, 43},
                      CutCase{"vbr.mp3", 50, 100}, CutCase{"vbr_id3v23_cover.mp3", 36, 43},
                      CutCase{"noise_vbr_cover.mp3", 36, 43}, CutCase{"noise_vbr_cover.mp3", 50, 100},
                      CutCase{"id3v23_cover.mp3", 36, 43}, CutCase{"id3v23_cover.mp3", 0, 11},
                      CutCase{"id3v24_cover.mp3", 33, 38}, CutCase{"vbr_id3v24_cover.mp3", 0, 11},
                      // Frames 23, 56 and 58 of 117, 4 and 16 of 44: where libmpg123 can
                      // synthesize the first frame in the phase of the whole song's decoding.
                      CutCase{"mono_22k_mpeg2.mp3", 20, 80}, CutCase{"mono_22k_mpeg2.mp3", 48, 100},
                      CutCase{"mono_22k_mpeg2.mp3", 50, 100},
                      CutCase{"mpeg25_8k.mp3", 10, 90}, CutCase{"mpeg25_8k.mp3", 37, 60},
                      // The loud noise begins 8 s into 12 s: at frame 307 of 459, 67 %, after
                      // frames so quiet that the reservoir has filled up.
                      CutCase{"quiet_then_loud.mp3", 67, 80}, CutCase{"quiet_then_loud.mp3", 67, 100},
                      // Deep in the faint tone, whose frames draw on twenty frames before them.
                      CutCase{"quiet_mpeg2.mp3", 80, 100}, CutCase{"quiet_mpeg2.mp3", 90, 100},
                      CutCase{"junk_prefix.mp3", 36, 43, "cbr_128k.mp3"}, CutCase{"id3v1.mp3", 36, 43},
                      // Tags after the audio, in any order, are no part of it. ffmpeg takes the
                      // frames in the picture of the ID3v2 tag for sound: vbr.mp3 is the song.
                      CutCase{"ape_after_id3v2.mp3", 0, 100, "vbr.mp3"}, CutCase{"ape_after_lyrics3.mp3", 0, 100},
                      // Without a Xing frame: one is written, after a silent frame.
                      CutCase{"vbr_no_tag.mp3", 0, 100}, CutCase{"vbr_no_tag.mp3", 0, 11},
                      // MPEG 1 mono and MPEG 2 stereo, whose synthesis phase turns every two frames.
                      CutCase{"stereo_22k.mp3", 36, 43}, CutCase{"mono_44k.mp3", 36, 43},
                      // Marks at frames between whole percentages, as the mark keys take and
                      // move them: cbr_128k.mp3 and vbr.mp3 have 116 frames, mono_22k_mpeg2.mp3
                      // 117; quiet_then_loud.mp3's loud noise begins at frame 307.
                      CutCase{"cbr_128k.mp3", SongFrame{0}, SongFrame{7}},
                      CutCase{"cbr_128k.mp3", SongFrame{37}, SongFrame{116}},
                      CutCase{"vbr.mp3", SongFrame{43}, Percent{43}},
                      CutCase{"mono_22k_mpeg2.mp3", SongFrame{56}, SongFrame{101}},
                      CutCase{"quiet_then_loud.mp3", SongFrame{306}, SongFrame{380}}));

// The marks moved frame by frame from whole percentages, with the keys and the wheel, are cut
// where they stand: 36 % of cbr_128k.mp3's 116 frames is frame 41, 43 % frame 49.
TEST_F(Mp3Cut, AStretchMovedFrameByFrameCutsToExactlyThoseFrames)
{
    const std::string source = fixturePath("cbr_128k.mp3");
    state = armedJob(source, "", 36, 43);
    state.songMap = mapOfFixture("cbr_128k.mp3");
    state.currentMark = Mark::start;
    handlers.currentMarkStepped(1, MarkStep::frame);
    handlers.markWheeled(Mark::end, -1, MarkStep::tenthOfASecond);
    ASSERT_EQ(state.startMark, SongPlace{SongFrame{42}});
    ASSERT_EQ(state.endMark, SongPlace{SongFrame{45}});
    const std::string output = cutAsMarked();
    ASSERT_EQ(shownMessage(), successText);
    expectSourceFrames(output, source, *state.songMap, 42, 45);
}

// Gapless libmpg123's decoding of the output, and the source's own samples of the frames
// [first, end) that the marks name.
struct DecodedCut {
    std::vector<std::int16_t> cut;
    std::vector<std::int16_t> stretch;
    std::size_t frameSamples = 0; // samples of one frame, all channels
};

DecodedCut decodedCut(const std::string& file, const std::string& output, int start, int end)
{
    const auto map = mapOfFixture(file);
    const ReferenceSound whole = decodeWithMpg123(fixturePath(file), Trimming::gapless);
    const int channels = whole.format.channels;
    return {decodeWithMpg123(output, Trimming::gapless).samples,
            stretchOf(whole.samples, channels, *map, map->frameAt(start), map->frameAt(end)),
            map->firstFrame.samplesPerFrame * std::size_t(channels)};
}

// In vbr.mp3 the chirp is coded in frames of 156 bytes whose main data begins up to 507 bytes
// back, five frames: more warm-up than the encoder delay holds. The frame before the stretch
// is rebuilt instead, with main_data_begin 0 and room for all the reservoir the stretch draws
// on, and it is the only warm-up frame; the stretch's frames follow unchanged.
TEST_F(Mp3Cut, AReservoirReachingPastTheLongestWarmUpIsRebuiltIntoOneFrame)
{
    const std::string output = cut(fixturePath("vbr.mp3"), 36, 43);
    ASSERT_EQ(shownMessage(), successText);
    const Bytes bytes = bytesOf(output);
    const auto header = mp3::parseFrameHeader(bytes);
    const auto xing = mp3::readXingFrame(std::span(bytes).first(header->frameBytes), *header);
    ASSERT_TRUE(xing && xing->lameExtension);
    EXPECT_EQ(mp3::encoderGaps(*xing->lameExtension).delay, 1152 - 529);

    const auto map = mapOfFixture("vbr.mp3");
    const std::uint64_t first = map->frameAt(36);
    const std::uint64_t end = map->frameAt(43);
    EXPECT_EQ(xing->frameCount, end - first + 1);
    const std::span rebuilt = std::span(bytes).subspan(header->frameBytes);
    const auto rebuiltHeader = mp3::parseFrameHeader(rebuilt);
    ASSERT_TRUE(rebuiltHeader);
    EXPECT_EQ(mp3::mainDataBegin(rebuilt, *rebuiltHeader), 0u);
    const Bytes source = bytesOf(fixturePath("vbr.mp3"));
    const auto replaced = mp3::parseFrameHeader(std::span(source).subspan(map->offsetOf(first - 1)));
    EXPECT_GT(rebuiltHeader->frameBytes, replaced->frameBytes);
    const std::uint64_t framesAt = header->frameBytes + rebuiltHeader->frameBytes;
    EXPECT_EQ(xing->byteCount, framesAt + map->offsetOf(end) - map->offsetOf(first));
    EXPECT_EQ(slice(bytes, framesAt, bytes.size()), slice(source, map->offsetOf(first), map->offsetOf(end)));
}

// libmpg123 rounds its synthesis sums differently in each phase of its synthesis buffer, which
// turns with each granule of each channel and returns after four; gapless, it decodes at most
// four frames before the first sample it gives. An MPEG 2 mono stretch starting at frame 17
// would need a warm-up of one frame, or of five decoded, to start in the song's phase; it needs
// two at least and libmpg123 decodes four at most, so libmpg123 gives it one step off in a few
// samples. ffmpeg decodes it exactly.
TEST_F(Mp3Cut, AnMpeg2StretchOutOfLibmpg123sPhaseDiffersOnlyByRounding)
{
    const std::string output = cut(fixturePath("mono_22k_mpeg2.mp3"), 15, 100);
    ASSERT_EQ(shownMessage(), successText);
    const DecodedCut decoded = decodedCut("mono_22k_mpeg2.mp3", output, 15, 100);
    ASSERT_EQ(decoded.cut.size(), decoded.stretch.size());
    long differing = 0;
    for (std::size_t i = 0; i < decoded.cut.size(); ++i) {
        EXPECT_LE(std::abs(decoded.cut[i] - decoded.stretch[i]), 1) << "sample " << i;
        differing += decoded.cut[i] != decoded.stretch[i];
    }
    EXPECT_GT(differing, 0);
    EXPECT_LT(differing, 100);

    const auto map = mapOfFixture("mono_22k_mpeg2.mp3");
    if (const auto whole = decodeWithFfmpeg(fixturePath("mono_22k_mpeg2.mp3")))
        expectSameSamples(*decodeWithFfmpeg(output), stretchOf(*whole, 1, *map, map->frameAt(15), map->frameAt(100)),
                          "ffmpeg");
}

// The output is the source's leading tag, a Xing/Info frame of its own, a few frames to warm
// the decoder up, the source's frames between the marks unchanged, then the source's ID3v1 tag.
TEST_F(Mp3Cut, OutputIsTagXingFrameSourceFramesThenId3v1Tag)
{
    Bytes sourceBytes = bytesOf(fixturePath("id3v23_cover.mp3"));
    Bytes id3v1(128, 0);
    std::copy_n("TAGChirp", 8, id3v1.begin());
    sourceBytes.insert(sourceBytes.end(), id3v1.begin(), id3v1.end());
    const std::string source = folder.file("source.mp3");
    writeFile(source, std::string(sourceBytes.begin(), sourceBytes.end()));

    const Bytes output = bytesOf(cut(source, 36, 43));
    ASSERT_EQ(shownMessage(), successText);

    const auto map = buildPositionMap(*files.openSource(source).file);
    const std::uint64_t first = map->frameAt(36);
    const std::uint64_t end = map->frameAt(43);
    const std::uint64_t tag = map->leadingTagBytes;
    ASSERT_EQ(tag, 400'043u);
    EXPECT_EQ(slice(output, 0, tag), slice(sourceBytes, 0, tag));

    const auto header = mp3::parseFrameHeader(std::span(output).subspan(tag));
    ASSERT_TRUE(header);
    const auto xing = mp3::readXingFrame(std::span(output).subspan(tag, header->frameBytes), *header);
    ASSERT_TRUE(xing);
    ASSERT_TRUE(xing->frameCount);
    const std::uint64_t warmUp = *xing->frameCount - (end - first);
    EXPECT_GE(warmUp, 1u);
    EXPECT_LE(warmUp, 4u);
    const std::uint64_t framesBytes = map->offsetOf(end) - map->offsetOf(first);
    ASSERT_GT(output.size(), tag + header->frameBytes + framesBytes + 128);
    EXPECT_EQ(xing->byteCount, output.size() - tag - 128);

    const std::uint64_t framesAt = output.size() - 128 - framesBytes;
    EXPECT_EQ(slice(output, framesAt, framesAt + framesBytes),
              slice(sourceBytes, map->offsetOf(first), map->offsetOf(end)));
    EXPECT_EQ(slice(output, output.size() - 128, output.size()), id3v1);
}

// Cut from the first frame, a source without a Xing frame gives its frames as they are.
TEST_F(Mp3Cut, PlainConstantBitRateSourceFromTheStartGivesPlainOutput)
{
    const std::string source = fixturePath("cbr_no_xing.mp3");
    const Bytes output = bytesOf(cut(source, 0, 43));
    const auto map = mapOfFixture("cbr_no_xing.mp3");
    EXPECT_EQ(output, slice(bytesOf(source), map->offsetOf(0), map->offsetOf(map->frameAt(43))));
}

// The job's fades and volume reach the window's cut: its stretch begins and ends in digital
// silence and is louder between; a volume that would clip is refused in a message that names
// the nearest one that fits, and nothing is written.
TEST_F(Mp3Cut, GivesTheStretchTheJobsFadesAndVolume)
{
    context.makeDecoder = makeMpg123Decoder;
    const std::string plain = cut(fixturePath("cbr_128k.mp3"), 10, 90);
    const std::string faded = cut(fixturePath("cbr_128k.mp3"), 10, 90, {0.5, 1, 2});
    ASSERT_EQ(shownMessage(), successText);
    const std::vector<std::int16_t> samples = decodeWithMpg123(faded, Trimming::gapless).samples;
    const std::vector<std::int16_t> plainSamples = decodeWithMpg123(plain, Trimming::gapless).samples;
    ASSERT_EQ(samples.size(), plainSamples.size());
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 0);
    EXPECT_NEAR(samples[samples.size() / 2], plainSamples[samples.size() / 2] * std::sqrt(2.0), 1.0);

    const std::string refused = cut(fixturePath("cbr_128k.mp3"), 10, 90, {0, 0, 5});
    ASSERT_FALSE(view.told.empty());
    EXPECT_EQ(view.told.back().text, "音量 +7.5 dB 会使这一段削波；最接近的可用音量为 +6 dB。");
    EXPECT_EQ(view.told.back().kind, MessageKind::error);
    EXPECT_FALSE(fs::exists(refused));
}

struct GapsCase {
    int start;
    int end;
    bool keepsDelay;
    bool keepsPadding;
};

void PrintTo(const GapsCase& c, std::ostream* out)
{
    *out << c.start << " to " << c.end;
}

class LameGaps : public Mp3Cut, public ::testing::WithParamInterface<GapsCase> {};

// The source's encoder delay holds only where the stretch starts at the first frame, its
// padding only where it ends at the last. Elsewhere the delay is the warm-up frames' samples
// less the decoder's own delay of 529, and the padding is the decoder's delay, so that gapless
// decoders drop the warm-up and nothing at the end. The extension's CRC is made anew.
TEST_P(LameGaps, KeptOnlyWhereTheyStillHold)
{
    const std::string source = fixturePath("cbr_128k.mp3");
    const auto sourceMap = mapOfFixture("cbr_128k.mp3");
    const mp3::EncoderGaps original = mp3::encoderGaps(*sourceMap->xing->lameExtension);
    ASSERT_EQ(original.delay, 576);
    ASSERT_EQ(original.padding, 756);

    const Bytes output = bytesOf(cut(source, GetParam().start, GetParam().end));
    const auto header = mp3::parseFrameHeader(output);
    const std::span frame = std::span(output).first(header->frameBytes);
    const auto xing = mp3::readXingFrame(frame, *header);
    ASSERT_TRUE(xing && xing->lameExtension);
    const mp3::EncoderGaps gaps = mp3::encoderGaps(*xing->lameExtension);
    const std::uint64_t warmUp = *xing->frameCount - (sourceMap->frameAt(GetParam().end) - sourceMap->frameAt(GetParam().start));
    EXPECT_EQ(warmUp == 0, GetParam().keepsDelay);
    EXPECT_EQ(gaps.delay, GetParam().keepsDelay ? original.delay : warmUp * 1152 - 529);
    EXPECT_EQ(gaps.padding, GetParam().keepsPadding ? original.padding : 529);

    const std::size_t crcAt = 4 + mp3::sideInfoBytes(*header) + 120 + 34;
    EXPECT_EQ(lameCrc(frame.first(crcAt)), frame[crcAt] << 8 | frame[crcAt + 1]);
}

INSTANTIATE_TEST_SUITE_P(Stretches, LameGaps,
                         ::testing::Values(GapsCase{0, 50, true, false}, GapsCase{50, 100, false, true},
                                           GapsCase{20, 60, false, false}, GapsCase{0, 100, true, true}));

struct SilentCase {
    const char* file;
    int start;
    int end;
    const char* cause; // the message's second line
};

void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.file << " marked " << c.start << " to " << c.end;
}

class NoWholeFrame : public Mp3Cut, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(NoWholeFrame, ShowsTheReadErrorWithWhyAndWritesNothing)
{
    const std::string output = cut(fixturePath(GetParam().file), GetParam().start, GetParam().end);
    EXPECT_EQ(shownMessage(), readErrorText + "\n" + GetParam().cause);
    EXPECT_FALSE(fs::exists(output));
}

const char* const endNotAfterStart = "结束位置不在开始位置之后";
const char* const lessThanAFrame = "标记之间不足一帧";

const char* const noAudioFrames = "文件中没有MPEG音频帧";
const char* const freeFormatUnsupported = "不支持自由格式的MP3";

INSTANTIATE_TEST_SUITE_P(Marks, NoWholeFrame,
                         ::testing::Values(SilentCase{"cbr_128k.mp3", 40, 40, endNotAfterStart},
                                           SilentCase{"cbr_128k.mp3", 60, 40, endNotAfterStart},
                                           // 20 frames: 50 % and 51 % name the same frame.
                                           SilentCase{"short.mp3", 50, 51, lessThanAFrame},
                                           SilentCase{"id3v24_cover.mp3", 0, 0, endNotAfterStart},
                                           // A LAME Info frame and nothing to play.
                                           SilentCase{"info_only.mp3", 0, 100, noAudioFrames},
                                           SilentCase{"info_only_tagged.mp3", 0, 100, noAudioFrames},
                                           // Players play it; a cut by its bytes would break it.
                                           SilentCase{"free_format.mp3", 0, 100, freeFormatUnsupported},
                                           SilentCase{"free_format.mp3", 20, 30, freeFormatUnsupported}));

// A stretch from the first frame of a source without a Xing frame whose bit rate varies: its own
// Xing frame, whose LAME extension drops exactly the frame of silence that follows it, so that
// libmpg123 (which drops its delay of 529 samples after any Xing frame) and ffmpeg (which drops
// nothing without an extension) both give the source's samples from its first.
TEST_F(Mp3Cut, AVariableBitRateStretchFromTheStartWithoutXingFrameBeginsWithASilentFrame)
{
    const Bytes output = bytesOf(cut(fixturePath("vbr_no_tag.mp3"), 0, 11));
    ASSERT_EQ(shownMessage(), successText);
    const auto header = mp3::parseFrameHeader(output);
    const auto xing = mp3::readXingFrame(std::span(output).first(header->frameBytes), *header);
    ASSERT_TRUE(xing && xing->lameExtension);
    EXPECT_EQ(mp3::encoderGaps(*xing->lameExtension).delay, 1152 - 529);
    const std::span silent = std::span(output).subspan(header->frameBytes);
    const auto silentHeader = mp3::parseFrameHeader(silent);
    ASSERT_TRUE(silentHeader);
    EXPECT_TRUE(std::all_of(silent.begin() + 4, silent.begin() + silentHeader->frameBytes,
                            [](std::uint8_t byte) { return byte == 0; }));
    const auto map = mapOfFixture("vbr_no_tag.mp3");
    EXPECT_EQ(xing->frameCount, map->frameAt(11) + 1);
    const Bytes source = bytesOf(fixturePath("vbr_no_tag.mp3"));
    EXPECT_EQ(slice(output, header->frameBytes + silentHeader->frameBytes, output.size()),
              slice(source, 0, map->offsetOf(map->frameAt(11))));
}

} // namespace
