// SPDX-License-Identifier: MIT
// The program's arguments: which ask for the window and which for the command line, and what
// the command line prints for the help, the version and arguments it refuses.

#include "command_line/command_line.h"

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// One row of the table below; `expected` chooses which branch of the test checks the row. For a
// refused row, `file` stays empty and `output` holds the expected error line.
struct ArgumentsCase {
    // Also becomes the test's name through the lambda at the end of the instantiation. GoogleTest
    // requires such names to be unique and made only of letters, digits and underscores.
    const char* name;
    std::vector<const char*> arguments; // after the program's name
    // One of: the window's file (or "" for none), the cut's source and output, or the line
    // on standard error.
    enum Expected { window, cut, help, version, refused } expected;
    // Compared with the window's file through value_or(""), so "" here also requires that no file
    // is given at all, which the has_value check enforces.
    std::string file = "";
    // For a cut, the output path. For a refused row, the message without the "quorvel: " prefix
    // and the newline, both of which the test adds back.
    std::string output = "";
};

// GoogleTest calls this to show a parameter in failure messages. Printing only the name keeps the
// raw pointers of `arguments` out of them.
void PrintTo(const ArgumentsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Puts a program name in front, as argv[0], so readArguments gets the arguments as main would. For
// example, {"--cut", "a", "b", "0", "50"} becomes argc 6.
Invocation read(const std::vector<const char*>& arguments)
{
    std::vector<const char*> argv{"quorvel"};
    // The vector holds only pointers. The strings are literals or belong to the case, so they
    // outlive the call.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return readArguments(static_cast<int>(argv.size()), argv.data(), Messages());
}

// The exit code runCommandLine returns and everything it wrote on its two streams.
struct Printed {
    int exitCode;
    std::string out;
    std::string error;
};

// Runs a parsed use with string streams standing in for standard output and standard error, so the
// tests can compare the exact text and exit code.
Printed printedBy(const CommandLineUse& use)
{
    PosixFileAccess files;
    std::ostringstream out;
    std::ostringstream error;
    // The real file access and mpg123 decoder are passed because runCommandLine takes them; the
    // tests here only look at what is printed.
    const int exitCode = runCommandLine(use, files, makeMpg123Decoder, Messages(), out, error);
    return {exitCode, out.str(), error.str()};
}

class Arguments : public testing::TestWithParam<ArgumentsCase> {};

// Parses each row and checks which use it produces: the window with its file, a cut with its two
// paths, help, version, or a refusal with its printed line.
TEST_P(Arguments, AskForTheWindowOrTheCommandLine)
{
    const ArgumentsCase& c = GetParam();
    const Invocation invocation = read(c.arguments);
    if (c.expected == ArgumentsCase::window) {
        // ASSERT rather than EXPECT, so std::get below never meets the other alternative and
        // throws std::bad_variant_access.
        ASSERT_TRUE(std::holds_alternative<WindowStart>(invocation));
        EXPECT_EQ(std::get<WindowStart>(invocation).fileToOpen.value_or(""), c.file);
        // value_or alone cannot tell an empty file name from no file. This line separates the two
        // cases.
        EXPECT_EQ(std::get<WindowStart>(invocation).fileToOpen.has_value(), !c.file.empty());
        return;
    }
    // Every non-window row must parse to a command-line use, whatever its action.
    ASSERT_TRUE(std::holds_alternative<CommandLineUse>(invocation));
    const CommandLineUse& use = std::get<CommandLineUse>(invocation);
    switch (c.expected) {
    case ArgumentsCase::cut:
        // ASSERT, so cutArguments is read only when the action really is a cut.
        ASSERT_EQ(use.action, CommandLineUse::cut);
        EXPECT_EQ(use.cutArguments.sourcePath, c.file);
        EXPECT_EQ(use.cutArguments.outputPath, c.output);
        break;
    case ArgumentsCase::help:
        EXPECT_EQ(use.action, CommandLineUse::showHelp);
        break;
    case ArgumentsCase::version:
        EXPECT_EQ(use.action, CommandLineUse::showVersion);
        break;
    case ArgumentsCase::refused: {
        ASSERT_EQ(use.action, CommandLineUse::refuse);
        // A refusal is actually run, so the test checks what the user sees: exit code 2, exactly
        // one prefixed line on standard error, and nothing on standard output.
        const Printed refused = printedBy(use);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.error, "quorvel: " + c.output + "\n");
        EXPECT_EQ(refused.out, "");
        break;
    }
    // Already handled by the early return above. It is listed so the switch names every
    // enumerator.
    case ArgumentsCase::window:
        break;
    }
}

