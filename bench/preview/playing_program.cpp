// SPDX-License-Identifier: MIT
// The program as it runs (its platform, window, handlers and player), with Play clicked as
// soon as the event loop runs; it quits after SECONDS. Used by bench/preview/playback_cpu.sh
// to measure from outside what playing costs the whole process.
//   playing_program SECONDS FILE

#include "window/qt_platform.h"
#include "job/startup.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: playing_program SECONDS FILE\n";
        return 2;
    }
    const int seconds = std::stoi(argv[1]);
    const std::string file = argv[2];
    int qtArgc = 1;
    QtPlatform platform(qtArgc, argv);
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* play = qobject_cast<QPushButton*>(widget); play && play->objectName() == "按钮_分割播放")
                play->click();
    });
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    return runProgram(platform, file);
}
