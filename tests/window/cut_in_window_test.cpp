// SPDX-License-Identifier: MIT
// The real window cutting on the real cut thread over a disk that stalls: the window keeps
// answering while the cut writes, and closing it cancels the cut.
#include "window/mpg123_decoder.h"
#include "window/qt_main_window.h"
#include "window/std_work_thread.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "fakes/armed_job.h"
#include "fakes/fake_files.h"
#include "fakes/fake_ui.h"
#include "fakes/stalling_files.h"
#include "real_job.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>


namespace {

class CutInWindowTest : public ::testing::Test {
protected:
    static constexpr std::size_t sourceLength = 20 << 20; // more than one block

    void SetUp() override
    {
        writeFile(source, patternBytes(sourceLength));
        writeFile(output, "earlier output");
        state = armedJob(source, output, 0, 100);
        window.connect(handlers);
        window.raiseCreatedAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    }

    QWidget* widget(ControlId control) const { return window.widget(control); }
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget(ControlId::cutProgressBar)); }
    void click(ControlId button) { QTest::mouseClick(widget(button), Qt::LeftButton); }
    // Clicks the cut button and waits until the write stalls after its first block.
    void cutUntilStalled()
    {
        click(ControlId::cutButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return files.stalled.load(); }, generousWaitMs));
    }

    TempFolder folder;
    const std::string source = folder.file("source.mp3");
    const std::string output = folder.file("out.mp3");
    CallLog log;
    FakePlayer player{log};
    StallingFileAccess files;
    PositionMaps maps;
    JobState state;
    QtMainWindow window;
    StdWorkThread cutThread; // joined before the window and the files go
    FakeWorkThread loudnessThread{log, "loudness"};
    JobHandlers handlers{{state, window, player, files, maps, cutThread, loudnessThread, makeMpg123Decoder}};
};

// The bar shows the first block written; an event posted meanwhile is handled at once (the
// limit leaves room for a loaded machine); Play, Stop, the slider and the marks answer; another
// click on the cut button starts nothing. Released, the cut ends with today's message.
TEST_F(CutInWindowTest, TheWindowAnswersWhileTheCutWrites)
{
    cutUntilStalled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->value() > 0; }, generousWaitMs));
    EXPECT_LT(bar()->value(), 100);

    QElapsedTimer posted;
    posted.start();
    qint64 handledAfterMs = -1;
    QMetaObject::invokeMethod(
        window.window(), [&] { handledAfterMs = posted.elapsed(); }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handledAfterMs >= 0; }, generousWaitMs));
    EXPECT_LT(handledAfterMs, 100);

    log.clear();
    click(ControlId::playButton);
    auto* slider = widget(ControlId::positionSlider);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    click(ControlId::startMarkButton);
    EXPECT_EQ(static_cast<QLabel*>(widget(ControlId::startMarkLabel))->text(), QStringLiteral("0%")); // the last reported place
    click(ControlId::stopButton);
    click(ControlId::cutButton);
    EXPECT_EQ(log, (CallLog{"play " + source + " 0 looping 0 to 100", "play " + source + " 6 looping 0 to 100",
                            "end loop", "stop"}));

    bool told = false;
    onNextModalOver(window.window(), [&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QStringLiteral("分割成功!"));
        EXPECT_EQ(bar()->value(), 100);
        message->accept();
        told = true;
    });
    files.released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return told && !state.runningCut; }, generousWaitMs));
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(files.replacements, 1) << "the second click started no cut";
    EXPECT_TRUE(readFile(output) == patternBytes(sourceLength));
}

struct CloseCase {
    const char* name;
    std::function<void(QWidget* window)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingDuringTheWriteTest : public CutInWindowTest, public ::testing::WithParamInterface<CloseCase> {};

// The window goes at once, while the write is held up; the cut stops at its next step, the
// earlier output is as it was and no new file is left; nothing is told.
TEST_P(ClosingDuringTheWriteTest, CancelsTheCut)
{
    const std::set<std::string> namesBefore = folder.names();
    cutUntilStalled();

    QElapsedTimer closing;
    closing.start();
    GetParam().close(window.window());
    const qint64 closedAfterMs = closing.elapsed();

    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_LT(closedAfterMs, 100);
    cutThread.join(); // as the program does once the window is gone
    EXPECT_EQ(files.replacements, 1);
    EXPECT_EQ(readFile(output), "earlier output");
    EXPECT_EQ(folder.names(), namesBefore);
    QCoreApplication::processEvents(); // the end, posted last, tells nothing
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(How, ClosingDuringTheWriteTest,
                         ::testing::Values(CloseCase{"Esc",
                                                     [](QWidget* window) {
                                                         window->activateWindow();
                                                         ASSERT_TRUE(QTest::qWaitForWindowActive(window));
                                                         QTest::keyClick(window, Qt::Key_Escape);
                                                     }},
                                           CloseCase{"CloseButton", [](QWidget* window) { window->close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
