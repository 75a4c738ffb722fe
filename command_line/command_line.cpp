// SPDX-License-Identifier: MIT
#include "command_line/command_line.h"

#include "command_line/gain_text.h"
#include "command_line/place_text.h"
#include "job/texts.h"
#include "job/version.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The help that runCommandLine prints for --help and -h, given through messages.text so the
// catalogue can replace it. What it says about options, place formats, gain steps and exit codes
// must stay in step with readArguments, cutUse, readPlace, readGainSteps and the exit constants.
constexpr std::string_view usage = englishText(
    "Usage: quorvel [FILE]\n"
    "       quorvel --cut [--fade-in TIME] [--fade-out TIME] [--gain DB] SOURCE OUTPUT START END\n"
    "       quorvel --help | --version\n"
    "\n"
    "Without --cut, opens the window, with FILE as the source when one is given.\n"
    "\n"
    "  --cut       write the stretch of the MP3 file SOURCE from START to END into OUTPUT,\n"
    "              without a window: whole frames, the source's tags, and a Xing/Info frame\n"
    "              that tells the stretch's own length. OUTPUT is replaced only once it is\n"
    "              complete.\n"
    "  --fade-in TIME\n"
    "              with --cut: rise from silence over TIME at the start\n"
    "  --fade-out TIME\n"
    "              with --cut: fall to silence over TIME at the end\n"
    "  --gain DB   with --cut: make the stretch DB decibels louder (quieter when negative),\n"
    "              in steps of 1.5 (3, -1.5, +4.5dB); a gain that would clip is refused\n"
    "  -h, --help  print this help\n"
    "  --version   print the version\n"
    "  --          the next argument is a file, even when its name starts with '-'\n"
    "\n"
    "START and END are each a whole percentage of the song (20 or 20%) or a time from its\n"
    "start: M:SS or H:MM:SS with an optional fraction (1:05, 1:05.5, 1:02:05), or seconds\n"
    "followed by s (65.5s). A time names the frame boundary nearest to it. A file without\n"
    "MPEG audio is cut by percentages of its bytes. A fade's TIME is a time (2s, 0:02.5).\n"
    "Fades and gain change only each frame's gain field, in steps of 1.5 dB: the sound is\n"
    "not coded again, and between the fades it is the source's times the gain.\n"
    "\n"
    "Exit status: 0 when done, 1 when the cut failed, 2 for wrong arguments. A failure is\n"
    "told in one line on standard error.\n"
    "\n"
    "Example, a 30-second ringtone from 1:05 on:\n"
    "  quorvel --cut song.mp3 ring.mp3 1:05 1:35\n"
    "The same, fading in over 1 s and out over 2 s, 3 dB louder:\n"
    "  quorvel --cut --fade-in 1s --fade-out 2s --gain 3 song.mp3 ring.mp3 1:05 1:35\n");

// The system's words for the causes a cut meets most, as the C library writes them in English,
// so that the catalogue can translate them.
constexpr std::array<std::pair<std::errc, std::string_view>, 14> commonCauses{{
    {std::errc::no_such_file_or_directory, englishText("No such file or directory")},
    {std::errc::permission_denied, englishText("Permission denied")},
    {std::errc::operation_not_permitted, englishText("Operation not permitted")},
    {std::errc::no_space_on_device, englishText("No space left on device")},
    {std::errc::file_too_large, englishText("File too large")},
    {std::errc::read_only_file_system, englishText("Read-only file system")},
    {std::errc::is_a_directory, englishText("Is a directory")},
    {std::errc::not_a_directory, englishText("Not a directory")},
    {std::errc::io_error, englishText("Input/output error")},
    {std::errc::filename_too_long, englishText("File name too long")},
    {std::errc::too_many_symbolic_link_levels, englishText("Too many levels of symbolic links")},
    {std::errc::too_many_files_open, englishText("Too many open files")},
    {std::errc::not_enough_memory, englishText("Cannot allocate memory")},
    {std::errc::device_or_resource_busy, englishText("Device or resource busy")},
}};

