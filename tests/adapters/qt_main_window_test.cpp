// The control seam over the real Qt widgets, under the offscreen platform.
#include "adapters/qt_main_window.h"

#include "adapters/qt_widgets.h"
#include "app/window_events.h"
#include "preview/feedback_target.h"
#include "slider_geometry.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Records the events the window raises, with the slider position each one reads.
class RecordingEvents : public WindowEvents {
public:
    // The recorder keeps a reference to the window's controls, so sliderPositionChanged can read
    // the slider's value when the event arrives, as a handler would.
    explicit RecordingEvents(Controls& controls) : controls(controls) {}
    void created() override { log.push_back("created"); }
    void clicked(ControlId id) override { log.push_back("clicked " + std::string(controlObjectName(id))); }
    // Only the value read through the Controls seam is kept, not the event itself.
    void sliderPositionChanged() override { sliderReads.push_back(controls.position(ControlId::positionSlider)); }
    void positionFeedback(std::int32_t value) override { reports.push_back(value); }
    void closing() override { log.push_back("closing"); }
    Controls& controls;
    std::vector<std::string> log;
    std::vector<std::int32_t> sliderReads;
    std::vector<std::int32_t> reports;
};

class QtMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connecting before raiseCreatedAndShow is what puts "created" first in the log; waiting
        // for exposure lets later mouse and key events reach a shown window.
        window.connect(events);
        window.raiseCreatedAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    }
    // The widget for positionSlider is cast to a QSlider without a check.
    QSlider* slider() const { return static_cast<QSlider*>(window.widget(ControlId::positionSlider)); }
    QPoint subControlCentre(QStyle::SubControl part) const { return sliderPartCentre(slider(), part); }

    QtMainWindow window;
    // Declared after `window`, so it is built after the window and destroyed before it.
    RecordingEvents events{window};
};

struct PositionCase {
    // written is passed to setPosition, shown is the slider's visible value, and read is what
    // position() returns.
    std::int32_t written;
    std::int32_t shown;
    std::int32_t read;
};

class SliderPositionTest : public QtMainWindowTest, public ::testing::WithParamInterface<PositionCase> {};

// The cases show two ranges: the visible slider keeps to 1..100, while the stored value is clamped
// to 0..32767. For example, 40000 shows 100 and reads 32767, and -5 shows 1 and reads 0.
TEST_P(SliderPositionTest, StoresTheClampedValueAndShowsItWithinTheRange)
{
    window.setPosition(ControlId::positionSlider, GetParam().written);
    EXPECT_EQ(slider()->value(), GetParam().shown);
    EXPECT_EQ(window.position(ControlId::positionSlider), GetParam().read);
    // A value set by the program must raise no slider event.
    EXPECT_TRUE(events.sliderReads.empty()); // a program's write raises nothing
}

INSTANTIATE_TEST_SUITE_P(Writes, SliderPositionTest,
                         ::testing::Values(PositionCase{0, 1, 0}, PositionCase{150, 100, 150},
                                           PositionCase{-5, 1, 0}, PositionCase{50, 50, 50},
                                           PositionCase{40000, 100, 32767}));

// The bar shows at most 100 but stores and returns 150.
TEST_F(QtMainWindowTest, ProgressBarStoresAndShowsItsPosition)
{
    auto* bar = static_cast<QProgressBar*>(window.widget(ControlId::cutProgressBar));
    window.setPosition(ControlId::cutProgressBar, 50);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(window.position(ControlId::cutProgressBar), 50);
    window.setPosition(ControlId::cutProgressBar, 150);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(window.position(ControlId::cutProgressBar), 150);
    window.setPosition(ControlId::cutProgressBar, 0);
    EXPECT_EQ(bar->value(), 0);
}

