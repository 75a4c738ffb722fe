// SPDX-License-Identifier: MIT
#include "job/segment_cut.h"

#include "window/posix_file_access.h"
#include "job/job_state.h"
#include "fakes/fake_files.h"
#include "fakes/armed_job.h"
#include "fakes/fake_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string readErrorText = "取数据错误，请重试!";
const std::string successText = "分割成功!";
const std::string errorTitle = "Quorvel1.0版 提示您...";
const std::string successTitle = "Quorvel1.0版提示您...";

// The failed write's message: the output, then the cause on a second line.
std::string writeErrorText(const std::string& output, const std::string& cause)
{
    return "无法写入输出文件：" + output + "\n" + cause;
}

// The read error's message, with the cause on a second line where there is one.
std::string readErrorWith(const std::string& cause)
{
    return cause.empty() ? readErrorText : readErrorText + "\n" + cause;
}

// The log of a cut that runs the bar up to full, tells `message` and empties the bar.
CallLog barRunThenMessage(const std::string& message)
{
    return {"run cut progress", "tell " + message, "reset cut progress"};
}

// Offset and count of the stretch between two marks: each is truncated on its own.
struct Stretch {
    std::int64_t offset;
    std::int64_t count;
};

Stretch stretchOf(std::int64_t length, int start, int end)
{
    const double onePercent = static_cast<double>(length) / 100.0;
    return {static_cast<std::int64_t>(onePercent * start),
            static_cast<std::int64_t>(onePercent * (static_cast<double>(end) - start))};
}

class SegmentCutTest : public ::testing::Test, protected FakeUi {
protected:
    void prepareJob(const std::string& sourcePath, const std::string& outputPath, int start, int end)
    {
        state = armedJob(sourcePath, outputPath, start, end);
    }
    void prepareJob(int start, int end) { prepareJob(source, output, start, end); }

    void cut() { onCutClicked(context); }

    void expectOnlyMessage(const std::string& text, MessageKind kind, const std::string& title)
    {
        ASSERT_EQ(view.told.size(), 1u);
        EXPECT_EQ(view.told[0].text, text);
        EXPECT_EQ(view.told[0].kind, kind);
        EXPECT_EQ(view.told[0].title, title);
    }

    TempFolder folder;
    const std::string source = folder.file("source.mp3");
    const std::string output = folder.file("out.mp3");
    JobState state;
    PosixFileAccess files;
    HandlerContext context = contextWith(state, files);
};

// --- Which bytes are cut ------------------------------------------------------------------

struct ByteCase {
    std::int64_t length;
    int start;
    int end;
    std::int64_t firstByte;
    std::int64_t count;
};

void PrintTo(const ByteCase& c, std::ostream* out)
{
    *out << c.length << " bytes marked " << c.start << " to " << c.end;
}

class CutBytesTest : public SegmentCutTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(CutBytesTest, WritesExactlyTheMarkedBytesThenReportsSuccess)
{
    const ByteCase& c = GetParam();
    writeFile(source, patternBytes(c.length));
    prepareJob(c.start, c.end);
    std::string outputWhileMessageShown;
    bool barFullWhileMessageShown = false;
    view.whileTelling = [&] {
        outputWhileMessageShown = readFile(output);
        barFullWhileMessageShown = view.cutProgressFull;
    };

    cut();

    EXPECT_EQ(readFile(output), patternBytes(c.count, c.firstByte));
    expectOnlyMessage(successText, MessageKind::information, successTitle);
    EXPECT_EQ(outputWhileMessageShown, readFile(output)) << "written before the success message";
    EXPECT_TRUE(barFullWhileMessageShown);
    EXPECT_EQ(log, barRunThenMessage(successText));
    EXPECT_EQ(readFile(source), patternBytes(c.length));
}

INSTANTIATE_TEST_SUITE_P(Stretches, CutBytesTest,
                         ::testing::Values(ByteCase{1000, 25, 75, 250, 500}, ByteCase{1001, 33, 67, 330, 340},
                                           // 0.29 × 100 is 28.999999999999996 in doubles.
                                           ByteCase{29, 0, 100, 0, 28}, ByteCase{1000, 0, 100, 0, 1000},
                                           ByteCase{1000, 99, 100, 990, 10},
                                           // Ends a byte before 10.05 × 67 = 673.35 would.
                                           ByteCase{1005, 33, 67, 331, 341}));

// A source of 3 GiB, sparse, with marker bytes around the stretch and at the 2 GiB line.
struct HugeCase {
    int start;
    int end;
};

void PrintTo(const HugeCase& c, std::ostream* out)
{
    *out << "3 GiB marked " << c.start << " to " << c.end;
}