// Appended to errors about the shape of the command (unknown option, wrong count, repeated
// option), but not to errors about a single value, as the table shows.
const std::string seeHelp = " (see quorvel --help)";
// 400 nines followed by "s", too many digits for any integer type. The expected refusal is "out of
// range: no MP3 lasts that long", not "not a time".
const std::string longTime = std::string(400, '9') + "s";
// The shared tail of every refusal for a start or end that is neither a percentage nor a time.
const std::string placeForms = "is neither a whole percentage from 0 to 100 (20, 20%) nor a time (1:05, 1:05.5, 65.5s)";

// The cases cover the window forms, the cut forms including "--" and option-like names, and each
// refusal with its exact wording.
INSTANTIATE_TEST_SUITE_P(
    Forms, Arguments,
    testing::Values(
        ArgumentsCase{"none", {}, ArgumentsCase::window},
        ArgumentsCase{"a_file", {"song.mp3"}, ArgumentsCase::window, "song.mp3"},
        ArgumentsCase{"a_file_named_in_gbk", {"\xb8\xe8.mp3"}, ArgumentsCase::window, "\xb8\xe8.mp3"},
        ArgumentsCase{"a_dash_is_a_file", {"-"}, ArgumentsCase::window, "-"},
        ArgumentsCase{"a_file_after_double_dash", {"--", "-odd.mp3"}, ArgumentsCase::window, "-odd.mp3"},
        ArgumentsCase{"double_dash_alone", {"--"}, ArgumentsCase::window},
        ArgumentsCase{"cut", {"--cut", "song.mp3", "ring.mp3", "1:05", "1:35"}, ArgumentsCase::cut, "song.mp3",
                      "ring.mp3"},
        ArgumentsCase{"cut_mixed_forms", {"--cut", "song.mp3", "ring.mp3", "20%", "1:35"}, ArgumentsCase::cut,
                      "song.mp3", "ring.mp3"},
        ArgumentsCase{"cut_names_taken_as_they_stand", {"--cut", "-s.mp3", "--help", "0", "50"}, ArgumentsCase::cut,
                      "-s.mp3", "--help"},
        ArgumentsCase{"cut_after_double_dash", {"--cut", "--", "-s.mp3", "r.mp3", "0", "50"}, ArgumentsCase::cut,
                      "-s.mp3", "r.mp3"},
        ArgumentsCase{"cut_with_fades_and_gain",
                      {"--cut", "--gain", "3", "--fade-out", "2s", "--fade-in", "0:01", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::cut, "s.mp3", "r.mp3"},
        ArgumentsCase{"cut_with_a_gain_of_a_file_named_like_an_option",
                      {"--cut", "--gain", "-3", "--", "--fade-in", "r.mp3", "0", "50"}, ArgumentsCase::cut, "--fade-in",
                      "r.mp3"},
        ArgumentsCase{"cut_options_after_double_dash_are_files", {"--cut", "--", "--gain", "3", "0", "50"},
                      ArgumentsCase::cut, "--gain", "3"},
        ArgumentsCase{"help", {"--help"}, ArgumentsCase::help},
        ArgumentsCase{"help_short", {"-h"}, ArgumentsCase::help},
        ArgumentsCase{"version", {"--version"}, ArgumentsCase::version},
        ArgumentsCase{"two_files", {"a.mp3", "b.mp3"}, ArgumentsCase::refused, "",
                      "the window opens one file, not 2" + seeHelp},
        ArgumentsCase{"two_files_after_double_dash", {"--", "a.mp3", "b.mp3"}, ArgumentsCase::refused, "",
                      "the window opens one file, not 2" + seeHelp},
        ArgumentsCase{"cut_alone", {"--cut"}, ArgumentsCase::refused, "",
                      "--cut takes four arguments, SOURCE OUTPUT START END, not 0" + seeHelp},
        ArgumentsCase{"cut_with_three", {"--cut", "s.mp3", "r.mp3", "1:05"}, ArgumentsCase::refused, "",
                      "--cut takes four arguments, SOURCE OUTPUT START END, not 3" + seeHelp},
        ArgumentsCase{"cut_with_five", {"--cut", "s.mp3", "r.mp3", "1", "2", "3"}, ArgumentsCase::refused, "",
                      "--cut takes four arguments, SOURCE OUTPUT START END, not 5" + seeHelp},
        ArgumentsCase{"cut_after_a_file", {"s.mp3", "--cut", "s.mp3", "r.mp3", "1", "2"}, ArgumentsCase::refused, "",
                      "the window opens one file, not 6" + seeHelp},
        ArgumentsCase{"bad_start", {"--cut", "s.mp3", "r.mp3", "1:75", "2:00"}, ArgumentsCase::refused, "",
                      "the start (1:75) " + placeForms},
        ArgumentsCase{"bad_end", {"--cut", "s.mp3", "r.mp3", "10", "50.5%"}, ArgumentsCase::refused, "",
                      "the end (50.5%) " + placeForms},
        ArgumentsCase{"negative_start", {"--cut", "s.mp3", "r.mp3", "-3", "20"}, ArgumentsCase::refused, "",
                      "the start (-3) " + placeForms},
        ArgumentsCase{"start_past_100_percent", {"--cut", "s.mp3", "r.mp3", "101%", "20"}, ArgumentsCase::refused, "",
                      "the start (101%) is out of range: a percentage is from 0 to 100"},
        ArgumentsCase{"end_of_20_digits", {"--cut", "s.mp3", "r.mp3", "0", "18446744073709551616"},
                      ArgumentsCase::refused, "",
                      "the end (18446744073709551616) is out of range: a percentage is from 0 to 100"},
        ArgumentsCase{"start_longer_than_any_song", {"--cut", "s.mp3", "r.mp3", longTime.c_str(), "20"},
                      ArgumentsCase::refused, "",
                      "the start (" + longTime + ") is out of range: no MP3 lasts that long"},
        ArgumentsCase{"end_longer_than_any_song", {"--cut", "s.mp3", "r.mp3", "0", "999999999999:00:00"},
                      ArgumentsCase::refused, "",
                      "the end (999999999999:00:00) is out of range: no MP3 lasts that long"},
        // Control bytes typed into an argument are escapes in the line that shows it.
        ArgumentsCase{"start_with_a_newline", {"--cut", "s.mp3", "r.mp3", "1\n2", "20"}, ArgumentsCase::refused, "",
                      "the start (1\\n2) " + placeForms},
        ArgumentsCase{"option_with_escape_bytes", {"-\x1b[2J\r\t\x7f\x01"}, ArgumentsCase::refused, "",
                      "unknown option -\\x1b[2J\\r\\t\\x7f\\x01" + seeHelp},
        ArgumentsCase{"gain_between_steps", {"--cut", "--gain", "2", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::refused, "", "the gain (2) is not a multiple of 1.5 dB; the nearest is +1.5 dB"},
        ArgumentsCase{"gain_halfway_between_steps", {"--cut", "--gain", "-2.25dB", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::refused, "",
                      "the gain (-2.25dB) is not a multiple of 1.5 dB; the nearest are -1.5 dB and -3 dB"},
        ArgumentsCase{"gain_not_a_number", {"--cut", "--gain", "loud", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::refused, "", "the gain (loud) is not a number of decibels (3, -1.5, +4.5dB)"},
        ArgumentsCase{"gain_out_of_range", {"--cut", "--gain", "400", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::refused, "",
                      "the gain (400) is out of range: an MP3's gain moves by at most 382.5 dB"},
        ArgumentsCase{"fade_in_as_a_percentage", {"--cut", "--fade-in", "2", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::refused, "", "the fade-in (2) is not a time (2s, 0.5s, 0:02)"},
        ArgumentsCase{"fade_out_not_a_time", {"--cut", "--fade-out", "1:75", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::refused, "", "the fade-out (1:75) is not a time (2s, 0.5s, 0:02)"},
        ArgumentsCase{"fade_longer_than_any_song", {"--cut", "--fade-out", longTime.c_str(), "s", "r", "0", "50"},
                      ArgumentsCase::refused, "",
                      "the fade-out (" + longTime + ") is out of range: no MP3 lasts that long"},
        ArgumentsCase{"gain_without_its_value", {"--cut", "--gain"}, ArgumentsCase::refused, "",
                      "--gain needs a value" + seeHelp},
        ArgumentsCase{"gain_twice", {"--cut", "--gain", "3", "--gain", "3", "s.mp3", "r.mp3", "0", "50"},
                      ArgumentsCase::refused, "", "--gain is given twice" + seeHelp},
        ArgumentsCase{"help_with_more", {"--help", "x"}, ArgumentsCase::refused, "",
                      "--help takes no arguments" + seeHelp},
        ArgumentsCase{"short_help_with_more", {"-h", "x"}, ArgumentsCase::refused, "",
                      "-h takes no arguments" + seeHelp},
        ArgumentsCase{"version_with_more", {"--version", "--help"}, ArgumentsCase::refused, "",
                      "--version takes no arguments" + seeHelp},
        ArgumentsCase{"unknown_option", {"--verbose"}, ArgumentsCase::refused, "",
                      "unknown option --verbose" + seeHelp},
        ArgumentsCase{"unknown_short_option", {"-platform", "offscreen"}, ArgumentsCase::refused, "",
                      "unknown option -platform" + seeHelp}),
    [](const auto& info) { return std::string(info.param.name); });

// The fades and the gain before --cut's four arguments reach the cut; without them it has none.
TEST(CutArguments, CarryTheFadesAndTheGain)
{
    // Parses the arguments and keeps only the gain part of the cut. std::get throws if parsing
    // gives anything but a command-line use.
    const auto cutOf = [](const std::vector<const char*>& arguments) {
        return std::get<CommandLineUse>(read(arguments)).cutArguments.gain;
    };
    // The options come in a different order from the fields. Fade-in 0.5s gives 0.5, fade-out 0:03
    // gives 3, and -4.5 dB gives -3, since -4.5 / 1.5 = -3.
    EXPECT_EQ(cutOf({"--cut", "--fade-in", "0.5s", "--gain", "-4.5", "--fade-out", "0:03", "s", "r", "0", "50"}),
              (StretchGain{0.5, 3, -3}));
    // +6dB gives 4, since 6 / 1.5 = 4. The fades, not given, stay 0.
    EXPECT_EQ(cutOf({"--cut", "--gain", "+6dB", "s", "r", "0", "50"}), (StretchGain{0, 0, 4}));
    // With none of the three options, the gain equals a value-initialized StretchGain.
    EXPECT_EQ(cutOf({"--cut", "s", "r", "0", "50"}), StretchGain{});
}

// A process can be started with an empty argv, so argc is 0 and argv is null. readArguments must
// then start the window without reading argv.
TEST(ProgramWithoutArguments, StartsTheWindow)
{
    const char* const* none = nullptr;
    EXPECT_TRUE(std::holds_alternative<WindowStart>(readArguments(0, none, Messages())));
}

TEST(Version, IsTheProjectsOnStandardOutput)
{
    // --version must parse to a command-line use; running it checks the exact line and that
    // nothing goes to standard error.
    const Printed version = printedBy(std::get<CommandLineUse>(read({"--version"})));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quorvel 1.0\n");
    EXPECT_EQ(version.error, "");
}

TEST(Help, ShowsBothFormsThePlacesAndTheExitCodesOnStandardOutput)
{
    const Printed help = printedBy(std::get<CommandLineUse>(read({"--help"})));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.error, "");
    // rfind from position 0 returning 0 means the help text begins with exactly these two usage
    // lines.
    EXPECT_EQ(help.out.rfind("Usage: quorvel [FILE]\n"
                             "       quorvel --cut [--fade-in TIME] [--fade-out TIME] [--gain DB] SOURCE OUTPUT "
                             "START END\n",
                             0),
              0u);
    // Each fragment only has to appear somewhere in the help. The streamed `part` names whichever
    // one is missing.
    for (const char* part : {"20%", "1:05.5", "65.5s", "H:MM:SS", "Exit status: 0", "1 when the cut failed",
                             "2 for wrong arguments", "quorvel --cut song.mp3 ring.mp3 1:05 1:35", "-h, --help",
                             "steps of 1.5", "--cut --fade-in 1s --fade-out 2s --gain 3 song.mp3"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

} // namespace
