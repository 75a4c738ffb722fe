// SPDX-License-Identifier: MIT
#include "job/segment_cut.h"

#include "window/posix_file_access.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "job/texts.h"
#include "fakes/fake_files.h"
#include "fakes/armed_job.h"
#include "fakes/fake_ui.h"
#include "failing_mount.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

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

// The steps of a cut that runs on its thread, is joined when it ends, tells `message` and
// empties the bar; the progress it shows on the way is left out (see besidesProgress).
CallLog cutThenMessage(const std::string& message)
{
    return {"start cut thread", "join cut thread", "tell " + message, "reset cut progress"};
}

bool isProgress(const std::string& step)
{
    return step.starts_with("show cut progress ");
}

CallLog besidesProgress(CallLog log)
{
    std::erase_if(log, isProgress);
    return log;
}

CallLog progressOnly(CallLog log)
{
    std::erase_if(log, [](const std::string& step) { return !isProgress(step); });
    return log;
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

    // Clicks the cut button, whose work the faked thread runs at once, and hands the cut's
    // news to the handlers as the window would.
    void cut()
    {
        onCutClicked(context);
        deliverCutNews(handlers);
    }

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
    JobHandlers handlers{context};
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
    std::int32_t barWhileMessageShown = 0;
    view.whileTelling = [&] {
        outputWhileMessageShown = readFile(output);
        barWhileMessageShown = view.cutProgress;
    };

    cut();

    EXPECT_EQ(readFile(output), patternBytes(c.count, c.firstByte));
    expectOnlyMessage(successText, MessageKind::information, successTitle);
    EXPECT_EQ(outputWhileMessageShown, readFile(output)) << "written before the success message";
    EXPECT_EQ(barWhileMessageShown, 100);
    EXPECT_EQ(besidesProgress(log), cutThenMessage(successText));
    EXPECT_EQ(progressOnly(log), (CallLog{"show cut progress 0", "show cut progress 100"}));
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
    EXPECT_EQ(log, cutThenMessage(readErrorWith(c.cause))) << "no progress: nothing was written";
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

// --- The source failing while it is copied -------------------------------------------------

// A read that the file system fails while the stretch is copied is the source's read error,
// never the output's, wherever the bad bytes lie; the earlier output stays as it was.
TEST_F(SegmentCutTest, UnreadableBytesWhileCopyingTellTheReadErrorAndWriteNothing)
{
    fs::create_directory(folder.file("backing"));
    writeFile(folder.file("backing/source.mp3"), patternBytes(400'000));
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    const std::string onMount = mount.pathOf("source.mp3").string();
    writeFile(output, "earlier output");
    // Mapped whole before any read fails, as taking the source does before the cut.
    ASSERT_TRUE(maps.mapOf(*files.openSource(onMount).file));

    for (const std::uint64_t badByte : {100'000ULL, 300'000ULL}) { // in the first 256 KiB, past them
        mount.failReads("source.mp3", badByte, 1);
        view.told.clear();
        prepareJob(onMount, output, 0, 100);

        cut();

        expectOnlyMessage(readErrorWith("Input/output error"), MessageKind::error, errorTitle);
        EXPECT_EQ(readFile(output), "earlier output");
        EXPECT_EQ(folder.names(), (std::set<std::string>{"backing", "failing_fs.log", "mount", "out.mp3"}));
    }
}

// The real file access, but the source changes just before the output is written, after its
// map was made: as another program writing the file during the cut changes it.
class SourceChangingFiles : public FileAccess {
public:
    SourceChangingFiles(FileAccess& real, std::function<void()> change) : real(real), change(std::move(change)) {}
    OpenedSource openSource(const std::string& path) override { return real.openSource(path); }
    std::error_code replaceFile(const std::string& path, SourceFile& source, std::span<const OutputPiece> pieces,
                                const WriteProgress& progress) override
    {
        change();
        return real.replaceFile(path, source, pieces, progress);
    }

private:
    FileAccess& real;
    std::function<void()> change;
};

struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SourceChangedTest : public SegmentCutTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SourceChangedTest, TellsTheReadErrorThatTheSourceChangedAndWritesNothing)
{
    writeFile(source, patternBytes(1000));
    // A day old, so that any write moves its modification time on.
    fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(24));
    writeFile(output, "earlier output");
    SourceChangingFiles changing(files, [&] { GetParam().change(source); });
    JobHandlers changingHandlers{contextWith(state, changing)};
    prepareJob(25, 75);
    const std::set<std::string> namesBefore = folder.names();

    changingHandlers.clicked(ControlId::cutButton);
    deliverCutNews(changingHandlers);

    expectOnlyMessage(readErrorWith("源文件在分割时被改动"), MessageKind::error, errorTitle);
    EXPECT_EQ(readFile(output), "earlier output");
    EXPECT_EQ(folder.names(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SourceChangedTest,
    ::testing::Values(ChangeCase{"Shrank", [](const std::string& path) { fs::resize_file(path, 600); }},
                      ChangeCase{"RewrittenInPlace",
                                 [](const std::string& path) {
                                     std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
                                         << patternBytes(1000, 3);
                                 }}),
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
    EXPECT_EQ(besidesProgress(log), cutThenMessage(writeErrorText(sameFile, "输出文件就是源文件")));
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
    fs::create_symlink("loop.mp3", folder.file("loop.mp3"));
    ASSERT_EQ(::mkfifo(folder.file("pipe.mp3").c_str(), 0600), 0);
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
    EXPECT_EQ(besidesProgress(log), cutThenMessage(writeErrorText(target, c.cause)));
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedWriteTest,
                         ::testing::Values(FailedWriteCase{"MissingFolder", "missing/out.mp3", "文件夹不存在"},
                                           FailedWriteCase{"DiskFull", "out.mp3", "磁盘空间不足", true},
                                           FailedWriteCase{"OutputIsAFolder", "folder", "不是普通文件"},
                                           FailedWriteCase{"OutputIsANamedPipe", "pipe.mp3", "不是普通文件"},
                                           // Any other cause in the system's own words.
                                           FailedWriteCase{"SymbolicLinkLoop", "loop.mp3",
                                                           "Too many levels of symbolic links"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another user's output, and one in a folder that may not be written, cut by a user of the
// folder's group: the message's second line says why, and the earlier output stays.
struct OthersOutputCase {
    const char* name;
    uid_t owner;
    mode_t folderPermissions;
    const char* cause;
};

void PrintTo(const OthersOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class OthersOutputTest : public SegmentCutTest, public ::testing::WithParamInterface<OthersOutputCase> {};

TEST_P(OthersOutputTest, SaysWhyAndLeavesTheEarlierOutput)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    constexpr uid_t cutter = 1002;
    constexpr gid_t sharedGroup = 2000;
    writeFile(source, patternBytes(1000));
    writeFile(output, "earlier output");
    ASSERT_EQ(::chown(output.c_str(), GetParam().owner, sharedGroup), 0);
    ASSERT_EQ(::chmod(output.c_str(), 0664), 0);
    ASSERT_EQ(::chown(folder.path().c_str(), 0, sharedGroup), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), GetParam().folderPermissions), 0);
    prepareJob(25, 75);

    EXPECT_EQ(runAs({cutter, cutter, {sharedGroup}}, [&] {
                  cut();
                  return view.told.size() == 1 && view.told[0].text == writeErrorText(output, GetParam().cause);
              }),
              std::optional(true));
    EXPECT_EQ(readFile(output), "earlier output");
}

INSTANTIATE_TEST_SUITE_P(Owners, OthersOutputTest,
                         ::testing::Values(OthersOutputCase{"AnotherUsersOutput", 1001, 0775, "无法保留原文件的所有者和组"},
                                           OthersOutputCase{"ReadOnlyFolder", 1002, 0555, "文件夹没有写入权限"}),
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
    EXPECT_EQ(besidesProgress(log), cutThenMessage(successText));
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
    EXPECT_EQ(state.startMark, SongPlace{Percent{25}});
    EXPECT_EQ(state.endMark, SongPlace{Percent{75}});
    EXPECT_TRUE(state.stretchArmed);
    EXPECT_EQ(view.told.size(), 3u);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"out.mp3", "second.mp3", "source.mp3"}));
}

// --- The cut's thread ----------------------------------------------------------------------

// File access on disk that can run a step of the test when the first block of an output has
// been written, or run out of memory as it opens a source.
class HookedFileAccess : public FileAccess {
public:
    OpenedSource openSource(const std::string& path) override
    {
        if (outOfMemory)
            throw std::bad_alloc();
        return files.openSource(path);
    }
    std::error_code replaceFile(const std::string& path, SourceFile& source, std::span<const OutputPiece> pieces,
                                const WriteProgress& progress) override
    {
        return files.replaceFile(path, source, pieces, [&](std::uint64_t written) {
            if (duringWrite)
                std::exchange(duringWrite, nullptr)();
            return progress(written);
        });
    }
    std::function<void()> duringWrite;
    bool outOfMemory = false;
    PosixFileAccess files;
};

// A 20 MiB source, written in blocks of at most 8 MiB, cut whole over an earlier output; the
// faked thread holds the cut's work until the test runs it.
class CutThreadTest : public ::testing::Test, protected FakeUi {
protected:
    static constexpr std::size_t sourceLength = 20 << 20;

    void SetUp() override
    {
        writeFile(source, patternBytes(sourceLength));
        writeFile(output, "earlier output");
        state = armedJob(source, output, 0, 100);
        cutThread.holding = true;
    }
    void clickCut() { handlers.clicked(ControlId::cutButton); }
    long cutsStarted() const { return std::count(log.begin(), log.end(), "start cut thread"); }

    TempFolder folder;
    const std::string source = folder.file("source.mp3");
    const std::string output = folder.file("out.mp3");
    JobState state;
    HookedFileAccess files;
    HandlerContext context = contextWith(state, files);
    JobHandlers handlers{context};
};

TEST_F(CutThreadTest, AClickWhileACutRunsDoesNothing)
{
    clickCut();
    clickCut();
    EXPECT_EQ(cutsStarted(), 1);

    cutThread.runHeld();
    deliverCutNews(handlers);
    ASSERT_EQ(view.told.size(), 1u);
    EXPECT_EQ(view.told[0].text, successText);
    EXPECT_EQ(readFile(output), patternBytes(sourceLength));

    clickCut(); // once it has ended, the button cuts again
    EXPECT_EQ(cutsStarted(), 2);
}

TEST_F(CutThreadTest, TheBarShowsTheShareWrittenAsItGrows)
{
    clickCut();
    cutThread.runHeld();
    deliverCutNews(handlers);

    std::vector<int> shown;
    for (const std::string& step : progressOnly(log))
        shown.push_back(std::stoi(step.substr(std::string("show cut progress ").size())));
    ASSERT_GE(shown.size(), 4u) << "0, a share after each of three blocks or more";
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(std::adjacent_find(shown.begin(), shown.end(), std::greater_equal<>()) == shown.end())
        << "each share once, rising";
    EXPECT_EQ(view.cutProgress, 0) << "empty again after the message";
}

// Choosing another output while the cut writes changes nothing of it: a failure names the file
// it was writing.
TEST_F(CutThreadTest, AFailureNamesTheOutputOfTheClickNotOneChosenSince)
{
    const std::string unwritable = folder.file("missing/out.mp3");
    state.outputPath = unwritable;
    clickCut();
    state.outputPath = output; // what choosing another output does
    cutThread.runHeld();
    deliverCutNews(handlers);

    ASSERT_EQ(view.told.size(), 1u);
    EXPECT_EQ(view.told[0].text, writeErrorText(unwritable, "文件夹不存在"));
    EXPECT_EQ(readFile(output), "earlier output");
}

struct ClosingCase {
    const char* name;
    bool whileWriting; // else before the cut's thread has mapped the source
};

void PrintTo(const ClosingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingDuringCutTest : public CutThreadTest, public ::testing::WithParamInterface<ClosingCase> {};

// Closing waits for no thread: the cut finds itself cancelled at its next step, whenever its
// thread gets there, and the program joins the thread once the window is gone.
TEST_P(ClosingDuringCutTest, CancelsItAndLeavesTheOutputAsItWas)
{
    const std::set<std::string> namesBefore = folder.names();
    clickCut();
    log.clear();
    if (GetParam().whileWriting) {
        files.duringWrite = [this] { handlers.closing(); };
        cutThread.runHeld();
    } else {
        handlers.closing();
        EXPECT_TRUE(cutThread.held) << "closing left the thread to run on";
        cutThread.runHeld();
    }
    deliverCutNews(handlers); // the end, posted as the thread's last step

    EXPECT_EQ(log, CallLog{"stop without waiting"});
    EXPECT_FALSE(state.runningCut);
    EXPECT_EQ(readFile(output), "earlier output");
    EXPECT_EQ(folder.names(), namesBefore);
    EXPECT_TRUE(view.told.empty());
}

INSTANTIATE_TEST_SUITE_P(When, ClosingDuringCutTest,
                         ::testing::Values(ClosingCase{"WhileMapping", false}, ClosingCase{"WhileWriting", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the cut's thread throws cannot end the process there: it is thrown again on the GUI
// thread, where every handler's failure ends in an error box, and the button cuts again.
TEST_F(CutThreadTest, RunningOutOfMemoryOnTheCutsThreadEndsInAnErrorBox)
{
    files.outOfMemory = true;
    clickCut();
    cutThread.runHeld();
    deliverCutNews(handlers);

    ASSERT_EQ(view.told.size(), 1u);
    EXPECT_EQ(view.told[0].text, texts::outOfMemory);
    EXPECT_EQ(view.told[0].kind, MessageKind::error);
    EXPECT_EQ(view.cutProgress, 0);
    clickCut();
    EXPECT_EQ(cutsStarted(), 2);
}

} // namespace