// From 10: Right gives 11, PageUp adds 5 to give 16, End gives 100, and Home gives 1. The second
// End and the Left at the minimum each still raise one event, with the value unchanged.
TEST_F(QtMainWindowTest, KeysRaiseOnePositionChangePerStep)
{
    window.setPosition(ControlId::positionSlider, 10);
    slider()->setFocus();
    QTest::keyClick(slider(), Qt::Key_Right);
    QTest::keyClick(slider(), Qt::Key_PageUp);
    QTest::keyClick(slider(), Qt::Key_End);
    QTest::keyClick(slider(), Qt::Key_End);
    QTest::keyClick(slider(), Qt::Key_Home);
    QTest::keyClick(slider(), Qt::Key_Left); // already at the minimum
    EXPECT_EQ(events.sliderReads, (std::vector<std::int32_t>{11, 16, 100, 100, 1, 1}));
}

TEST_F(QtMainWindowTest, DraggingRaisesEachNewPositionAndOnceMoreOnRelease)
{
    window.setPosition(ControlId::positionSlider, 10);
    const QPoint start = subControlCentre(QStyle::SC_SliderHandle);
    // Spreads the slider's width less 20 pixels over the 99 steps between 1 and 100, so each move
    // lands about one step further.
    const double pixelsPerStep = double(slider()->width() - 20) / 99.0;
    QTest::mousePress(slider(), Qt::LeftButton, {}, start);
    for (int step = 1; step <= 3; ++step) {
        // A move event needs the button state, which QTest::mouseMove does not send.
        const QPoint to = start + QPoint(int(step * pixelsPerStep + 0.5), 0);
        // The event is built by hand so it carries the left button as held while moving.
        QMouseEvent move(QEvent::MouseMove, to, slider()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(slider(), &move);
        // The program's own writes in between raise nothing.
        window.setPosition(ControlId::positionSlider, slider()->sliderPosition());
    }
    QTest::mouseRelease(slider(), Qt::LeftButton, {}, start + QPoint(int(3 * pixelsPerStep + 0.5), 0));
    // Three moves raise three one-step changes, and the release raises a fourth with the last
    // position again.
    ASSERT_EQ(events.sliderReads.size(), 4u);
    EXPECT_EQ(events.sliderReads[0] + 1, events.sliderReads[1]);
    EXPECT_EQ(events.sliderReads[1] + 1, events.sliderReads[2]);
    EXPECT_EQ(events.sliderReads[3], events.sliderReads[2]);
}

TEST_F(QtMainWindowTest, AChannelClickMovesOnePageStep)
{
    window.setPosition(ControlId::positionSlider, 10);
    // A click near the right end of the groove, away from the handle, moves one page step: from 10
    // to 15.
    const QPoint inChannel(slider()->width() - 5, subControlCentre(QStyle::SC_SliderGroove).y());
    QTest::mouseClick(slider(), Qt::LeftButton, {}, inChannel);
    EXPECT_EQ(events.sliderReads, (std::vector<std::int32_t>{15}));
}

TEST_F(QtMainWindowTest, ButtonsRaiseClickedWithMouseAndSpace)
{
    QTest::mouseClick(window.widget(ControlId::playButton), Qt::LeftButton);
    window.widget(ControlId::cutButton)->setFocus();
    QTest::keyClick(window.widget(ControlId::cutButton), Qt::Key_Space);
    // Clicks are logged under each button's object name from controlObjectName, after the
    // "created" raised in SetUp.
    EXPECT_EQ(events.log, (std::vector<std::string>{"created", "clicked 按钮_分割播放", "clicked 按钮_开始分割"}));
}

TEST_F(QtMainWindowTest, MoveSetsTheMarkerBarInItsParent)
{
    QWidget* bar = window.widget(ControlId::markerBar);
    // Only left and width are given, so top 112 and height 9 stay as laid out.
    window.move(ControlId::markerBar, 30, std::nullopt, 90, std::nullopt);
    EXPECT_EQ(bar->geometry(), QRect(30, 112, 90, 9));
    // A negative width becomes 0.
    window.move(ControlId::markerBar, 120, std::nullopt, -90, std::nullopt);
    EXPECT_EQ(bar->geometry(), QRect(120, 112, 0, 9));
    EXPECT_FALSE(bar->isVisible()); // moving never shows it
}

class PathBoxTest : public QtMainWindowTest, public ::testing::WithParamInterface<ControlId> {};

// What a path box shows is what its browse button chose: typing, deleting and pasting change
// nothing, but the path can be selected and copied.
TEST_P(PathBoxTest, CannotBeEditedButCanBeCopied)
{
    // The non-ASCII path checks that content goes in and out without changing.
    const std::string path = "/音乐/歌.mp3";
    window.setContent(GetParam(), path);
    auto* box = static_cast<QLineEdit*>(window.widget(GetParam()));
    // The window must be active for keys and clipboard shortcuts to reach the box.
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "clip");
    QTest::keyClick(box, Qt::Key_Backspace);
    // The clipboard holds a different path, so a paste that got through would show in the content.
    QGuiApplication::clipboard()->setText(QStringLiteral("/tmp/junk.mp3"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.content(GetParam()), path);

    // Select all, then copy, must put exactly the shown path on the clipboard.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), path);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PathBoxTest, ::testing::Values(ControlId::sourcePathBox, ControlId::outputPathBox),
                         [](const auto& info) {
                             // Gives the two cases readable test names.
                             return info.param == ControlId::sourcePathBox ? "SourceBox" : "OutputBox";
                         });

class EscTest : public QtMainWindowTest, public ::testing::WithParamInterface<ControlId> {};

TEST_P(EscTest, ClosesTheWindowFromAnyControl)
{
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.widget(GetParam())->setFocus();
    // Esc from the focused control must hide the window and raise "closing" last.
    QTest::keyClick(window.widget(GetParam()), Qt::Key_Escape);
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_EQ(events.log.back(), "closing");
}

INSTANTIATE_TEST_SUITE_P(Focused, EscTest,
                         ::testing::Values(ControlId::sourcePathBox, ControlId::positionSlider, ControlId::playButton));

TEST_F(QtMainWindowTest, ReportsPostedFromAnotherThreadArriveInOrder)
{
    // The target is shared, so the worker thread can post while the test keeps its own reference.
    std::shared_ptr<FeedbackTarget> target = window.feedbackTarget(ControlId::positionLabel);
    // All 101 reports, 0 to 100, are posted from another thread before any is handled.
    std::thread player([&] {
        for (int value = 0; value <= 100; ++value)
            target->post(value);
    });
    player.join();
    // Handling the queued events on this thread must deliver every report, in the order it was
    // posted.
    QCoreApplication::processEvents();
    std::vector<std::int32_t> expected(101);
    for (int value = 0; value <= 100; ++value)
        expected[value] = value;
    EXPECT_EQ(events.reports, expected);
}

TEST(QtFeedbackTargetTest, ReportsAfterTheLabelIsDestroyedAreDropped)
{
    std::shared_ptr<FeedbackTarget> target;
    {
        // The window lives only in this block, while `target` outlives it.
        QtMainWindow window;
        RecordingEvents events{window};
        window.connect(events);
        target = window.feedbackTarget(ControlId::positionLabel);
        // processEvents never runs before the window is destroyed, so this report is never
        // delivered.
        target->post(5); // queued, never handled: its receiver goes first
        EXPECT_TRUE(target->exists());
    }
    // Once the window is gone the target says so, and posting to it is still allowed.
    EXPECT_FALSE(target->exists());
    target->post(6);
    QCoreApplication::processEvents(); // nothing to deliver, nothing touches a destroyed widget
}

TEST_F(QtMainWindowTest, StartsCentredWithItsCaption)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame's top-left must match the computed place for the primary screen, and its size the
    // outer window size.
    const Point place = centredWindowPosition(screen.width(), screen.height());
    EXPECT_EQ(window.window()->frameGeometry().topLeft(), QPoint(place.x, place.y));
    EXPECT_EQ(window.window()->frameGeometry().size(), QSize(windowOuterWidth, windowOuterHeight));
    EXPECT_EQ(events.log.front(), "created");
}

} // namespace

