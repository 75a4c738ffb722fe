// SPDX-License-Identifier: MIT
#include "command_line/command_line.h"
#include "window/library_messages.h"
#include "window/posix_file_access.h"
#include "window/qt_platform.h"

#include <iostream>

// A use of the command line runs before any Qt object exists, so it needs no display.
int main(int argc, char** argv)
{
    const Invocation invocation = readArguments(argc, argv);
    if (const auto* use = std::get_if<CommandLineUse>(&invocation)) {
        PosixFileAccess files;
        return runCommandLine(*use, files, std::cout, std::cerr);
    }
    routeQtMessages();
    QtPlatform platform(argc, argv);
    return runProgram(platform, std::get<WindowStart>(invocation).fileToOpen);
}
