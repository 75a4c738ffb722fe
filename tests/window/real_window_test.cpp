// The real window and the real routing of its events over a fake player and fake files: what
// a screen reader reads while a job runs, and what happens as the window closes.
#include "window/qt_main_window.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "fakes/handler_harness.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.sourcePath = "/music/歌.mp3";
        window.connect(handlers);
        window.raiseCreatedAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    }

    // A position report, queued by the player and delivered as the label's event.
    void report(std::int32_t value)
    {
        window.playPositionTarget()->post(value);
        QCoreApplication::sendPostedEvents();
    }
    void click(ControlId button) { QTest::mouseClick(window.widget(button), Qt::LeftButton); }

    CallLog log;
    FakePlayer player{log};
    LoggingFileAccess files{log};
    PositionMaps maps;
    JobState state;
    QtMainWindow window;
    JobHandlers handlers{{state, window, player, files, maps}};
};

struct ReadLabels {
    std::string position;
    std::string startMark;
    std::string endMark;
};

// What a screen reader reads as a label's name and as its text: what the label shows, while
// its description keeps saying what the label is for.
TEST_F(RealWindowTest, ScreenReadersReadTheValuesTheLabelsShow)
{
    const auto read = [&](ControlId label, const char* purpose) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.widget(label));
        EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), purpose);
        const std::string name = accessible->text(QAccessible::Name).toStdString();
        EXPECT_EQ(name, static_cast<QLabel*>(window.widget(label))->text().toStdString()) << "not what it shows";
        QAccessibleTextInterface* text = accessible->textInterface();
        EXPECT_EQ(text ? text->text(0, text->characterCount()).toStdString() : "no text interface", name);
        return name;
    };
    const auto expectRead = [&](const ReadLabels& expected) {
        EXPECT_EQ(read(ControlId::positionLabel, "播放位置"), expected.position);
        EXPECT_EQ(read(ControlId::startMarkLabel, "开始位置标记"), expected.startMark);
        EXPECT_EQ(read(ControlId::endMarkLabel, "结束位置标记"), expected.endMark);
    };

    expectRead({"0%", "", ""});
    report(20);
    expectRead({"20%", "", ""});
    click(ControlId::startMarkButton);
    expectRead({"20%", "20%", ""});
    report(37);
    click(ControlId::endMarkButton);
    expectRead({"37%", "20%", "37%"});
    click(ControlId::stopButton);
    expectRead({"37%", "", ""});
}

// Closing the window ends the preview before the window disappears, and a report that was
// already queued, here one that would restart the loop, restarts nothing.
TEST_F(RealWindowTest, AReportQueuedAtTheCloseRestartsNothing)
{
    report(10);
    click(ControlId::startMarkButton);
    report(30);
    click(ControlId::endMarkButton);
    ASSERT_EQ(log.back(), "play /music/歌.mp3 10");
    log.clear();

    window.playPositionTarget()->post(30);
    window.window()->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_EQ(log, CallLog{"stop"});
}

} // namespace