namespace {

// Reads the text that accessibility tools get for the widget.
QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

} // namespace

// A control is named by what it is for; a label by what it shows, with what it is for as its
// description. No two controls share a purpose.
TEST_F(QtMainWindowTest, ScreenReadersReadWhatEachControlIsForAndWhatEachLabelShows)
{
    // Purposes are gathered in a set, so a duplicate makes the set smaller than the number of
    // controls checked.
    QSet<QString> purposes;
    for (const ControlLayout& c : windowLayout()) {
        // The file dialog entry is skipped, since it has no widget here.
        if (c.kind == ControlKind::fileDialog)
            continue;
        QWidget* control = window.widget(c.id);
        const bool isLabel = c.kind == ControlKind::label;
        // For a label the purpose is its description and its name is its visible text; for any
        // other control the purpose is its name.
        const QString purpose = accessibleText(control, isLabel ? QAccessible::Description : QAccessible::Name);
        EXPECT_FALSE(purpose.isEmpty()) << c.objectName;
        purposes.insert(purpose);
        if (isLabel) {
            EXPECT_EQ(accessibleText(control, QAccessible::Name), static_cast<QLabel*>(control)->text())
                << c.objectName;
        }
    }
    // The count expects only one layout entry to be skipped, the file dialog.
    EXPECT_EQ(purposes.size(), qsizetype(windowLayout().size() - 1)) << "two controls share a purpose";
    EXPECT_EQ(accessibleText(window.widget(ControlId::playButton), QAccessible::Name), QStringLiteral("播放"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::sourceBrowseButton), QAccessible::Name),
              QStringLiteral("选择源文件"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::positionSlider), QAccessible::Name),
              QStringLiteral("播放位置滑块"));
    // The position label's name is its shown text, "0%" at start.
    EXPECT_EQ(accessibleText(window.widget(ControlId::positionLabel), QAccessible::Name), QStringLiteral("0%"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::positionLabel), QAccessible::Description),
              QStringLiteral("播放位置"));
}

