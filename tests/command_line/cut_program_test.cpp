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

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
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

// The program started and running, its output streams kept in files of a folder of their own.
struct StartedProgram {
    pid_t process = -1;
    std::unique_ptr<TempFolder> streams = std::make_unique<TempFolder>();
};

// Starts the program with `arguments` and no display.
StartedProgram startQuorvel(const std::vector<std::string>& arguments, const RunSetup& setup = {})
{
    const char* program = std::getenv("QUORVEL_PROGRAM");
    EXPECT_TRUE(program) << "QUORVEL_PROGRAM names no program";
    StartedProgram started;
    if (!program)
        return started;
    const std::string outPath = started.streams->file("out");
    const std::string errorPath = started.streams->file("error");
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
    started.process = child;
    return started;
}

// Waits for the program's end: what it gave, or nothing for a program that a signal ended.
ProgramRun finish(const StartedProgram& started)
{
    int status = 0;
    if (started.process < 0 || ::waitpid(started.process, &status, 0) != started.process || !WIFEXITED(status))
        return {};
    return {WEXITSTATUS(status), readFile(started.streams->file("out")), readFile(started.streams->file("error"))};
}

// Runs the program with `arguments` and no display.
ProgramRun runQuorvel(const std::vector<std::string>& arguments, const RunSetup& setup = {})
{
    return finish(startQuorvel(arguments, setup));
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

// No fade and no gain, given as such, cut as without them, byte for byte; a ringtone with fades
// and a gain is as long, begins and ends in digital silence, and is louder between its fades.
TEST(CutWithGain, AsWithoutItAtNoneAndBetweenSilentEdgesElse)
{
    const TempFolder folder;
    const std::string source = fixturePath("cbr_128k.mp3");
    const auto cut = [&](const std::string& name, std::vector<std::string> options) {
        options.insert(options.begin(), "--cut");
        for (const std::string& argument : {source, folder.file(name), std::string("10"), std::string("90")})
            options.push_back(argument);
        const ProgramRun run = runQuorvel(options);
        EXPECT_EQ(run.exitCode, 0) << run.error;
        return folder.file(name);
    };
    const std::string plain = cut("plain.mp3", {});
    EXPECT_EQ(readFile(cut("zero.mp3", {"--fade-in", "0s", "--fade-out", "0:00", "--gain", "0dB"})), readFile(plain));

    const std::string ringtone = cut("ringtone.mp3", {"--fade-in", "0.5s", "--fade-out", "1s", "--gain", "+3"});
    EXPECT_EQ(readFile(ringtone).size(), readFile(plain).size());
    const std::vector<std::int16_t> faded = decodeWithMpg123(ringtone, Trimming::gapless).samples;
    const std::vector<std::int16_t> unfaded = decodeWithMpg123(plain, Trimming::gapless).samples;
    ASSERT_EQ(faded.size(), unfaded.size());
    EXPECT_EQ(faded.front(), 0);
    EXPECT_EQ(faded.back(), 0);
    const std::size_t middle = faded.size() / 2;
    EXPECT_NEAR(faded[middle], unfaded[middle] * std::sqrt(2.0), 1.0);
}

struct FailedCut {
    const char* name;
    // {src}: a copy of cbr_128k.mp3 (3.03 s), {out}: an output that exists, {dir}: their folder,
    // {noaudio}: random.mp3, 16 KiB of noise; {infoonly}: info_only.mp3, a LAME Info frame
    // alone; {freeformat}: free_format.mp3.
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
                                          std::pair{"{noaudio}", fixturePath("random.mp3")},
                                          std::pair{"{infoonly}", fixturePath("info_only.mp3")},
                                          std::pair{"{freeformat}", fixturePath("free_format.mp3")}})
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
            FailedCut{"info_frame_without_sound",
                      {"--cut", "{infoonly}", "{out}", "0", "100"},
                      1,
                      "quorvel: cannot cut {infoonly}: it holds no MPEG audio frames",
                      "quorvel: 无法分割 {infoonly}：它不含 MPEG 音频帧"},
            FailedCut{"free_format",
                      {"--cut", "{freeformat}", "{out}", "0:01", "0:02"},
                      1,
                      "quorvel: cannot cut {freeformat}: free-format MP3 is not supported",
                      "quorvel: 无法分割 {freeformat}：不支持自由格式的 MP3"},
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
            // The chirp peaks just under half the full scale: 7.5 dB louder would clip it.
            FailedCut{"gain_that_clips",
                      {"--cut", "--fade-in", "1s", "--gain", "7.5", "{src}", "{out}", "10", "90"},
                      1,
                      "quorvel: a gain of +7.5 dB makes the stretch of {src} clip; the nearest that fits is +6 dB",
                      "quorvel: 增益 +7.5 dB 会使 {src} 的这一段削波；最接近的可用增益是 +6 dB"},
            // Its quietest granules' gain is 115.
            FailedCut{"gain_below_the_gains_range",
                      {"--cut", "--gain", "-180", "{src}", "{out}", "0", "100"},
                      1,
                      "quorvel: a gain of -180 dB takes {src} out of the range of MP3 gains; the nearest that fits "
                      "is -172.5 dB",
                      "quorvel: 增益 -180 dB 会使 {src} 超出 MP3 的增益范围；最接近的可用增益是 -172.5 dB"},
            FailedCut{"fade_in_a_file_without_audio",
                      {"--cut", "--fade-in", "1s", "{noaudio}", "{out}", "10", "50"},
                      1,
                      "quorvel: cannot fade or change the gain of {noaudio}: it holds no MPEG layer III audio",
                      "quorvel: 无法对 {noaudio} 淡入淡出或调整增益：它不含 MPEG 第三层音频"},
            FailedCut{"gain_between_steps",
                      {"--cut", "--gain", "2", "{src}", "{out}", "10", "90"},
                      2,
                      "quorvel: the gain (2) is not a multiple of 1.5 dB; the nearest is +1.5 dB",
                      "quorvel: 增益（2）不是 1.5 dB 的整数倍；最接近的是 +1.5 dB"},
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
            // An empty name names no file: an argument is missing.
            FailedCut{"empty_output",
                      {"--cut", "{src}", "", "10", "20"},
                      2,
                      "quorvel: the output file is missing: OUTPUT is empty (see quorvel --help)",
                      "quorvel: 缺少输出文件：输出文件参数为空（见 quorvel --help）"},
            FailedCut{"empty_source",
                      {"--cut", "", "{out}", "10", "20"},
                      2,
                      "quorvel: the source file is missing: SOURCE is empty (see quorvel --help)",
                      "quorvel: 缺少源文件：源文件参数为空（见 quorvel --help）"},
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