// Why the start (or the end) names no place; the text as typed stands for "%s".
std::string_view placeFaultText(bool isStart, PlaceFault fault)
{
    // A fault with its own wording returns from its case. notAPlace breaks out to the general
    // wording below, which also answers any value the switch does not list.
    switch (fault) {
    case PlaceFault::percentOver100:
        return isStart ? englishText("the start (%s) is out of range: a percentage is from 0 to 100")
                       : englishText("the end (%s) is out of range: a percentage is from 0 to 100");
    case PlaceFault::longerThanAnySong:
        return isStart ? englishText("the start (%s) is out of range: no MP3 lasts that long")
                       : englishText("the end (%s) is out of range: no MP3 lasts that long");
    case PlaceFault::notAPlace:
        break;
    }
    // These texts go through messages.format, where a literal percent sign is written "%%", so
    // "20%%" prints as "20%" while "%s" takes the text as typed.
    return isStart ? englishText("the start (%s) is neither a whole percentage from 0 to 100 (20, 20%%) nor a time "
                                 "(1:05, 1:05.5, 65.5s)")
                   : englishText("the end (%s) is neither a whole percentage from 0 to 100 (20, 20%%) nor a time "
                                 "(1:05, 1:05.5, 65.5s)");
}

// Every refusal carries empty cut arguments. runCommandLine tells `why` on one line and exits with
// exitWrongArguments, so a start or end that names no place counts as wrong arguments, not as a
// failed cut.
CommandLineUse refusal(std::string why)
{
    return {CommandLineUse::refuse, {}, std::move(why)};
}

// Arguments in the wrong number or order, `english` with `argument` for its "%s": the help
// tells the right ones.
CommandLineUse misuse(const Messages& messages, std::string_view english, std::string_view argument)
{
    // The English is formatted with `argument` first and then wrapped. For example, "%s needs a
    // value" with "--gain" becomes "--gain needs a value (see quorvel --help)". Texts without "%s"
    // are passed an empty argument.
    return refusal(messages.format("%s (see quorvel --help)", {messages.format(english, {argument})}));
}

// The refusal of a fade's TIME as typed, for --fade-in or --fade-out.
std::string fadeFaultText(std::string_view option, ValueFault fault, std::string_view value, const Messages& messages)
{
    // Only --fade-in and --fade-out reach here, so anything but --fade-in takes the fade-out
    // wording.
    const bool in = option == "--fade-in";
    // notAValue, like any fault other than outOfRange, falls through to the "not a time" wording.
    if (fault == ValueFault::outOfRange)
        return messages.format(in ? englishText("the fade-in (%s) is out of range: no MP3 lasts that long")
                                  : englishText("the fade-out (%s) is out of range: no MP3 lasts that long"),
                               {value});
    return messages.format(in ? englishText("the fade-in (%s) is not a time (2s, 0.5s, 0:02)")
                              : englishText("the fade-out (%s) is not a time (2s, 0.5s, 0:02)"),
                           {value});
}

// Only a reading that is not a whole number of steps may be passed: with an int,
// std::get<ValueFault> below throws. A gain exactly halfway between two steps names both. For
// example, "2.25" is 225 hundredths, 75 past step 1, so it names steps 1 and 2. Any other gain
// names the one nearest.
std::string gainFaultText(const std::variant<int, BetweenSteps, ValueFault>& reading, std::string_view value,
                          const Messages& messages)
{
    if (const auto* between = std::get_if<BetweenSteps>(&reading)) {
        if (between->alsoNearest)
            return messages.format("the gain (%s) is not a multiple of 1.5 dB; the nearest are %s and %s",
                                   {value, texts::decibels(between->nearest), texts::decibels(*between->alsoNearest)});
        return messages.format("the gain (%s) is not a multiple of 1.5 dB; the nearest is %s",
                               {value, texts::decibels(between->nearest)});
    }
    if (std::get<ValueFault>(reading) == ValueFault::outOfRange)
        return messages.format("the gain (%s) is out of range: an MP3's gain moves by at most 382.5 dB", {value});
    return messages.format("the gain (%s) is not a number of decibels (3, -1.5, +4.5dB)", {value});
}

// Reads `value` as what `option` (--fade-in, --fade-out or --gain) asks into `gain`; the refusal
// when it is wrong.
std::optional<std::string> readGainOption(std::string_view option, std::string_view value, StretchGain& gain,
                                          const Messages& messages)
{
    // A gain is stored as a whole number of 1.5 dB steps, so "+4.5dB" becomes 3. A value between
    // steps is refused, not rounded.
    if (option == "--gain") {
        const auto steps = readGainSteps(value);
        if (!std::holds_alternative<int>(steps))
            return gainFaultText(steps, value, messages);
        gain.volumeSteps = std::get<int>(steps);
        return std::nullopt;
    }
    // A fade takes a time only: a percentage such as "20" is refused as not a time.
    const auto seconds = readFadeSeconds(value);
    if (const auto* fault = std::get_if<ValueFault>(&seconds))
        return fadeFaultText(option, *fault, value, messages);
    (option == "--fade-in" ? gain.fadeInSeconds : gain.fadeOutSeconds) = std::get<double>(seconds);
    return std::nullopt;
}

