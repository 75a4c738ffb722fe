// SPDX-License-Identifier: MIT
// main() for GoogleTest executables that drive real Qt widgets: one QApplication for the
// whole run with the program's names and look (the tests set QT_QPA_PLATFORM=offscreen), and
// settings kept apart from the user's own.
#include "window/qt_platform.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    nameApplication();
    applyApplicationLook();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
