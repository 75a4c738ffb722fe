// SPDX-License-Identifier: MIT
// The program itself run as a process with no display at all: cuts of real MP3 files by
// percentages and by times, decoded and compared with their sources, and the failures, each
// told in one line while every file stays as it was.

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
#include <vector>

extern char** environ;

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string error;
};

// The environment without anything that names a display or a Qt platform.
std::vector<char*> environmentWithoutDisplay()
{
    std::vector<char*> kept;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("QT_QPA_PLATFORM="))
            kept.push_back(*variable);
    }
    kept.push_back(nullptr);
    return kept;
}

// How the program runs besides its arguments.
struct RunSetup {
    // A command that runs it, such as unshare; found on the PATH.
    std::vector<std::string> wrapper;
    // Done in the child process just before it starts: a resource limit, a seccomp filter.
    std::function<void()> beforeStart;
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
    std::vector<char*> environment = environmentWithoutDisplay();

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || error < 0 || ::dup2(out, 1) < 0 || ::dup2(error, 2) < 0)
            ::_exit(127);
        if (setup.beforeStart)
            setup.beforeStart();
        ::execvpe(argv[0], argv.data(), environment.data());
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
    rlim_t fileSizeLimit = RLIM_INFINITY; // for the program, in bytes
};

void PrintTo(const FailedCut& c, std::ostream* out)
{
    *out << c.name;
}

class FailedCuts : public testing::TestWithParam<FailedCut> {};

// Each failure is one line on standard error with the right exit code, and leaves the source,
// the output and their folder as they were: no output written, no pending file left.
TEST_P(FailedCuts, TellWhyInOneLineAndTouchNoFile)
{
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
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(withPaths(argument));

    const rlimit fileSizeLimit{GetParam().fileSizeLimit, GetParam().fileSizeLimit};
    const ProgramRun run = runQuorvel(arguments, {{}, [&] { ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit); }});
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.error, withPaths(GetParam().line) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(source), sourceBytes);
    EXPECT_EQ(readFile(output), "the ringtone from before");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"song.mp3", "ring.mp3"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedCuts,
    testing::Values(
        FailedCut{"missing_source",
                  {"--cut", "{dir}/missing.mp3", "{out}", "10", "20"},
                  1,
                  "quorvel: cannot read {dir}/missing.mp3: No such file or directory"},
        FailedCut{"source_is_a_folder",
                  {"--cut", "{dir}", "{out}", "10", "20"},
                  1,
                  "quorvel: cannot read {dir}: not a regular file"},
        FailedCut{"end_before_start",
                  {"--cut", "{src}", "{out}", "0:02", "0:01"},
                  1,
                  "quorvel: the end (0:01) is not after the start (0:02)"},
        FailedCut{"end_at_start",
                  {"--cut", "{src}", "{out}", "50%", "50"},
                  1,
                  "quorvel: the end (50) is not after the start (50%)"},
        FailedCut{"time_end_before_percent_start",
                  {"--cut", "{src}", "{out}", "50%", "0:01.5"},
                  1,
                  "quorvel: the end (0:01.5) is not after the start (50%)"},
        FailedCut{"no_whole_frame_between",
                  {"--cut", "{src}", "{out}", "0:01", "0:01.001"},
                  1,
                  "quorvel: the stretch from 0:01 to 0:01.001 holds no whole frame of {src}"},
        FailedCut{"end_past_the_end",
                  {"--cut", "{src}", "{out}", "0:01", "0:04"},
                  1,
                  "quorvel: 0:04 is past the end of {src} (0:03.0)"},
        FailedCut{"start_past_the_end",
                  {"--cut", "{src}", "{out}", "3.5s", "100%"},
                  1,
                  "quorvel: 3.5s is past the end of {src} (0:03.0)"},
        FailedCut{"output_folder_missing",
                  {"--cut", "{src}", "{dir}/missing/ring.mp3", "10", "20"},
                  1,
                  "quorvel: cannot write {dir}/missing/ring.mp3: No such file or directory"},
        // Not killed by SIGXFSZ: the write fails, and the earlier output stays.
        FailedCut{"file_size_limit",
                  {"--cut", "{src}", "{out}", "0", "100"},
                  1,
                  "quorvel: cannot write {out}: File too large",
                  16 * 1024},
        FailedCut{"output_is_the_source",
                  {"--cut", "{src}", "{src}", "10", "20"},
                  1,
                  "quorvel: cannot write {src}: it is the source"},
        FailedCut{"time_in_a_file_without_audio",
                  {"--cut", "{noaudio}", "{out}", "0:01", "50%"},
                  1,
                  "quorvel: cannot cut {noaudio} at a time: it holds no MPEG audio; give percentages"},
        FailedCut{"start_not_a_place",
                  {"--cut", "{src}", "{out}", "1:75", "2:00"},
                  2,
                  "quorvel: the start (1:75) is neither a whole percentage from 0 to 100 (20, 20%) nor a time "
                  "(1:05, 1:05.5, 65.5s)"},
        FailedCut{"three_arguments",
                  {"--cut", "{src}", "{out}", "10"},
                  2,
                  "quorvel: --cut takes four arguments, SOURCE OUTPUT START END, not 3 (see quorvel --help)"},
        FailedCut{"unknown_option", {"--cat", "{src}"}, 2, "quorvel: unknown option --cat (see quorvel --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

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

    const RunSetup sandboxed{{"unshare", "--pid", "--fork"}, [namelessFilesRefused] {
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
    const ProgramRun help = runQuorvel({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: quorvel", 0), 0u);
    EXPECT_EQ(help.error, "");
}

} // namespace