// The options --cut accepts before its operands, each at most once and in any order.
constexpr std::array<std::string_view, 3> gainOptions{"--fade-in", "--fade-out", "--gain"};

// Consumes option and value pairs from the front until the first argument that is not one of
// gainOptions. From there on every argument is an operand, so an option after "--" or among SOURCE
// OUTPUT START END is taken as a file or place. A value is taken as it stands even when it starts
// with '-', as in "--gain -3".
CommandLineUse cutUse(std::span<const std::string_view> operands, const Messages& messages)
{
    StretchGain gain;
    std::vector<std::string_view> given;
    while (!operands.empty() && std::ranges::find(gainOptions, operands.front()) != gainOptions.end()) {
        const std::string_view option = operands.front();
        // The option is the last argument, with no value after it.
        if (operands.size() < 2)
            return misuse(messages, englishText("%s needs a value"), option);
        // Checked before the value is read, so a repeated option is refused as such even when its
        // second value is also wrong.
        if (std::ranges::find(given, option) != given.end())
            return misuse(messages, englishText("%s is given twice"), option);
        given.push_back(option);
        if (std::optional<std::string> refused = readGainOption(option, operands[1], gain, messages))
            return refusal(std::move(*refused));
        operands = operands.subspan(2);
    }
    // Only one "--" is dropped. It is needed when SOURCE is itself named like one of gainOptions,
    // since any other leading '-' is already taken as a name here.
    if (!operands.empty() && operands.front() == "--")
        operands = operands.subspan(1);
    // Counts what is left after the options; three operands, for example, give "... not 3".
    if (operands.size() != 4)
        return misuse(messages, englishText("--cut takes four arguments, SOURCE OUTPUT START END, not %s"),
                      std::to_string(operands.size()));
    // An empty name names no file: the argument is missing, not the file.
    if (operands[0].empty())
        return misuse(messages, englishText("the source file is missing: SOURCE is empty"), {});
    // An empty OUTPUT is refused for the same reason as an empty SOURCE.
    if (operands[1].empty())
        return misuse(messages, englishText("the output file is missing: OUTPUT is empty"), {});
    // The start is read before the end, so when both are wrong only the start is told.
    const PlaceReading start = readPlace(operands[2]);
    if (const auto* fault = std::get_if<PlaceFault>(&start))
        return refusal(messages.format(placeFaultText(true, *fault), {operands[2]}));
    const PlaceReading end = readPlace(operands[3]);
    if (const auto* fault = std::get_if<PlaceFault>(&end))
        return refusal(messages.format(placeFaultText(false, *fault), {operands[3]}));
    // The places are kept both as read and as typed, because failureText quotes the typed start
    // and end.
    return {CommandLineUse::cut,
            {std::string(operands[0]), std::string(operands[1]), std::string(operands[2]), std::string(operands[3]),
             std::get<SongPlace>(start), std::get<SongPlace>(end), gain},
            ""};
}

// The window opens one file at most.
Invocation windowStart(std::span<const std::string_view> files, const Messages& messages)
{
    // This is reached with every argument when the first is not an option, so "quorvel a.mp3
    // --cut" is refused as two files. The refusal converts to the CommandLineUse side of
    // Invocation.
    if (files.size() > 1)
        return misuse(messages, englishText("the window opens one file, not %s"), std::to_string(files.size()));
    if (files.empty())
        return WindowStart{};
    return WindowStart{std::string(files.front())};
}

// A lone "-" is not an option, so it is taken as a file name.
bool isOption(std::string_view argument)
{
    return argument.size() > 1 && argument.front() == '-';
}

