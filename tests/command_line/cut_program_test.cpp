// SPDX-License-Identifier: MIT
// The program itself run as a process with no display at all: cuts of real MP3 files by
// percentages and by times, decoded and compared with their sources, and the failures, each
// told in one line while every file stays as it was, in English and in Chinese; and a start
// of the window, which says in one line that it needs a display.

#include "window/cut_output_check.h"
#include "window/held_write.h"
#include "window/odd_files.h"
#include "fakes/fake_files.h"
#include "engine/player_test_support.h"
#include "failing_mount.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string error;
};

// The environment without anything that names a display, a Qt platform or a language, and
// with `added` ("NAME=value" each).
std::vector<char*> environmentWithoutDisplay(const std::vector<std::string>& added)
{
    std::vector<char*> kept;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "LANGUAGE" &&
            name != "LANG" && !name.starts_with("LC_"))
            kept.push_back(*variable);
    }
    for (const std::string& entry : added)
        kept.push_back(const_cast<char*>(entry.c_str()));
    kept.push_back(nullptr);
    return kept;
}

const std::vector<std::string> english{"LANG=C.UTF-8"};
const std::vector<std::string> chinese{"LANG=zh_CN.UTF-8"};

// How the program runs besides its arguments.
struct RunSetup {
    // Added to its environment ("NAME=value" each).
    std::vector<std::string> environment = english;
    // A command that runs it, such as unshare; found on the PATH.
    std::vector<std::string> wrapper = {};
    // Done in the child process just before it starts: a resource limit, a seccomp filter.
    std::function<void()> beforeStart = {};
};

// Runs the program with `arguments` and no display; its output streams are kept in files of a
// folder of their own.
ProgramRun runQuorvel(const std::vector<std::string>& arguments, const RunSetup& setup = {})
{
    const char* program = std::getenv("QUORVEL_PROGRAM");
    EXPECT_TRUE(program) << "QUORVEL_PROGRAM names no program";
    if (!program)
        return {};
    const TempFolder streams;
    const std::string outPath = streams.file("out");
    const std::string errorPath = streams.file("error");
    std::vector<char*> argv;
    for (const std::string& word : setup.wrapper)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> variables = environmentWithoutDisplay(setup.environment);

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || error < 0 || ::dup2(out, 1) < 0 || ::dup2(error, 2) < 0)
            ::_exit(127);
        if (setup.beforeStart)
            setup.beforeStart();
        ::execvpe(argv[0], argv.data(), variables.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {};
    return {WEXITSTATUS(status), readFile(outPath), readFile(errorPath)};
}

struct TimedCut {
    const char* name;
    const char* file;
    const char* start;
    const char* end;
    // The file's frames, and those the two places name: frames last 26.1 ms (1,152 samples at
    // 44.1 kHz, or 576 at 22.05 kHz for the MPEG 2 file).
    std::uint64_t frames;
    std::uint64_t first;
    std::uint64_t endFrame;
};

void PrintTo(const TimedCut& c, std::ostream* out)
{
    *out << c.name;
}

class CutByPlaces : public testing::TestWithParam<TimedCut> {};

