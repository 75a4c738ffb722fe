// SPDX-License-Identifier: MIT
#pragma once

// The real window and the real routing of its events, over a fake player, fake files and a
// fake cut thread that log every step in one CallLog: what the window shows and raises, with
// the handlers' requests of the rest checked in the log.

#include "window/qt_main_window.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "fakes/handler_harness.h"

struct WindowOverFakes {
    CallLog log;
    FakePlayer player{log};
    LoggingFileAccess files{log};
    PositionMaps maps;
    FakeWorkThread cutThread{log};
    JobState state;
    QtMainWindow window;
    JobHandlers handlers{{state, window, player, files, maps, cutThread}};
};