// A file without audio is cut by the percentages of its bytes, as the window cuts it, and a
// line says so: the cut is not the frames asked for.
TEST(CutWithoutAudio, TakesTheBytesBetweenThePercentagesAndSaysSo)
{
    const TempFolder folder;
    const std::string source = folder.file("noise.wav");
    writeFile(source, patternBytes(1000));
    const std::pair<std::vector<std::string>, std::string> languages[] = {
        {english, "quorvel: " + source + " holds no MPEG audio and was cut by its bytes\n"},
        {chinese, "quorvel: " + source + " 不含 MPEG 音频，已按字节分割\n"}};
    for (const auto& [language, line] : languages) {
        const ProgramRun run =
            runQuorvel({"--cut", source, folder.file("part.bin"), "10", "30%"}, {.environment = language});
        EXPECT_EQ(run.error, line);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(readFile(folder.file("part.bin")), patternBytes(200, 100));
    }
}

// --- Whose the output is --------------------------------------------------------------------

constexpr uid_t firstUser = 1001;
constexpr uid_t secondUser = 1002;
constexpr gid_t sharedGroup = 2000;

// A cut run as another user (setpriv), or as root, over an output of given ownership in a
// folder of given permissions.
struct OwnedOutput {
    const char* name;
    std::vector<std::string> runAs; // setpriv's options, none to run as root
    uid_t owner;
    gid_t group;
    mode_t permissions;
    mode_t folderPermissions; // the folder belongs to root and the shared group
    int exitCode;
    std::string line; // {out} for the output's path; empty when it prints nothing
};

void PrintTo(const OwnedOutput& c, std::ostream* out)
{
    *out << c.name;
}

class OwnedOutputs : public testing::TestWithParam<OwnedOutput> {};

