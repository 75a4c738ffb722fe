// SPDX-License-Identifier: MIT
#pragma once

#include "job/startup.h"
#include "window/std_work_thread.h"
#include "engine/position_map.h"

#include <QApplication>

#include <memory>

// The style, font and icon of every window of the program, and Qt's own texts in Chinese.
void applyApplicationLook();
// The names under which the program keeps its settings (QSettings) between runs. The
// application's name is also the window's class on X11 (WM_CLASS "quorvel", "Quorvel"), which
// the desktop entry's StartupWMClass names.
void nameApplication();

// The program's outside world on Qt: the application object and event loop, the main
// window, the preview player and file access.
class QtPlatform : public Platform {
public:
    // argc and argv are main()'s, which outlive the platform; Qt takes its own options from them.
    QtPlatform(int& argc, char** argv);
    ~QtPlatform() override;

    void enterExecutableFolder() override;
    std::unique_ptr<MainWindow> buildWindow() override;
    void runEventLoop() override;
    void showFatalError(const std::string& text) override;
    PreviewPlayer& player() override { return *previewPlayer; }
    FileAccess& files() override { return *fileAccess; }
    PositionMaps& positionMaps() override { return maps; }
    WorkThread& cutThread() override { return workThread; }
    const FrameDecoderFactory& frameDecoders() override { return decoders; }

private:
    QApplication application;
    // The player reads through these two, so they are made before it; a playback's thread
    // left behind in a stalled open shares the file access.
    std::shared_ptr<FileAccess> fileAccess;
    PositionMaps maps;
    std::unique_ptr<PreviewPlayer> previewPlayer;
    // libmpg123's, as the player's.
    const FrameDecoderFactory decoders;
    // Goes first, waiting for a cut that still reads and writes through the two above.
    StdWorkThread workThread;
};