TEST_P(CutByPlaces, WritesTheSourcesFramesBetweenThePlaces)
{
    const TimedCut& c = GetParam();
    const TempFolder folder;
    const std::string output = folder.file("ring.mp3");
    const ProgramRun run = runQuorvel({"--cut", fixturePath(c.file), output, c.start, c.end});
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");

    const auto map = mapOfFixture(c.file);
    ASSERT_EQ(map->frameCount(), c.frames);
    expectSourceFrames(output, fixturePath(c.file), *map, c.first, c.endFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CutByPlaces,
    testing::Values(TimedCut{"percentages_vbr", "vbr.mp3", "20%", "70", 116, 23, 81},
                    TimedCut{"times_cbr", "cbr_128k.mp3", "0:00.5", "2.25s", 116, 19, 86},
                    TimedCut{"times_vbr", "vbr.mp3", "0:01.1", "2.9s", 116, 42, 111},
                    TimedCut{"percent_then_time_mpeg2", "mono_22k_mpeg2.mp3", "10%", "0:02", 117, 11, 77},
                    TimedCut{"from_zero_to_the_length", "cbr_128k.mp3", "0:00", "0:03.0302", 116, 0, 116}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailedCut {
    const char* name;
    // {src}: a copy of cbr_128k.mp3 (3.03 s), {out}: an output that exists, {dir}: their folder,
    // {noaudio}: random.mp3, 16 KiB of noise.
    std::vector<std::string> arguments;
    int exitCode;
    std::string line;
    // The same line under a Chinese locale.
    std::string chineseLine;
    rlim_t fileSizeLimit = RLIM_INFINITY; // for the program, in bytes
};

void PrintTo(const std::tuple<FailedCut, bool>& c, std::ostream* out)
{
    *out << std::get<0>(c).name << (std::get<1>(c) ? " in Chinese" : " in English");
}

// Each failure, in English and in Chinese.
class FailedCuts : public testing::TestWithParam<std::tuple<FailedCut, bool>> {};

// Each failure is one line on standard error with the right exit code, in the user's language,
// and leaves the source, the output and their folder as they were: no output written, no
// pending file left.
TEST_P(FailedCuts, TellWhyInOneLineAndTouchNoFile)
{
    const auto& [failure, inChinese] = GetParam();
    const TempFolder folder;
    const std::string source = folder.file("song.mp3");
    const std::string output = folder.file("ring.mp3");
    const std::string sourceBytes = readFile(fixturePath("cbr_128k.mp3"));
    writeFile(source, sourceBytes);
    writeFile(output, "the ringtone from before");
    const auto withPaths = [&](std::string text) {
        for (const auto& [name, path] : {std::pair{"{src}", source}, std::pair{"{out}", output},
                                          std::pair{"{dir}", folder.path()},
                                          std::pair{"{noaudio}", fixturePath("random.mp3")}})
            for (std::size_t at = text.find(name); at != text.npos; at = text.find(name))
                text.replace(at, std::string_view(name).size(), path);
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : failure.arguments)
        arguments.push_back(withPaths(argument));

    const rlimit fileSizeLimit{failure.fileSizeLimit, failure.fileSizeLimit};
    const ProgramRun run = runQuorvel(arguments, {.environment = inChinese ? chinese : english,
                                                  .beforeStart = [&] { ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit); }});
    EXPECT_EQ(run.exitCode, failure.exitCode);
    EXPECT_EQ(run.error, withPaths(inChinese ? failure.chineseLine : failure.line) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(source), sourceBytes);
    EXPECT_EQ(readFile(output), "the ringtone from before");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"song.mp3", "ring.mp3"}));
}

