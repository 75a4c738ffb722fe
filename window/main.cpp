#include "window/qt_platform.h"

#include <optional>
#include <string>

int main(int argc, char** argv)
{
    QtPlatform platform(argc, argv); // takes Qt's own options out of argv
    // The one argument left, if any, is a file to open, taken as its bytes.
    const std::optional<std::string> sourceToOpen = argc == 2 ? std::optional<std::string>(argv[1]) : std::nullopt;
    return runProgram(platform, sourceToOpen);
}
