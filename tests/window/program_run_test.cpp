// The whole program in-process on the real Qt platform (offscreen): start-up, the window's
// caption, Esc, and shutdown with exit code 0.
#include "window/qt_platform.h"
#include "job/control_id.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QWidget* topLevelNamed(std::string_view name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::fromUtf8(name.data(), qsizetype(name.size())) && w->isVisible())
            return w;
    return nullptr;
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
