// SPDX-License-Identifier: MIT
#pragma once

#include "engine/audio_decoder.h"

#include <memory>
#include <optional>
#include <string>

class JobView;
class PreviewPlayer;
class FileAccess;
class PositionMaps;
class WindowEvents;
class WorkThread;

// The main window as start-up sees it once its controls exist (built but not yet shown).
class MainWindow {
public:
    virtual ~MainWindow() = default;
    // GUI thread: what the job's handlers show and ask through.
    virtual JobView& view() = 0;
    // GUI thread: from now on the window's events reach these handlers.
    virtual void connect(WindowEvents& events) = 0;
    // GUI thread: raises created, then shows the window centred at its fixed outer size.
    virtual void raiseCreatedAndShow() = 0;
};

// What start-up and shutdown need of the outside world.
class Platform {
public:
    virtual ~Platform() = default;
    virtual void enterExecutableFolder() = 0;
    // Builds the window with every control, not yet shown; null when it cannot be built.
    virtual std::unique_ptr<MainWindow> buildWindow() = 0;
    // Handles events until the window has been closed.
    virtual void runEventLoop() = 0;
    // A modal error box with no owner window; returns when it is dismissed.
    virtual void showFatalError(const std::string& text) = 0;
    virtual PreviewPlayer& player() = 0;
    virtual FileAccess& files() = 0;
    virtual PositionMaps& positionMaps() = 0;
    // Where the cut runs; it reads and writes through files() and positionMaps().
    virtual WorkThread& cutThread() = 0;
    // Where the source's loudness is measured; the decoders it measures with, and with which the
    // cut's thread checks that a louder volume does not clip.
    virtual WorkThread& loudnessThread() = 0;
    virtual FrameDecoderFactory decoderFactory() = 0;
};

// Runs the program from start to end; returns the process's exit code: 0 after the window
// was closed, once the cut's, the loudness measure's and the player's threads have ended, -1
// after a fatal error. `sourceToOpen`, a path as the file system's bytes,
// relative to the current folder or absolute, becomes the source once the window shows.
int runProgram(Platform& platform, const std::optional<std::string>& sourceToOpen);
