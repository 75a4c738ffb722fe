// SPDX-License-Identifier: MIT
#include "job/startup.h"

#include "job/job_handlers.h"
#include "job/job_state.h"
#include "job/texts.h"
#include "job/work_thread.h"
#include "engine/preview_player.h"

#include <cfenv>
#include <filesystem>
#include <system_error>

namespace {

constexpr int fatalExitCode = -1;

// Real arithmetic must never trap: round to nearest, every exception masked.
void resetFloatingPointEnvironment()
{
    std::fesetenv(FE_DFL_ENV);
}

// The full path of `path`, taken against the current folder, byte for byte; `path` itself when
// the current folder cannot be known.
std::string absolutePath(const std::string& path)
{
    std::error_code unknownFolder;
    const std::filesystem::path absolute = std::filesystem::absolute(path, unknownFolder);
    return unknownFolder ? path : absolute.native();
}

} // namespace

int runProgram(Platform& platform, const std::optional<std::string>& sourceToOpen)
{
    // A relative name is relative to the folder the program was started in, which it leaves.
    const std::optional<std::string> source =
        sourceToOpen ? std::optional(absolutePath(*sourceToOpen)) : std::nullopt;
    platform.enterExecutableFolder();
    resetFloatingPointEnvironment();
    auto state = std::make_unique<JobState>();

    std::unique_ptr<MainWindow> window = platform.buildWindow();
    if (!window) {
        platform.showFatalError(texts::windowFailed);
        platform.player().stop();
        return fatalExitCode;
    }
    JobHandlers handlers({*state, window->view(), platform.player(), platform.files(), platform.positionMaps(),
                          platform.cutThread(), platform.loudnessThread(), platform.decoderFactory()});
    window->connect(handlers);
    window->raiseCreatedAndShow();
    if (source)
        handlers.openAtStart(*source);
    platform.runEventLoop();

    // The window is gone. Its closing stopped the preview and cancelled a cut and the loudness
    // measure without waiting for their threads; those that a stalled file system holds end
    // here once it lets them go.
    window.reset();
    state.reset(); // the release step: once, after the last handler
    platform.cutThread().join();
    platform.loudnessThread().join();
    platform.player().stop();
    return 0;
}
