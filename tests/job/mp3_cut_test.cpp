// SPDX-License-Identifier: MIT
// Cuts of real MP3 files, checked as players see them: the output decoded by libmpg123 and
// compared with the source's own sound between the marks, and the length players read.

#include "job/segment_cut.h"

#include "window/cut_output_check.h"
#include "window/posix_file_access.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "fakes/fake_files.h"
#include "fakes/armed_job.h"
#include "fakes/fake_ui.h"
#include "engine/player_test_support.h"
#include "engine/xing_frame.h"

#include <gtest/gtest.h>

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

// CRC-16 with the reflected polynomial 0xA001, as LAME checks its extension with.
std::uint16_t lameCrc(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

class Mp3Cut : public ::testing::Test, protected FakeUi {
protected:
    // Cuts `sourcePath` from `start` to `end` percent into a new output and gives its path.
    std::string cut(const std::string& sourcePath, int start, int end)
    {
        const std::string output = folder.file("cut-" + std::to_string(cuts++) + ".mp3");
        state = armedJob(sourcePath, output, start, end);
        view.told.clear();
        onCutClicked(context); // the faked cut thread runs it at once
        deliverCutNews(handlers);
        return output;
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
    int start;
    int end;
    const char* soundOf = nullptr; // the file whose decoding is this one's sound, when another
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.file << " marked " << c.start << " to " << c.end;
}

class MarkedStretch : public Mp3Cut, public ::testing::WithParamInterface<CutCase> {};

// The output decodes to exactly the frames the marks name, to the source's own sound there,
// and players read the stretch's own length.
TEST_P(MarkedStretch, DecodesToTheSourcesSoundBetweenTheMarksWithItsOwnLength)
{
    const CutCase& c = GetParam();
    const std::string source = fixturePath(c.file);
    const std::string output = cut(source, c.start, c.end);
    ASSERT_EQ(shownMessage(), successText);

    const auto map = mapOfFixture(c.file);
    expectSourceFrames(output, fixturePath(c.soundOf ? c.soundOf : c.file), *map, map->frameAt(c.start),
                       map->frameAt(c.end));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MarkedStretch,
    ::testing::Values(CutCase{"cbr_128k.mp3", 36, 43}, CutCase{"cbr_128k.mp3", 0, 11}, CutCase{"cbr_128k.mp3", 50, 100},
                      CutCase{"cbr_128k.mp3", 0, 100}, CutCase{"cbr_no_xing.mp3", 36, 43}, CutCase{"vbr.mp3", 36, 43},
                      CutCase{"vbr.mp3", 0, 11}, CutCase{"id3v23_cover.mp3", 36, 43},
                      CutCase{"id3v23_cover.mp3", 0, 11}, CutCase{"id3v24_cover.mp3", 33, 38},
                      CutCase{"vbr_id3v23_cover.mp3", 36, 43}, CutCase{"vbr_id3v24_cover.mp3", 0, 11},
                      CutCase{"mono_22k_mpeg2.mp3", 20, 80}, CutCase{"mpeg25_8k.mp3", 10, 90},
                      CutCase{"junk_prefix.mp3", 36, 43, "cbr_128k.mp3"}, CutCase{"id3v1.mp3", 36, 43}));

// The output is the source's leading tag, a Xing/Info frame of its own, the source's frames
// between the marks unchanged, then the source's ID3v1 tag.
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
    const std::uint64_t framesBytes = map->offsetOf(end) - map->offsetOf(first);
    EXPECT_EQ(xing->frameCount, end - first);
    EXPECT_EQ(xing->byteCount, header->frameBytes + framesBytes);
    EXPECT_FALSE(xing->variableBitRate);

    const std::uint64_t framesAt = tag + header->frameBytes;
    ASSERT_EQ(output.size(), framesAt + framesBytes + 128);
    EXPECT_EQ(slice(output, framesAt, framesAt + framesBytes),
              slice(sourceBytes, map->offsetOf(first), map->offsetOf(end)));
    EXPECT_EQ(slice(output, output.size() - 128, output.size()), id3v1);
}

TEST_F(Mp3Cut, PlainConstantBitRateSourceGivesPlainOutput)
{
    const std::string source = fixturePath("cbr_no_xing.mp3");
    const Bytes output = bytesOf(cut(source, 36, 43));
    const auto map = mapOfFixture("cbr_no_xing.mp3");
    EXPECT_EQ(output, slice(bytesOf(source), map->offsetOf(map->frameAt(36)), map->offsetOf(map->frameAt(43))));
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

// The encoder delay holds only where the stretch starts at the first frame, the padding only
// where it ends at the last; the extension's CRC is made anew.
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
    EXPECT_EQ(gaps.delay, GetParam().keepsDelay ? original.delay : 0);
    EXPECT_EQ(gaps.padding, GetParam().keepsPadding ? original.padding : 0);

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

INSTANTIATE_TEST_SUITE_P(Marks, NoWholeFrame,
                         ::testing::Values(SilentCase{"cbr_128k.mp3", 40, 40, endNotAfterStart},
                                           SilentCase{"cbr_128k.mp3", 60, 40, endNotAfterStart},
                                           // 20 frames: 50 % and 51 % name the same frame.
                                           SilentCase{"short.mp3", 50, 51, lessThanAFrame},
                                           SilentCase{"id3v24_cover.mp3", 0, 0, endNotAfterStart}));

} // namespace
