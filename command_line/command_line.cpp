// SPDX-License-Identifier: MIT
#include "command_line/command_line.h"

#include "command_line/place_text.h"
#include "job/texts.h"
#include "job/version.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace {

constexpr char usage[] =
    "Usage: quorvel [FILE]\n"
    "       quorvel --cut SOURCE OUTPUT START END\n"
    "       quorvel --help | --version\n"
    "\n"
    "Without --cut, opens the window, with FILE as the source when one is given.\n"
    "\n"
    "  --cut      write the stretch of the MP3 file SOURCE from START to END into OUTPUT,\n"
    "             without a window: whole frames, the source's tags, and a Xing/Info frame\n"
    "             that tells the stretch's own length. OUTPUT is replaced only once it is\n"
    "             complete.\n"
    "  --help     print this help\n"
    "  --version  print the version\n"
    "  --         the next argument is a file, even when its name starts with '-'\n"
    "\n"
    "START and END are each a whole percentage of the song (20 or 20%) or a time from its\n"
    "start: M:SS or H:MM:SS with an optional fraction (1:05, 1:05.5, 1:02:05), or seconds\n"
    "followed by s (65.5s). A time names the frame boundary nearest to it. A file without\n"
    "MPEG audio is cut by percentages of its bytes.\n"
    "\n"
    "Exit status: 0 when done, 1 when the cut failed, 2 for wrong arguments. A failure is\n"
    "told in one line on standard error.\n"
    "\n"
    "Example, a 30-second ringtone from 1:05 on:\n"
    "  quorvel --cut song.mp3 ring.mp3 1:05 1:35\n";

CommandLineUse refusal(std::string why)
{
    return {CommandLineUse::refuse, {}, std::move(why)};
}

// Arguments in the wrong number or order: the help tells the right ones.
CommandLineUse misuse(const std::string& why)
{
    return refusal(why + " (see quorvel --help)");
}

CommandLineUse placeRefusal(const char* which, std::string_view text)
{
    return refusal(std::string(which) + " (" + std::string(text) +
                   ") is neither a whole percentage from 0 to 100 (20, 20%) nor a time (1:05, 1:05.5, 65.5s)");
}

CommandLineUse cutUse(std::span<const std::string_view> operands)
{
    if (!operands.empty() && operands.front() == "--")
        operands = operands.subspan(1);
    if (operands.size() != 4)
        return misuse("--cut takes four arguments, SOURCE OUTPUT START END, not " + std::to_string(operands.size()));
    const std::optional<SongPlace> start = parsePlace(operands[2]);
    if (!start)
        return placeRefusal("the start", operands[2]);
    const std::optional<SongPlace> end = parsePlace(operands[3]);
    if (!end)
        return placeRefusal("the end", operands[3]);
    return {CommandLineUse::cut,
            {std::string(operands[0]), std::string(operands[1]), std::string(operands[2]), std::string(operands[3]),
             *start, *end},
            ""};
}

// The window opens one file at most.
Invocation windowStart(std::span<const std::string_view> files)
{
    if (files.size() > 1)
        return misuse("the window opens one file, not " + std::to_string(files.size()));
    if (files.empty())
        return WindowStart{};
    return WindowStart{std::string(files.front())};
}

bool isOption(std::string_view argument)
{
    return argument.size() > 1 && argument.front() == '-';
}

std::string causeText(std::error_code cause)
{
    return cause == notARegularFile ? "not a regular file" : cause.message();
}

// The line that tells why a cut failed, after "quorvel: ".
std::string failureText(const StretchCutResult& result, const CutArguments& cut)
{
    switch (result.outcome) {
    case StretchCutResult::sourceUnreadable:
        return "cannot read " + cut.sourcePath + ": " + causeText(result.cause);
    case StretchCutResult::timeWithoutAudio:
        return "cannot cut " + cut.sourcePath + " at a time: it holds no MPEG audio; give percentages";
    case StretchCutResult::startPastEnd:
    case StretchCutResult::endPastEnd: {
        const std::string& text = result.outcome == StretchCutResult::startPastEnd ? cut.startText : cut.endText;
        return text + " is past the end of " + cut.sourcePath + " (" + texts::clockTime(result.map->lengthSeconds()) + ")";
    }
    case StretchCutResult::endNotAfterStart:
        return "the end (" + cut.endText + ") is not after the start (" + cut.startText + ")";
    case StretchCutResult::nothingBetween:
        return "the stretch from " + cut.startText + " to " + cut.endText + " holds no whole " +
               (result.map->holdsAudio ? "frame" : "byte") + " of " + cut.sourcePath;
    case StretchCutResult::outputIsSource:
        return "cannot write " + cut.outputPath + ": it is the source";
    case StretchCutResult::outputUnwritable:
        return "cannot write " + cut.outputPath + ": " + causeText(result.cause);
    case StretchCutResult::written:
    case StretchCutResult::cancelled: // nothing cancels the command line's cut
        break;
    }
    return "";
}

int runCut(const CutArguments& cut, FileAccess& files, std::ostream& error)
{
    PositionMaps maps;
    const StretchCutResult result =
        cutStretch(files, maps, {cut.sourcePath, cut.outputPath, cut.start, cut.end});
    if (result.outcome == StretchCutResult::written)
        return exitDone;
    error << "quorvel: " << failureText(result, cut) << '\n';
    return exitCutFailed;
}

} // namespace

Invocation readArguments(int argc, const char* const* argv)
{
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    if (arguments.empty() || !isOption(arguments.front()))
        return windowStart(arguments);
    const std::string_view option = arguments.front();
    const auto rest = std::span(arguments).subspan(1);
    if (option == "--")
        return windowStart(rest);
    if (option == "--cut")
        return cutUse(rest);
    if (option != "--help" && option != "--version")
        return misuse("unknown option " + std::string(option));
    if (!rest.empty())
        return misuse(std::string(option) + " takes no arguments");
    return CommandLineUse{option == "--help" ? CommandLineUse::showHelp : CommandLineUse::showVersion, {}, ""};
}

int runCommandLine(const CommandLineUse& use, FileAccess& files, std::ostream& out, std::ostream& error)
{
    switch (use.action) {
    case CommandLineUse::cut:
        return runCut(use.cutArguments, files, error);
    case CommandLineUse::showHelp:
        out << usage;
        return exitDone;
    case CommandLineUse::showVersion:
        out << "quorvel " QUORVEL_VERSION "\n";
        return exitDone;
    case CommandLineUse::refuse:
        break;
    }
    error << "quorvel: " << use.refusal << '\n';
    return exitWrongArguments;
}