// The program's own causes are matched first, then the system causes listed in commonCauses, both
// through the catalogue. Any other cause falls back to cause.message(), which is not passed
// through the catalogue.
std::string causeText(std::error_code cause, const Messages& messages)
{
    if (cause == notARegularFile)
        return messages.text("not a regular file");
    if (cause == sourceChanged())
        return messages.text("the source changed while it was being cut");
    if (cause == OutputFault::folderNotWritable)
        return messages.text("its folder may not be written, and the new file is made there before it replaces "
                             "the old one");
    if (cause == OutputFault::ownershipNotKept)
        return messages.text("it belongs to another user or group, to whom the new file may not be given");
    if (cause == OutputFault::attributesNotKept)
        return messages.text("its extended attributes (such as an access control list) cannot be given to the "
                             "new file");
    // A std::errc compares with an error_code by equivalence, so a system error number matches the
    // condition that stands for it.
    for (const auto& [condition, english] : commonCauses)
        if (cause == condition)
            return messages.text(english);
    return cause.message();
}

// The line that tells why a cut failed, after "quorvel: ".
std::string failureText(const StretchCutResult& result, const CutArguments& cut, const Messages& messages)
{
    // Each failure names the file it concerns, the source or the output, and, where the result
    // carries one, its cause.
    switch (result.outcome) {
    case StretchCutResult::sourceUnreadable:
        return messages.format("cannot read %s: %s", {cut.sourcePath, causeText(result.cause, messages)});
    case StretchCutResult::timeWithoutAudio:
        return messages.format("cannot cut %s at a time: it holds no MPEG audio; give percentages", {cut.sourcePath});
    case StretchCutResult::noFrameOfSound:
        return messages.format("cannot cut %s: it holds no MPEG audio frames", {cut.sourcePath});
    case StretchCutResult::freeFormat:
        return messages.format("cannot cut %s: free-format MP3 is not supported", {cut.sourcePath});
    case StretchCutResult::startPastEnd:
    case StretchCutResult::endPastEnd: {
        // Both outcomes share one wording. It quotes the typed text of whichever place lies past
        // the end, with the source's length as a clock time.
        const std::string& text = result.outcome == StretchCutResult::startPastEnd ? cut.startText : cut.endText;
        return messages.format("%s is past the end of %s (%s)",
                               {text, cut.sourcePath, texts::clockTime(result.map->lengthSeconds())});
    }
    case StretchCutResult::endNotAfterStart:
        return messages.format("the end (%s) is not after the start (%s)", {cut.endText, cut.startText});
    case StretchCutResult::nothingBetween:
        // A file without MPEG audio is cut by bytes, so the stretch is told in bytes rather than
        // frames.
        return messages.format(result.map->holdsAudio
                                   ? englishText("the stretch from %s to %s holds no whole frame of %s")
                                   : englishText("the stretch from %s to %s holds no whole byte of %s"),
                               {cut.startText, cut.endText, cut.sourcePath});
    case StretchCutResult::outputIsSource:
        return messages.format("cannot write %s: it is the source", {cut.outputPath});
    case StretchCutResult::outputUnwritable:
        return messages.format("cannot write %s: %s", {cut.outputPath, causeText(result.cause, messages)});
    case StretchCutResult::gainNeedsLayerIII:
        return messages.format("cannot fade or change the gain of %s: it holds no MPEG layer III audio",
                               {cut.sourcePath});
    case StretchCutResult::volumeOutOfRange:
        // Both volume refusals quote the gain asked and result.volumeThatFits, each as a decibel
        // text.
        return messages.format("a gain of %s takes %s out of the range of MP3 gains; the nearest that fits is %s",
                               {texts::decibels(cut.gain.volumeSteps), cut.sourcePath,
                                texts::decibels(result.volumeThatFits)});
    case StretchCutResult::volumeClips:
        return messages.format("a gain of %s makes the stretch of %s clip; the nearest that fits is %s",
                               {texts::decibels(cut.gain.volumeSteps), cut.sourcePath,
                                texts::decibels(result.volumeThatFits)});
    case StretchCutResult::clippingUnchecked:
        return messages.format("cannot tell whether a gain of %s makes the stretch of %s clip: it does not decode",
                               {texts::decibels(cut.gain.volumeSteps), cut.sourcePath});
    case StretchCutResult::written:
    case StretchCutResult::cancelled: // not a failure: runCut() gives its exit code
        break;
    }
    // Written and cancelled give no text; runCut returns before asking for one.
    return "";
}