const std::string digits400(400, '9');

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedCuts,
    testing::Combine(
        testing::Values(
            FailedCut{"missing_source",
                      {"--cut", "{dir}/missing.mp3", "{out}", "10", "20"},
                      1,
                      "quorvel: cannot read {dir}/missing.mp3: No such file or directory",
                      "quorvel: 无法读取 {dir}/missing.mp3：没有那个文件或目录"},
            FailedCut{"source_is_a_folder",
                      {"--cut", "{dir}", "{out}", "10", "20"},
                      1,
                      "quorvel: cannot read {dir}: not a regular file",
                      "quorvel: 无法读取 {dir}：不是普通文件"},
            // A name's control bytes are escapes, so that the failure stays one line.
            FailedCut{"source_named_with_a_newline_and_escapes",
                      {"--cut", "{dir}/two\nlines\x1b[31m.mp3", "{out}", "10", "20"},
                      1,
                      "quorvel: cannot read {dir}/two\\nlines\\x1b[31m.mp3: No such file or directory",
                      "quorvel: 无法读取 {dir}/two\\nlines\\x1b[31m.mp3：没有那个文件或目录"},
            FailedCut{"end_before_start",
                      {"--cut", "{src}", "{out}", "0:02", "0:01"},
                      1,
                      "quorvel: the end (0:01) is not after the start (0:02)",
                      "quorvel: 结束位置（0:01）不在开始位置（0:02）之后"},
            FailedCut{"end_at_start",
                      {"--cut", "{src}", "{out}", "50%", "50"},
                      1,
                      "quorvel: the end (50) is not after the start (50%)",
                      "quorvel: 结束位置（50）不在开始位置（50%）之后"},
            FailedCut{"time_end_before_percent_start",
                      {"--cut", "{src}", "{out}", "50%", "0:01.5"},
                      1,
                      "quorvel: the end (0:01.5) is not after the start (50%)",
                      "quorvel: 结束位置（0:01.5）不在开始位置（50%）之后"},
            FailedCut{"no_whole_frame_between",
                      {"--cut", "{src}", "{out}", "0:01", "0:01.001"},
                      1,
                      "quorvel: the stretch from 0:01 to 0:01.001 holds no whole frame of {src}",
                      "quorvel: {src} 从 0:01 到 0:01.001 之间没有一个整帧"},
            FailedCut{"end_past_the_end",
                      {"--cut", "{src}", "{out}", "0:01", "0:04"},
                      1,
                      "quorvel: 0:04 is past the end of {src} (0:03.0)",
                      "quorvel: 0:04 超出了 {src} 的结尾（0:03.0）"},
            FailedCut{"start_past_the_end",
                      {"--cut", "{src}", "{out}", "3.5s", "100%"},
                      1,
                      "quorvel: 3.5s is past the end of {src} (0:03.0)",
                      "quorvel: 3.5s 超出了 {src} 的结尾（0:03.0）"},
            FailedCut{"start_of_8_digits_past_the_end",
                      {"--cut", "{src}", "{out}", "99999999s", "100%"},
                      1,
                      "quorvel: 99999999s is past the end of {src} (0:03.0)",
                      "quorvel: 99999999s 超出了 {src} 的结尾（0:03.0）"},
            FailedCut{"output_folder_missing",
                      {"--cut", "{src}", "{dir}/missing/ring.mp3", "10", "20"},
                      1,
                      "quorvel: cannot write {dir}/missing/ring.mp3: No such file or directory",
                      "quorvel: 无法写入 {dir}/missing/ring.mp3：没有那个文件或目录"},
            // Not killed by SIGXFSZ: the write fails, and the earlier output stays.
            FailedCut{"file_size_limit",
                      {"--cut", "{src}", "{out}", "0", "100"},
                      1,
                      "quorvel: cannot write {out}: File too large",
                      "quorvel: 无法写入 {out}：文件过大",
                      16 * 1024},
            FailedCut{"output_is_the_source",
                      {"--cut", "{src}", "{src}", "10", "20"},
                      1,
                      "quorvel: cannot write {src}: it is the source",
                      "quorvel: 无法写入 {src}：它就是源文件"},
            FailedCut{"time_in_a_file_without_audio",
                      {"--cut", "{noaudio}", "{out}", "0:01", "50%"},
                      1,
                      "quorvel: cannot cut {noaudio} at a time: it holds no MPEG audio; give percentages",
                      "quorvel: 无法按时间分割 {noaudio}：它不含 MPEG 音频；请给出百分比"},
            FailedCut{"start_not_a_place",
                      {"--cut", "{src}", "{out}", "1:75", "2:00"},
                      2,
                      "quorvel: the start (1:75) is neither a whole percentage from 0 to 100 (20, 20%) nor a time "
                      "(1:05, 1:05.5, 65.5s)",
                      "quorvel: 开始位置（1:75）既不是 0 到 100 的整数百分比（20、20%），也不是时间（1:05、1:05.5、"
                      "65.5s）"},
            FailedCut{"start_of_400_digits",
                      {"--cut", "{src}", "{out}", digits400 + "s", "100%"},
                      2,
                      "quorvel: the start (" + digits400 + "s) is out of range: no MP3 lasts that long",
                      "quorvel: 开始位置（" + digits400 + "s）超出范围：没有这么长的 MP3"},
            FailedCut{"end_over_100_percent",
                      {"--cut", "{src}", "{out}", "0", "101%"},
                      2,
                      "quorvel: the end (101%) is out of range: a percentage is from 0 to 100",
                      "quorvel: 结束位置（101%）超出范围：百分比在 0 到 100 之间"},
            FailedCut{"three_arguments",
                      {"--cut", "{src}", "{out}", "10"},
                      2,
                      "quorvel: --cut takes four arguments, SOURCE OUTPUT START END, not 3 (see quorvel --help)",
                      "quorvel: --cut 需要四个参数：源文件 输出文件 开始 结束，而不是 3 个（见 quorvel --help）"},
            FailedCut{"unknown_option",
                      {"--cat", "{src}"},
                      2,
                      "quorvel: unknown option --cat (see quorvel --help)",
                      "quorvel: 未知选项 --cat（见 quorvel --help）"}),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_in_chinese" : "_in_english");
    });