class HugeSourceTest : public SegmentCutTest, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(HugeSourceTest, CutsStretchBeyondTwoGibibytesExactly)
{
    constexpr std::int64_t length = 3LL << 30;
    const Stretch stretch = stretchOf(length, GetParam().start, GetParam().end);
    std::string expected(static_cast<std::size_t>(stretch.count), '\0');
    {
        std::ofstream out(source, std::ios::binary);
        const auto mark = [&](std::int64_t at, char byte) {
            if (at >= length)
                return;
            out.seekp(at);
            out.put(byte);
            if (at >= stretch.offset && at < stretch.offset + stretch.count)
                expected[static_cast<std::size_t>(at - stretch.offset)] = byte;
        };
        mark(stretch.offset - 1, 'b');
        mark(stretch.offset, 'F');
        mark(2LL << 30, 'G');
        mark(stretch.offset + stretch.count - 1, 'L');
        mark(stretch.offset + stretch.count, 'a');
        mark(length - 1, 'z');
    }
    prepareJob(GetParam().start, GetParam().end);

    cut();

    expectOnlyMessage(successText, MessageKind::information, successTitle);
    const std::string written = readFile(output);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Marks, HugeSourceTest,
                         ::testing::Values(HugeCase{66, 68},   // across the 2 GiB line
                                           HugeCase{99, 100}), // starting past it, up to the end
                         [](const auto& info) {
                             return std::to_string(info.param.start) + "To" + std::to_string(info.param.end);
                         });

// --- When nothing happens -----------------------------------------------------------------

struct IdleCase {
    const char* name;
    bool stretchArmed;
    bool outputChosen;
};

void PrintTo(const IdleCase& c, std::ostream* out)
{
    *out << c.name;
}

class IdleCutTest : public SegmentCutTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleCutTest, DoesNothingAtAll)
{
    writeFile(source, patternBytes(1000));
    prepareJob(25, 75);
    state.stretchArmed = GetParam().stretchArmed;
    if (!GetParam().outputChosen)
        state.outputPath.clear();

