// main() for GoogleTest executables that drive real Qt widgets: one QApplication for the
// whole run with the program's look (the tests set QT_QPA_PLATFORM=offscreen).
#include "window/qt_platform.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    applyApplicationLook();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