// An output that is no regular file is refused before anything is written, and stays what it
// was: a named pipe or a device would otherwise be replaced by a file.
struct OddOutput {
    const char* name;
    std::function<bool(const TempFolder&)> make; // makes "odd" in the folder; false where it cannot
};

void PrintTo(const OddOutput& c, std::ostream* out)
{
    *out << c.name;
}

class OddOutputs : public testing::TestWithParam<OddOutput> {};

TEST_P(OddOutputs, AreRefusedInOneLineAndStayWhatTheyWere)
{
    const TempFolder folder;
    if (!GetParam().make(folder))
        GTEST_SKIP() << "cannot make " << GetParam().name << " here";
    const std::string odd = folder.file("odd");
    const auto before = kindsIn(folder.path());

    const ProgramRun run = runQuorvel({"--cut", fixturePath("cbr_128k.mp3"), odd, "0", "100"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.error, "quorvel: cannot write " + odd + ": not a regular file\n");

    EXPECT_EQ(kindsIn(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddOutputs,
    testing::Values(
        OddOutput{"named_pipe", [](const TempFolder& f) { return ::mkfifo(f.file("odd").c_str(), 0600) == 0; }},
        OddOutput{"symbolic_link_to_a_named_pipe",
                  [](const TempFolder& f) {
                      std::filesystem::create_symlink(f.file("pipe"), f.file("odd"));
                      return ::mkfifo(f.file("pipe").c_str(), 0600) == 0;
                  }},
        // The null device's own numbers: as root, /dev/null itself was once replaced.
        OddOutput{"character_device",
                  [](const TempFolder& f) {
                      return ::mknod(f.file("odd").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
                  }},
        OddOutput{"folder",
                  [](const TempFolder& f) { return std::filesystem::create_directory(f.file("odd")); }},
        OddOutput{"socket", [](const TempFolder& f) { return makeSocket(f.file("odd")); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A source with unreadable bytes (a bad sector, a failing share) in the stretch: the cut fails
// with the read error, blaming the source, and writes nothing. A file without audio is cut by
// its bytes, so the bad bytes are first read when the stretch is copied.
TEST(UnreadableSource, FailsWithTheReadErrorAndWritesNothing)
{
    const TempFolder folder;
    std::filesystem::create_directory(folder.file("backing"));
    writeFile(folder.file("backing/song.mp3"), patternBytes(400'000));
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    const std::string source = mount.pathOf("song.mp3").string();
    const TempFolder outputs;
    const std::string output = outputs.file("ring.mp3");
    writeFile(output, "the ringtone from before");

    for (const std::uint64_t badByte : {100'000ULL, 300'000ULL}) { // in the first 256 KiB, past them
        mount.failReads("song.mp3", badByte, 1);
        const ProgramRun run = runQuorvel({"--cut", source, output, "0", "100"});
        EXPECT_EQ(run.exitCode, 1) << badByte;
        EXPECT_EQ(run.error, "quorvel: cannot read " + source + ": Input/output error\n") << badByte;
        EXPECT_TRUE(readFile(output) == "the ringtone from before");
        EXPECT_EQ(outputs.names(), std::set<std::string>{"ring.mp3"});
    }
}

// Two cuts into one folder at once, one of them in a PID namespace of its own (a sandbox, a
// container): neither takes the other's file for a crash's leftover. The other is held midway,
// its file made, while the sandboxed one runs, in a folder that makes nameless files and in
// one that does not.
class CutsSideBySide : public testing::TestWithParam<bool> {};

TEST_P(CutsSideBySide, OneInAnotherPidNamespaceBothSucceed)
{
    const bool namelessFilesRefused = GetParam();
    if (std::system("unshare --pid --fork true 2>/dev/null") != 0)
        GTEST_SKIP() << "no PID namespace can be made here";
    const TempFolder folder;
    const std::string held = patternBytes(100'000);
    HeldWrite write(folder.file("held.mp3"), {held.begin(), held.end()}, namelessFilesRefused);
    WAIT_UNTIL_WRITING(write);

    const RunSetup sandboxed{.wrapper = {"unshare", "--pid", "--fork"}, .beforeStart = [namelessFilesRefused] {
                                 if (namelessFilesRefused)
                                     refuseNamelessFiles();
                             }};
    const ProgramRun run =
        runQuorvel({"--cut", fixturePath("cbr_128k.mp3"), folder.file("ring.mp3"), "0", "100"}, sandboxed);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.exitCode, 0);

    EXPECT_EQ(write.finish(), std::optional(true));
    EXPECT_TRUE(readFile(folder.file("held.mp3")) == held);
    const auto map = mapOfFixture("cbr_128k.mp3");
    expectSourceFrames(folder.file("ring.mp3"), fixturePath("cbr_128k.mp3"), *map, 0, map->frameCount());
    EXPECT_EQ(folder.names(), (std::set<std::string>{"held.mp3", "ring.mp3"}));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CutsSideBySide, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "named_pending_files" : "nameless"); });

// A file without audio is cut by the percentages of its bytes, as the window cuts it.
TEST(CutWithoutAudio, TakesTheBytesBetweenThePercentages)
{
    const TempFolder folder;
    const std::string source = folder.file("noise.bin");
    writeFile(source, patternBytes(1000));
    const ProgramRun run = runQuorvel({"--cut", source, folder.file("part.bin"), "10", "30%"});
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(folder.file("part.bin")), patternBytes(200, 100));
}

TEST(HelpAndVersion, PrintOnStandardOutputWithoutADisplay)
{
    const ProgramRun version = runQuorvel({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quorvel 1.0\n");
    EXPECT_EQ(version.error, "");
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun help = runQuorvel({option});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind("Usage: quorvel", 0), 0u);
        EXPECT_EQ(help.error, "");
        const ProgramRun chineseHelp = runQuorvel({option}, {.environment = chinese});
        EXPECT_EQ(chineseHelp.exitCode, 0);
        EXPECT_EQ(chineseHelp.out.rfind("用法：quorvel [文件]\n", 0), 0u);
        EXPECT_EQ(chineseHelp.error, "");
    }
}

// Without a display the window cannot open: one line says so and points at --cut, whether no
// display is named or the one named does not answer; nothing of Qt's own reaches the user.
TEST(WindowWithoutADisplay, SaysSoInOneLine)
{
    const std::string song = fixturePath("cbr_128k.mp3");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {song}, {"--", song}})
        for (const char* display : {"", "DISPLAY=:9999"}) {
            SCOPED_TRACE(std::to_string(arguments.size()) + " arguments, display " + display);
            std::vector<std::string> environment = english;
            std::vector<std::string> chineseEnvironment = chinese;
            if (*display) {
                environment.push_back(display);
                chineseEnvironment.push_back(display);
            }
            const ProgramRun run = runQuorvel(arguments, {.environment = environment});
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.error, "quorvel: no display to open the window on; quorvel --cut works without one (see "
                                 "quorvel --help)\n");
            EXPECT_EQ(run.out, "");
            const ProgramRun chineseRun = runQuorvel(arguments, {.environment = chineseEnvironment});
            EXPECT_EQ(chineseRun.exitCode, 2);
            EXPECT_EQ(chineseRun.error,
                      "quorvel: 没有显示器，无法打开窗口；quorvel --cut 无需显示器（见 quorvel --help）\n");
        }
}

} // namespace

namespace {

// A terabyte that holds eight layer I frames (MPEG 1, 288 kbit/s, 44.1 kHz: 312 bytes each)
// and then nothing but a hole: the map passes the hole over, so the cut ends at once, and takes
// the seven frames that another frame confirms.
TEST(SparseSource, ATerabyteOfHoleAfterAFewFramesIsCutAtOnce)
{
    const TempFolder folder;
    const std::string source = folder.file("huge.mp3");
    const std::string output = folder.file("ring.mp3");
    std::string frames;
    for (int i = 0; i < 8; ++i) {
        std::string frame(312, '\0');
        frame.replace(0, 4, "\xFF\xFF\x90\x00", 4);
        frames += frame;
    }
    writeFile(source, frames);
    std::filesystem::resize_file(source, std::uintmax_t{1} << 40);

    const ProgramRun run = runQuorvel({"--cut", source, output, "0", "100"});
    EXPECT_EQ(run.error, "");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(output), frames.substr(0, 7 * 312));
}

} // namespace
