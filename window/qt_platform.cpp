// SPDX-License-Identifier: MIT
#include "window/qt_platform.h"

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "window/preview_player_factory.h"
#include "window/qt_main_window.h"
#include "job/texts.h"
#include "engine/file_access.h"
#include "engine/preview_player.h"

#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// A CJK face whose Chinese characters are 12 pixels wide, so that every Chinese caption fits
// its fixed-size control ("打开文件" fills its 48-pixel label exactly).
QFont guiFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Droid Sans Fallback")});
    font.setPixelSize(12);
    return font;
}

// Qt's own texts, in its file dialog and on its message boxes' buttons, in Chinese like the
// window's, whatever the user's locale. Without Qt's translations installed they stay English.
void translateQtTexts()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void applyApplicationLook()
{
    // The classic style: sunken frames, captions on the group box's frame line, and a
    // progress bar drawn in blocks.
    QApplication::setStyle(QStringLiteral("Windows"));
    QApplication::setFont(guiFont());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    translateQtTexts();
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
}

QtPlatform::QtPlatform(int& argc, char** argv)
    : application(argc, argv), fileAccess(std::make_shared<PosixFileAccess>()),
      previewPlayer(makePreviewPlayer(fileAccess, maps)), decoders(makeMpg123Decoder)
{
    nameApplication();
    // What desktops match the window to its entry by (its icon, its name in task lists).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
    applyApplicationLook();
}

QtPlatform::~QtPlatform() = default;

void QtPlatform::enterExecutableFolder()
{
    QDir::setCurrent(QCoreApplication::applicationDirPath());
}

std::unique_ptr<MainWindow> QtPlatform::buildWindow()
{
    try {
        return std::make_unique<QtMainWindow>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void QtPlatform::runEventLoop()
{
    QApplication::exec();
}

void QtPlatform::showFatalError(const std::string& text)
{
    showMessageBox({text, MessageKind::error, texts::productCaption});
}
