/*
 * Runs the program on a Qt platform and exits with runProgram's result.
 */
#include "adapters/qt_platform.h"

int main()
{
    QtPlatform platform;
    return runProgram(platform);
}
