// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Stands around the making of the QApplication, which opens Qt's platform: the connection to
// the display. Where none can be opened (no display, or one that does not answer) Qt writes
// several lines of its own and aborts; under the guard the user reads one line instead, and
// the process ends with its exit code.
//
// Which platform Qt tries, and whether it answers, is Qt's own decision (its platform
// variables, the display variables, the connection itself), so the guard does not guess it
// beforehand: it holds back every message Qt gives while the guard stands, and takes Qt's
// fatal one as the failure to open a platform, the only fatal message of that construction.
// Once the guard goes, the messages it held are given to Qt's message handler as they came.
// Made and destroyed on the thread that makes the QApplication; one guard at a time.
class QtStartGuard {
public:
    // `noPlatform` tells the user and gives the exit code; it runs in place of Qt's abort.
    explicit QtStartGuard(std::function<int()> noPlatform);
    ~QtStartGuard();
    QtStartGuard(const QtStartGuard&) = delete;
    QtStartGuard& operator=(const QtStartGuard&) = delete;
};
