#include "job/startup.h"

#include "job/job_handlers.h"
#include "job/job_state.h"
#include "job/texts.h"
#include "engine/preview_player.h"

#include <cfenv>

namespace {

constexpr int fatalExitCode = -1;

// Real arithmetic must never trap: round to nearest, every exception masked.
void resetFloatingPointEnvironment()
{
    std::fesetenv(FE_DFL_ENV);
}

} // namespace

int runProgram(Platform& platform)
{
    platform.enterExecutableFolder();
    resetFloatingPointEnvironment();
    auto state = std::make_unique<JobState>();

    std::unique_ptr<MainWindow> window = platform.buildWindow();
    if (!window) {
        platform.showFatalError(texts::windowFailed);
        platform.player().stop();
        return fatalExitCode;
    }
    JobHandlers handlers({*state, window->view(), platform.player(), platform.files(), platform.positionMaps()});
    window->connect(handlers);
    window->raiseCreatedAndShow();
    platform.runEventLoop();

    window.reset();
    state.reset(); // the release step: once, after the last handler
    platform.player().stop();
    return 0;
}