// The output comes out with its owner, group and permissions as they were, or the cut fails in
// one line that says why and leaves it as it was; nothing else is left in the folder.
TEST_P(OwnedOutputs, KeepTheirOwnerOrAreLeftAsTheyWere)
{
    const OwnedOutput& c = GetParam();
    if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "acting as other users takes root and setpriv";
    const TempFolder folder;
    const std::string shared = folder.file("shared");
    std::filesystem::create_directory(shared);
    const std::string source = shared + "/song.mp3";
    const std::string output = shared + "/ring.mp3";
    std::filesystem::copy_file(fixturePath("cbr_128k.mp3"), source);
    writeFile(output, "the ringtone from before");
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(output.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(output.c_str(), c.permissions), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, sharedGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderPermissions), 0);

    std::vector<std::string> wrapper;
    if (!c.runAs.empty()) {
        wrapper = {"setpriv"};
        wrapper.insert(wrapper.end(), c.runAs.begin(), c.runAs.end());
        wrapper.push_back("--");
    }
    const ProgramRun run = runQuorvel({"--cut", source, output, "0", "100"}, {.wrapper = wrapper});

    EXPECT_EQ(run.exitCode, c.exitCode);
    std::string line = c.line;
    if (const std::size_t at = line.find("{out}"); at != std::string::npos)
        line.replace(at, 5, output);
    EXPECT_EQ(run.error, line.empty() ? "" : line + "\n");
    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, c.owner);
    EXPECT_EQ(status.st_gid, c.group);
    EXPECT_EQ(status.st_mode & 07777, c.permissions);
    if (c.exitCode == 0) { // the cut that a new file gets
        const std::string reference = folder.file("reference.mp3");
        ASSERT_EQ(runQuorvel({"--cut", source, reference, "0", "100"}).exitCode, 0);
        EXPECT_TRUE(readFile(output) == readFile(reference));
    } else {
        EXPECT_EQ(readFile(output), "the ringtone from before");
    }
    std::filesystem::permissions(shared, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), std::filesystem::directory_iterator()), 2);
}

const std::vector<std::string> secondUserInTheGroup{"--reuid=1002", "--regid=1002", "--groups=2000"};

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnedOutputs,
    testing::Values(
        OwnedOutput{"own_file_of_a_shared_group", secondUserInTheGroup, secondUser, sharedGroup, 0640, 02775, 0, ""},
        OwnedOutput{"another_users_file_of_a_shared_group", secondUserInTheGroup, firstUser, sharedGroup, 0660, 02775,
                    1, "quorvel: cannot write {out}: it belongs to another user or group, to whom the new file may "
                       "not be given"},
        OwnedOutput{"another_users_set_user_id_file", secondUserInTheGroup, firstUser, sharedGroup, 04775, 02775, 1,
                    "quorvel: cannot write {out}: it belongs to another user or group, to whom the new file may "
                    "not be given"},
        // The output may be written, its folder not: the new file is made in the folder.
        OwnedOutput{"own_file_in_a_read_only_folder", secondUserInTheGroup, secondUser, secondUser, 0644, 0555, 1,
                    "quorvel: cannot write {out}: its folder may not be written, and the new file is made there "
                    "before it replaces the old one"},
        OwnedOutput{"root_replacing_nobodys_file", {}, 65534, 65534, 0640, 0755, 0, ""},
        OwnedOutput{"root_replacing_a_set_user_id_file", {}, firstUser, sharedGroup, 04755, 0755, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Signals --------------------------------------------------------------------------------

struct StopSignal {
    const char* name;
    int signal;
    int exitCode;
};

void PrintTo(const StopSignal& c, std::ostream* out)
{
    *out << c.name;
}

class InterruptedCut : public testing::TestWithParam<StopSignal> {};

// A cut into a folder that makes no nameless files (FUSE), stopped by a signal while its
// pending file is written: the program removes that file and exits as a shell tells the signal,
// silently, leaving the earlier output as it was.
TEST_P(InterruptedCut, RemovesItsPendingFileAndExitsWith128PlusTheSignal)
{
    const TempFolder folder;
    std::filesystem::create_directory(folder.file("backing"));
    writeFile(folder.file("backing/ring.mp3"), "the ringtone from before");
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    mount.stall({"write"});

    const StartedProgram program =
        startQuorvel({"--cut", fixturePath("cbr_128k.mp3"), mount.pathOf("ring.mp3").string(), "0", "100"});
    const auto writing = [&] {
        for (const FailingMount::Operation& operation : mount.operations())
            if (operation.name == "write")
                return true;
        return false;
    };
    for (int waited = 0; !writing() && waited < 1000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(writing()) << "the cut did not start writing";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("mount")),
                            std::filesystem::directory_iterator()),
              2)
        << "a pending file with a name is written";
    ::kill(program.process, GetParam().signal);
    mount.release();

    const ProgramRun run = finish(program);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(readFile(folder.file("backing/ring.mp3")), "the ringtone from before");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("mount")),
                            std::filesystem::directory_iterator()),
              1);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCut,
                         testing::Values(StopSignal{"SIGINT", SIGINT, 130}, StopSignal{"SIGTERM", SIGTERM, 143},
                                         StopSignal{"SIGHUP", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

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
