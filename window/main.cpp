#include "window/qt_platform.h"

int main(int argc, char** argv)
{
    QtPlatform platform(argc, argv);
    return runProgram(platform);
}
