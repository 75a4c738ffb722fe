// SPDX-License-Identifier: MIT
// The whole program in-process on the real Qt platform (offscreen): start-up, the window's
// caption, Esc, and shutdown with exit code 0; a file to open named at start-up.
#include "window/qt_platform.h"
#include "job/control_id.h"

#include "fakes/fake_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace {

QWidget* topLevelNamed(std::string_view name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::fromUtf8(name.data(), qsizetype(name.size())) && w->isVisible())
            return w;
    return nullptr;
}

template <class W> W* control(QWidget* window, ControlId id)
{
    return window->findChild<W*>(QString::fromUtf8(controlObjectName(id).data()));
}

// Runs `handle` on the modal box or dialog that opens next, from inside its own event loop.
void onNextModal(std::function<void(QWidget*)> handle)
{
    QTimer::singleShot(0, [handle] {
        QWidget* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 10000));
        handle(box);
    });
}

// Runs `step` on the shown window once the event loop handles events, then closes the window.
void thenClose(std::function<void(QWidget* window)> step)
{
    QTimer::singleShot(0, [step] {
        QWidget* window = topLevelNamed(controlObjectName(ControlId::window));
        EXPECT_NE(window, nullptr);
        if (window) {
            step(window);
            window->close();
        }
    });
}

// The program run as "quorvel FILE", with the steps that `schedule` sets up once Qt runs.
int runWithFile(const std::string& file, std::function<void()> schedule)
{
    QStandardPaths::setTestModeEnabled(true);
    static char programName[] = "quorvel";
    static char* arguments[] = {programName, nullptr};
    static int argumentCount = 1;
    QtPlatform platform(argumentCount, arguments);
    QTimer::singleShot(10000, [] { QApplication::closeAllWindows(); }); // a failed step ends the run
    schedule();
    return runProgram(platform, file);
}

} // namespace

TEST(ProgramRunTest, EscClosesTheWindowAndTheProgramEndsWithZero)
{
    static char programName[] = "quorvel";
    static char* arguments[] = {programName, nullptr};
    static int argumentCount = 1;
    QtPlatform platform(argumentCount, arguments);
    QString caption;
    // Should Esc fail to close the window, this ends the run so that the test fails quickly.
    QTimer::singleShot(10000, [] { QApplication::closeAllWindows(); });
    QTimer::singleShot(0, [&] {
        QWidget* window = topLevelNamed(controlObjectName(ControlId::window));
        ASSERT_NE(window, nullptr);
        caption = window->windowTitle();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* focused = window->findChild<QWidget*>(QString::fromUtf8(controlObjectName(ControlId::playButton).data()));
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Escape);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runProgram(platform, std::nullopt), 0);
    EXPECT_LT(clock.elapsed(), 10000) << "Esc did not close the window";
    EXPECT_EQ(caption, QStringLiteral("Quorvel1.0版"));
    EXPECT_EQ(topLevelNamed(controlObjectName(ControlId::window)), nullptr);
}

// The file is taken as the source dialog takes it: the box shows it, and the job holds it, so
// that the save dialog proposes a clip beside it.
TEST(ProgramRunTest, AFileNamedAtStartUpIsTheSource)
{
    TempFolder folder;
    const std::string file = folder.file("歌.mp3");
    std::ofstream(file) << "ID3";
    QString shownSource;
    QString proposedName;
    QString proposedFolder;
    EXPECT_EQ(runWithFile(file,
                          [&] {
                              thenClose([&](QWidget* window) {
                                  shownSource = control<QLineEdit>(window, ControlId::sourcePathBox)->text();
                                  onNextModal([&](QWidget* box) {
                                      auto* dialog = qobject_cast<QFileDialog*>(box);
                                      ASSERT_NE(dialog, nullptr);
                                      proposedName =
                                          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                                      proposedFolder = dialog->directory().absolutePath();
                                      dialog->reject();
                                  });
                                  QTest::mouseClick(control<QWidget>(window, ControlId::outputBrowseButton),
                                                    Qt::LeftButton);
                              });
                          }),
              0);
    EXPECT_EQ(shownSource, QString::fromStdString(file));
    EXPECT_EQ(proposedName, QStringLiteral("歌-片段.mp3"));
    EXPECT_EQ(proposedFolder, QString::fromStdString(folder.path()));
}

// A missing file is refused in an error box over the shown window, and no source is taken.
TEST(ProgramRunTest, AMissingFileNamedAtStartUpIsToldAndNotTaken)
{
    TempFolder folder;
    const std::string file = folder.file("无.mp3");
    QString told;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString shownSource = QStringLiteral("not read");
    EXPECT_EQ(runWithFile(file,
                          [&] {
                              onNextModal([&](QWidget* box) {
                                  auto* message = qobject_cast<QMessageBox*>(box);
                                  ASSERT_NE(message, nullptr);
                                  told = message->text();
                                  icon = message->icon();
                                  message->accept();
                                  thenClose([&](QWidget* window) {
                                      shownSource = control<QLineEdit>(window, ControlId::sourcePathBox)->text();
                                  });
                              });
                          }),
              0);
    EXPECT_EQ(told, QStringLiteral("文件不存在：\n") + QString::fromStdString(file));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(shownSource, QString());
}
