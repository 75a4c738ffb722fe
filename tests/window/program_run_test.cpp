// SPDX-License-Identifier: MIT
// The whole program in-process on the real Qt platform (offscreen): start-up, the window's
// caption, Esc, and shutdown with exit code 0; a file to open named at start-up; Esc while the
// file system under the source or the output stalls.
#include "window/qt_platform.h"
#include "job/control_id.h"

#include "engine/player_test_support.h"
#include "fakes/fake_files.h"
#include "failing_mount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// --- Esc while a file system stalls -------------------------------------------------------

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a stalled operation is held after Esc before the file system lets it go.
constexpr milliseconds stallAfterEsc{300};

// Marks a stretch from 0 % as a user does: the start mark at once, then Page Up on the slider,
// which plays from 6 % (and shows it at once), and the end mark once the playback has reported
// a place after it.
void markAStretchFromTheStart(QWidget* window)
{
    QTest::mouseClick(control<QWidget>(window, ControlId::startMarkButton), Qt::LeftButton);
    auto* slider = control<QSlider>(window, ControlId::positionSlider);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    auto* position = control<QLabel>(window, ControlId::positionLabel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->text().chopped(1).toInt() > 6; }, 10000));
    QTest::mouseClick(control<QWidget>(window, ControlId::endMarkButton), Qt::LeftButton);
    ASSERT_FALSE(control<QLabel>(window, ControlId::endMarkLabel)->text().isEmpty());
}

// Chooses `path`, a file that does not exist yet, as the output in the save dialog.
void chooseNewOutput(QWidget* window, const std::string& path)
{
    onNextModal([path](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, &QDialog::accept); // as its Save button does
    });
    QTest::mouseClick(control<QWidget>(window, ControlId::outputBrowseButton), Qt::LeftButton);
}

// What a close by Esc took, and when the stall ended and the program with it.
struct StalledClose {
    Clock::time_point esc;
    milliseconds windowGoneAfter{-1};
    Clock::time_point released;
    Clock::time_point ended;
};

// Once an operation in `stalled` reaches the mount and stalls there, presses Esc in the window,
// which must be gone at once, and lets the stall go a moment later from another thread, since
// the program may wait for it on its own.
void escOnceStalled(FailingMount& mount, const std::string& stalled, StalledClose& close, std::thread& releaser)
{
    const auto hasStalled = [&] {
        for (const FailingMount::Operation& operation : mount.operations())
            if (operation.name == stalled)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(hasStalled, 10000)) << "no " << stalled << " reached the file system";
    QWidget* window = topLevelNamed(controlObjectName(ControlId::window));
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    close.esc = Clock::now();
    QTest::keyClick(window, Qt::Key_Escape);
    if (!window->isVisible())
        close.windowGoneAfter = std::chrono::duration_cast<milliseconds>(Clock::now() - close.esc);
    releaser = std::thread([&mount, &close] {
        std::this_thread::sleep_for(stallAfterEsc);
        close.released = Clock::now();
        mount.release();
    });
}

// The operations that reached the file system after Esc: none may, but the removal of the
// cut's own pending file.
std::vector<std::string> operationsAfter(const FailingMount& mount, Clock::time_point esc)
{
    std::vector<std::string> after;
    for (const FailingMount::Operation& operation : mount.operations())
        if (operation.arrived > esc && !(operation.name == "unlink" && operation.file.starts_with(".quorvel-")))
            after.push_back(operation.name + " " + operation.file);
    return after;
}

// Runs the program as "quorvel FILE" with `schedule` set up once Qt runs; gives when it ended,
// its platform gone too.
Clock::time_point runToItsEnd(const std::string& file, std::function<void()> schedule)
{
    QStandardPaths::setTestModeEnabled(true);
    static char programName[] = "quorvel";
    static char* arguments[] = {programName, nullptr};
    static int argumentCount = 1;
    auto platform = std::make_unique<QtPlatform>(argumentCount, arguments);
    QTimer::singleShot(20000, [] { QApplication::closeAllWindows(); }); // a failed step ends the run
    schedule();
    EXPECT_EQ(runProgram(*platform, file), 0);
    platform.reset();
    return Clock::now();
}

void expectClosedAtOnceAndEndedSoonAfter(const StalledClose& close)
{
    EXPECT_GE(close.windowGoneAfter, milliseconds(0)) << "the window stayed";
    EXPECT_LT(close.windowGoneAfter, milliseconds(100));
    EXPECT_GE(close.ended, close.released) << "the program waited for the stalled call";
    EXPECT_LT(close.ended - close.released, std::chrono::seconds(2));
}

// The source on a file system whose reads stall (a share that stopped answering): taking it
// starts the walk of its frames, held in its first read. Esc closes the window at once; the
// walk begins no read after it, and the program ends as soon as the stalled read returns.
TEST(ProgramRunTest, EscWhileTheSourcesReadsStallClosesAtOnce)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.file("backing"));
    std::filesystem::copy_file(fixturePath("cbr_128k.mp3"), folder.file("backing/song.mp3"));
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    mount.stall({"read"});

    StalledClose close;
    std::thread releaser;
    close.ended = runToItsEnd(mount.pathOf("song.mp3").string(), [&] {
        QTimer::singleShot(0, [&] { escOnceStalled(mount, "read", close, releaser); });
    });
    if (releaser.joinable())
        releaser.join();

    expectClosedAtOnceAndEndedSoonAfter(close);
    EXPECT_EQ(operationsAfter(mount, close.esc), std::vector<std::string>());
}

// The output on a file system whose writes, or flushes, stall: Esc during the cut closes the
// window at once; the cut begins nothing after it, so no link or rename ever puts its file in
// place, its pending file goes, and the earlier output stays byte for byte.
class EscWhileTheOutputStalls : public testing::TestWithParam<const char*> {};

TEST_P(EscWhileTheOutputStalls, ClosesAtOnceAndLeavesTheEarlierOutput)
{
    TempFolder folder;
    const std::string source = folder.file("song.mp3");
    std::filesystem::copy_file(fixturePath("cbr_128k.mp3"), source);
    std::filesystem::create_directory(folder.file("backing"));
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    const std::string earlier = patternBytes(5000);

    StalledClose close;
    std::thread releaser;
    close.ended = runToItsEnd(source, [&] {
        QTimer::singleShot(0, [&] {
            QWidget* window = topLevelNamed(controlObjectName(ControlId::window));
            ASSERT_NE(window, nullptr);
            chooseNewOutput(window, mount.pathOf("ring.mp3").string());
            writeFile(folder.file("backing/ring.mp3"), earlier);
            markAStretchFromTheStart(window);
            mount.stall({GetParam()});
            QTest::mouseClick(control<QWidget>(window, ControlId::cutButton), Qt::LeftButton);
            escOnceStalled(mount, GetParam(), close, releaser);
        });
    });
    if (releaser.joinable())
        releaser.join();

    expectClosedAtOnceAndEndedSoonAfter(close);
    EXPECT_EQ(operationsAfter(mount, close.esc), std::vector<std::string>());
    EXPECT_TRUE(readFile(folder.file("backing/ring.mp3")) == earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("mount")),
                            std::filesystem::directory_iterator()),
              1);
}

INSTANTIATE_TEST_SUITE_P(Operations, EscWhileTheOutputStalls, testing::Values("write", "fsync"),
                         [](const auto& info) { return std::string(info.param); });

