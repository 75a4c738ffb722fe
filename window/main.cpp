// SPDX-License-Identifier: MIT
#include "command_line/command_line.h"
#include "window/library_messages.h"
#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "window/qt_platform.h"
#include "window/qt_start_guard.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include <signal.h>

namespace {

// What SIGINT, SIGTERM and SIGHUP ask of a cut of the command line.
Interruption interruption;

extern "C" void askCutToStop(int signal)
{
    interruption.signal = signal;
    interruption.asked = true;
}

// From now on the first SIGINT, SIGTERM or SIGHUP stops the cut at its next step, which removes
// the file it was writing, however it is named; the program then exits with 128 plus the
// signal's number, as a shell tells a process that the signal ended. A second one ends the
// program at once, as without this.
void stopCutOnSignals()
{
    struct sigaction action {};
    action.sa_handler = askCutToStop;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// The command line's texts in the user's language, from the catalogue installed beside the
// program: bin/quorvel finds share/locale/<language>/LC_MESSAGES/quorvel.mo in the folder
// above its own, as installed and in the build tree alike. English without one.
Messages userMessages()
{
    const std::optional<std::string> language = catalogueLanguage([](const char* name) { return std::getenv(name); });
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (!language || failed)
        return {};
    return Messages::fromCatalogue(program.parent_path().parent_path() / "share/locale" / *language /
                                   "LC_MESSAGES/quorvel.mo");
}

} // namespace

// A use of the command line runs before any Qt object exists, so it needs no display; a start
// of the window without one is told in one line.
int main(int argc, char** argv)
{
    // A write past a file-size limit then fails with EFBIG, which the cut reports, instead of
    // killing the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    const Messages messages = userMessages();
    const Invocation invocation = readArguments(argc, argv, messages);
    if (const auto* use = std::get_if<CommandLineUse>(&invocation)) {
        PosixFileAccess files;
        stopCutOnSignals();
        return runCommandLine(*use, files, makeMpg123Decoder, messages, std::cout, std::cerr, interruption);
    }
    routeQtMessages();
    std::optional<QtPlatform> platform;
    {
        const QtStartGuard guard([&] { return refuseWindowWithoutDisplay(messages, std::cerr); });
        platform.emplace(argc, argv);
    }
    return runProgram(*platform, std::get<WindowStart>(invocation).fileToOpen);
}