TEST_F(QtMainWindowTest, TabVisitsEveryTabStopOnceLeftToRightTopToBottom)
{
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.widget(ControlId::sourcePathBox)->setFocus();
    std::vector<ControlId> visited;
    // Twelve presses of Tab, one for each tab stop, record where focus is before each press.
    for (std::size_t step = 0; step < 12; ++step) {
        QWidget* focused = QApplication::focusWidget();
        // Finds the layout entry whose widget has focus, skipping the file dialog entry.
        const auto it = std::find_if(windowLayout().begin(), windowLayout().end(),
                                     [&](const ControlLayout& c) { return c.id != ControlId::fileDialog &&
                                                                          window.widget(c.id) == focused; });
        // Focus on a widget not in the layout ends the test here.
        ASSERT_NE(it, windowLayout().end());
        visited.push_back(it->id);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // After twelve presses, focus must be back at the first stop.
    EXPECT_EQ(QApplication::focusWidget(), window.widget(ControlId::sourcePathBox)) << "Tab wraps around";
    // The left part row by row, then the frame of the mark and cut controls.
    EXPECT_EQ(visited, (std::vector<ControlId>{
                           ControlId::sourcePathBox, ControlId::sourceBrowseButton, ControlId::outputPathBox,
                           ControlId::outputBrowseButton, ControlId::positionSlider, ControlId::playButton,
                           ControlId::pauseButton, ControlId::stopButton, ControlId::helpButton,
                           ControlId::startMarkButton, ControlId::endMarkButton, ControlId::cutButton}));
}
