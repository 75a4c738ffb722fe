// SPDX-License-Identifier: MIT
// The program itself run as a process with no display at all: cuts of real MP3 files by
// percentages and by times, decoded and compared with their sources, and the failures, each
// told in one line while every file stays as it was.

#include "window/cut_output_check.h"
#include "fakes/fake_files.h"
#include "engine/player_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

// Runs the program with `arguments` and no display; its output streams are kept in files of a
// folder of their own.
ProgramRun runQuorvel(const std::vector<std::string>& arguments)
{
    const char* program = std::getenv("QUORVEL_PROGRAM");
    EXPECT_TRUE(program) << "QUORVEL_PROGRAM names no program";
    if (!program)
        return {};
    const TempFolder streams;
    const std::string outPath = streams.file("out");
    const std::string errorPath = streams.file("error");
    std::vector<char*> argv{const_cast<char*>(program)};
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
        ::execve(program, argv.data(), environment.data());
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

    const ProgramRun run = runQuorvel(arguments);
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
