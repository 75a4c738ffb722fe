#pragma once

#include "app/startup.h"

#include <QApplication>

#include <memory>

// The style, font and icon of every window of the program.
void applyApplicationLook();

// The program's outside world on Qt: the application object and event loop, the main
// window, the preview player and file access.
class QtPlatform : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    void enterExecutableFolder() override;
    std::unique_ptr<MainWindow> buildWindow() override;
    void runEventLoop() override;
    void showFatalError(const std::string& text) override;
    PreviewPlayer& player() override { return *previewPlayer; }
    FileAccess& files() override { return *fileAccess; }

private:
    QApplication application;
    std::unique_ptr<PreviewPlayer> previewPlayer;
    std::unique_ptr<FileAccess> fileAccess;
};