    cut();

    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(fs::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Idle, IdleCutTest,
                         ::testing::Values(IdleCase{"StartMarkTakenAfterEndMark", false, true},
                                           IdleCase{"NoOutputChosen", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Read errors --------------------------------------------------------------------------

struct ReadErrorCase {
    const char* name;
    std::int64_t sourceLength; // -1: no file written
    std::string sourceName;
    int start;
    int end;
    std::string cause; // the message's second line
};

void PrintTo(const ReadErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadErrorTest : public SegmentCutTest, public ::testing::WithParamInterface<ReadErrorCase> {};

TEST_P(ReadErrorTest, ShowsReadErrorAndWritesNothing)
{
    const ReadErrorCase& c = GetParam();
    if (c.sourceLength >= 0)
        writeFile(source, patternBytes(c.sourceLength));
    prepareJob(c.sourceName.empty() ? "" : folder.file(c.sourceName), output, c.start, c.end);
    const std::set<std::string> namesBefore = folder.names();

    cut();

    expectOnlyMessage(readErrorWith(c.cause), MessageKind::error, errorTitle);
    EXPECT_EQ(log, CallLog{"tell " + readErrorWith(c.cause)}) << "the bar stays as it was";
    EXPECT_EQ(folder.names(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Errors, ReadErrorTest,
                         ::testing::Values(ReadErrorCase{"NoSourceChosen", 1000, "", 25, 75, "文件不存在"},
                                           ReadErrorCase{"SourceMissing", -1, "source.mp3", 25, 75, "文件不存在"},
                                           ReadErrorCase{"SourceIsAFolder", -1, ".", 25, 75, "不是普通文件"},
                                           ReadErrorCase{"MarksEqual", 1000, "source.mp3", 40, 40,
                                                         "结束位置不在开始位置之后"},
                                           ReadErrorCase{"MarksReversed", 1000, "source.mp3", 60, 40,
                                                         "结束位置不在开始位置之后"},
                                           // Files without MPEG audio are cut by bytes.
                                           ReadErrorCase{"SourceEmpty", 0, "source.mp3", 0, 100,
                                                         "标记之间不足一个字节"},
                                           ReadErrorCase{"StretchUnderOneByte", 50, "source.mp3", 50, 51,
                                                         "标记之间不足一个字节"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Sources that may not be written ------------------------------------------------------

TEST_F(SegmentCutTest, CutsRunningExecutableThatNobodyMayWrite)
{
    // Even root cannot open a running program for writing (ETXTBSY). What the cut takes of
    // it depends on whether its bytes happen to look like MPEG audio; that it is cut at all
    // is what counts here.
    prepareJob(fs::read_symlink("/proc/self/exe").string(), output, 10, 20);

    cut();

    expectOnlyMessage(successText, MessageKind::information, successTitle);
    EXPECT_GT(fs::file_size(output), 0u);
}

TEST_F(SegmentCutTest, CutsReadOnlySource)
{
    writeFile(source, patternBytes(1000));
    fs::permissions(source, fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_all);
    prepareJob(25, 75);

    EXPECT_EQ(runUnprivileged([&] {
                  cut();
                  return readFile(output) == patternBytes(500, 250) && view.told.size() == 1 &&
                         view.told[0].text == successText;
              }),
              std::optional(true));
}

// --- Failed writes ------------------------------------------------------------------------

// The output names the source itself; the cut must not destroy the bytes it copies.
struct SameFileCase {
    const char* name;
    const char* outputName;
};

void PrintTo(const SameFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutputIsSourceTest : public SegmentCutTest, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(OutputIsSourceTest, LeavesSourceUnchangedAndReportsFailedWrite)
{
    writeFile(source, patternBytes(1000));
    fs::create_directory(folder.file("sub"));
    fs::create_symlink(source, folder.file("symbolic.mp3"));
    fs::create_hard_link(source, folder.file("hard.mp3"));
    const std::string sameFile = folder.file(GetParam().outputName);
    prepareJob(source, sameFile, 25, 75);
    const std::set<std::string> namesBefore = folder.names();

    cut();

    EXPECT_EQ(readFile(source), patternBytes(1000));
    expectOnlyMessage(writeErrorText(sameFile, "输出文件就是源文件"), MessageKind::error, errorTitle);
    EXPECT_EQ(log, barRunThenMessage(writeErrorText(sameFile, "输出文件就是源文件")));
    EXPECT_EQ(folder.names(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Names, OutputIsSourceTest,
                         ::testing::Values(SameFileCase{"SamePath", "source.mp3"},
                                           SameFileCase{"OtherSpelling", "sub/../source.mp3"},
                                           SameFileCase{"SymbolicLink", "symbolic.mp3"},
                                           SameFileCase{"HardLink", "hard.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case makes the write fail while an earlier output "out.mp3" exists.
struct FailedWriteCase {
    const char* name;
    std::string outputName;
    std::string cause; // the message's second line
    bool diskFull = false;
};

void PrintTo(const FailedWriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedWriteTest : public SegmentCutTest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWriteTest, ReportsFailureAndLeavesEarlierOutputUntouched)
{
    const FailedWriteCase& c = GetParam();
    writeFile(source, patternBytes(1000));
    writeFile(output, "earlier output");
    fs::create_directory(folder.file("folder"));
    const std::string target = folder.file(c.outputName);
    prepareJob(source, target, 0, 100);
    const std::set<std::string> namesBefore = folder.names();

    if (c.diskFull) {
        const FileSizeLimit limit(500);
        cut();
    } else {
        cut();
    }

    EXPECT_EQ(readFile(output), "earlier output");
    EXPECT_EQ(folder.names(), namesBefore);
    expectOnlyMessage(writeErrorText(target, c.cause), MessageKind::error, errorTitle);
    EXPECT_EQ(log, barRunThenMessage(writeErrorText(target, c.cause)));
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedWriteTest,
                         ::testing::Values(FailedWriteCase{"MissingFolder", "missing/out.mp3", "文件夹不存在"},
                                           FailedWriteCase{"DiskFull", "out.mp3", "磁盘空间不足", true},
                                           // Any other cause in the system's own words.
                                           FailedWriteCase{"OutputIsAFolder", "folder", "Is a directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Cutting again ------------------------------------------------------------------------

TEST_F(SegmentCutTest, CutsAgainAfterFailedWrite)
{
    writeFile(source, patternBytes(1000));
    prepareJob(source, folder.file("missing/out.mp3"), 25, 75);
    cut();
    ASSERT_FALSE(fs::exists(output));

    prepareJob(25, 75); // another output chosen
    log.clear();
    cut();

    EXPECT_EQ(readFile(output), patternBytes(500, 250));
    EXPECT_EQ(view.told.back().text, successText);
    EXPECT_EQ(log, barRunThenMessage(successText));
}

TEST_F(SegmentCutTest, LeavesJobAsItWasSoTheStretchCutsAgain)
{
    writeFile(source, patternBytes(1000));
    prepareJob(25, 75);
    cut();

    const std::string second = folder.file("second.mp3");
    state.outputPath = second; // what choosing another output does
    cut();
    EXPECT_EQ(readFile(output), patternBytes(500, 250));
    EXPECT_EQ(readFile(second), patternBytes(500, 250));

    // Cutting to the same output again replaces its contents.
    writeFile(source, patternBytes(1000, 7));
    cut();
    EXPECT_EQ(readFile(second), patternBytes(500, 257));

    EXPECT_EQ(state.sourcePath, source);
    EXPECT_EQ(state.startMark, 25);
    EXPECT_EQ(state.endMark, 75);
    EXPECT_TRUE(state.stretchArmed);
    EXPECT_EQ(view.told.size(), 3u);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"out.mp3", "second.mp3", "source.mp3"}));
}

} // namespace