// `text` with each control byte written as an escape, so that it stays on one line.
std::string escapedControls(std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : text) {
        // Taken unsigned so that bytes from 0x80 up, such as those of UTF-8 names, are not
        // negative and pass through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        // Newline, carriage return and tab get their short escapes. Any other byte below 0x20, or
        // 0x7f, becomes "\x" and two hex digits. For example, 0x1b gives "\x1b" from 0x1b >> 4 = 1
        // and 0x1b & 0xf = 11.
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            escaped += {'\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 0xf]};
        else
            escaped += c;
    }
    return escaped;
}

// Every line this file writes on `error` goes through here, so no control byte in a file name or
// typed argument can split it.
void tellFailure(std::ostream& error, std::string_view text)
{
    error << "quorvel: " << escapedControls(text) << '\n';
}

// Cuts once and turns the outcome into an exit code: done, cut failed, or exitBySignal plus the
// signal for a cancelled cut, which prints nothing.
int runCut(const CutArguments& cut, FileAccess& files, const FrameDecoderFactory& decoders, const Messages& messages,
           std::ostream& error, const Interruption& interruption)
{
    // A fresh set of position maps for this one cut.
    PositionMaps maps;
    // No progress is reported; the cut is given interruption.asked to check whether it should
    // stop.
    const StretchCutResult result =
        cutStretch(files, maps, decoders, {cut.sourcePath, cut.outputPath, cut.start, cut.end, cut.gain},
                   {.progress = {}, .cancelled = &interruption.asked});
    // The handler stores the signal before setting asked, so once the cut has seen asked, the
    // number is in place. SIGINT, signal 2, gives 130.
    if (result.outcome == StretchCutResult::cancelled)
        return exitBySignal + interruption.signal.load();
    if (result.outcome == StretchCutResult::written) {
        // Not a failure, but a cut other than the frames asked for, told as a failure is.
        if (!result.map->holdsAudio)
            tellFailure(error, messages.format("%s holds no MPEG audio and was cut by its bytes", {cut.sourcePath}));
        return exitDone;
    }
    // Any other outcome is a failure, told in one line.
    tellFailure(error, failureText(result, cut, messages));
    return exitCutFailed;
}

} // namespace

Invocation readArguments(int argc, const char* const* argv, const Messages& messages)
{
    // Skips the program's name. std::min covers an argc of 0, where the range from argv to argv +
    // 0 is empty.
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    // When the first argument is not an option, every argument is a file name for the window, even
    // later ones that start with '-'.
    if (arguments.empty() || !isOption(arguments.front()))
        return windowStart(arguments, messages);
    const std::string_view option = arguments.front();
    const auto rest = std::span(arguments).subspan(1);
    // With "--" first, the rest are file names however they begin.
    if (option == "--")
        return windowStart(rest, messages);
    if (option == "--cut")
        return cutUse(rest, messages);
    const bool help = option == "--help" || option == "-h";
    // Anything else that starts with '-' and is longer than one byte is an unknown option.
    if (!help && option != "--version")
        return misuse(messages, englishText("unknown option %s"), option);
    // --help and --version refuse any argument after them, so "--help --cut" is a misuse, not a
    // help.
    if (!rest.empty())
        return misuse(messages, englishText("%s takes no arguments"), option);
    return CommandLineUse{help ? CommandLineUse::showHelp : CommandLineUse::showVersion, {}, ""};
}

int runCommandLine(const CommandLineUse& use, FileAccess& files, const FrameDecoderFactory& decoders,
                   const Messages& messages, std::ostream& out, std::ostream& error, const Interruption& interruption)
{
    // A refusal falls through the switch to be told, with exitWrongArguments.
    switch (use.action) {
    case CommandLineUse::cut:
        return runCut(use.cutArguments, files, decoders, messages, error, interruption);
    case CommandLineUse::showHelp:
        // The help is printed whole through messages.text, with no argument formatted into it.
        out << messages.text(usage);
        return exitDone;
    case CommandLineUse::showVersion:
        // The version line is not translated. QUORVEL_VERSION is joined to the adjacent literals
        // at compile time, so it must expand to a string literal.
        out << "quorvel " QUORVEL_VERSION "\n";
        return exitDone;
    case CommandLineUse::refuse:
        break;
    }
    tellFailure(error, use.refusal);
    return exitWrongArguments;
}

int refuseWindowWithoutDisplay(const Messages& messages, std::ostream& error)
{
    // Starting the window without a display is refused like a misuse, with exit code 2.
    tellFailure(error, messages.text("no display to open the window on; quorvel --cut works without one "
                                     "(see quorvel --help)"));
    return exitWrongArguments;
}
