// SPDX-License-Identifier: MIT
#pragma once

// The program's arguments: a start of the window, or a use of the command line, which cuts,
// prints the help or the version, or refuses wrong arguments, all without a window.
//
//   quorvel [FILE]                           the window, with FILE as its source
//   quorvel [--] FILE                        the same for a FILE whose name starts with '-'
//   quorvel --cut [--fade-in TIME] [--fade-out TIME] [--gain DB] [--] SOURCE OUTPUT START END
//   quorvel --help | -h | --version
//
// Options count only as the first argument, and after --cut the fades and the gain, each once,
// in any order; the rest is taken as it stands. Every text is in the user's language
// (Messages); the exit codes are the same in each.

#include "command_line/messages.h"
#include "engine/audio_decoder.h"
#include "engine/file_access.h"
#include "engine/stretch_cut.h"

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

// The exit codes of the command line: done, a cut that failed, arguments that are wrong.
inline constexpr int exitDone = 0;
inline constexpr int exitCutFailed = 1;
inline constexpr int exitWrongArguments = 2;
// A cut stopped by signal N exits with this plus N, as a shell tells a process that N ended:
// 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
inline constexpr int exitBySignal = 128;

// A request that a signal makes to stop the cut: its handler sets `signal` to the signal's
// number, then `asked`. Both are lock-free, as a signal handler needs.
struct Interruption {
    std::atomic<int> signal{0};
    std::atomic<bool> asked{false};
};
inline const Interruption neverInterrupted{};

// The window's start, with the file named on the command line, if any, as its bytes.
struct WindowStart {
    std::optional<std::string> fileToOpen;
};

// The four arguments of --cut, as typed and as read, and its fades and gain.
struct CutArguments {
    std::string sourcePath;
    std::string outputPath;
    std::string startText;
    std::string endText;
    SongPlace start;
    SongPlace end;
    StretchGain gain;
};

struct CommandLineUse {
    enum Action { cut, showHelp, showVersion, refuse } action = refuse;
    CutArguments cutArguments; // for cut
    std::string refusal;       // for refuse: what is wrong with the arguments, in a few words
};

using Invocation = std::variant<WindowStart, CommandLineUse>;

// What the arguments ask for; `argv` is main()'s, the program's name first. A refusal is told
// in `messages`' language.
Invocation readArguments(int argc, const char* const* argv, const Messages& messages);

// Does what `use` asks and gives the process's exit code; a cut louder than its source is
// checked for clipping with a decoder of `decoders`. The help and the version go to `out`; a
// failure, or wrong arguments, is one line on `error`, "quorvel: " and what went wrong, naming
// the file, with every control byte of it written as an escape ("\n", "\x1b"), so that no name
// breaks the line. A cut that fails leaves every file as it was. A cut of a file without MPEG
// audio, which takes its bytes, says so in a line on `error`. A cut that `interruption` asks to
// stop ends at its next step, its pending file removed and every file as it was, and gives
// exitBySignal plus the signal's number; it prints nothing.
int runCommandLine(const CommandLineUse& use, FileAccess& files, const FrameDecoderFactory& decoders,
                   const Messages& messages, std::ostream& out, std::ostream& error,
                   const Interruption& interruption = neverInterrupted);

// Tells, in one line on `error`, that the window cannot open for want of a display and that
// --cut needs none; gives the exit code for it, that of wrong arguments.
int refuseWindowWithoutDisplay(const Messages& messages, std::ostream& error);
