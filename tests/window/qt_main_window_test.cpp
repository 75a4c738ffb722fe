// SPDX-License-Identifier: MIT
// The window over the real Qt widgets, under the offscreen platform: what it shows when the
// handlers ask, and the events its controls raise.
#include "window/qt_main_window.h"

#include "window/qt_widgets.h"
#include "job/texts.h"
#include "job/window_events.h"
#include "engine/feedback_target.h"
#include "shown_stretch.h"
#include "slider_geometry.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

namespace {

// Records the events the window raises.
class RecordingEvents : public WindowEvents {
public:
    // The fixture's set-up raises this, so every log not cleared since then begins with "created";
    // the button and start-up tests expect that first entry.
    void created() override { log.push_back("created"); }
    // Logs the control's object name rather than its id, so the expected logs name the widgets by
    // the same names the layout gives them.
    void clicked(ControlId id) override { log.push_back("clicked " + std::string(controlObjectName(id))); }
    void markKeyPressed(Mark mark) override { log.push_back(mark == Mark::start ? "mark key [" : "mark key ]"); }
    // Steps and step size go into one string, so a single vector comparison checks the order, the
    // sign and the kind of every step at once.
    void currentMarkStepped(std::int32_t steps, MarkStep size) override
    {
        log.push_back("current mark " + std::to_string(steps) + (size == MarkStep::frame ? " frames" : " tenths"));
    }
    // Names the mark as well as the steps. The wheel test can then tell a turn over the start
    // label from one over the end label.
    void markWheeled(Mark mark, std::int32_t steps, MarkStep size) override
    {
        log.push_back(std::string(mark == Mark::start ? "start" : "end") + " mark wheeled " + std::to_string(steps) +
                      (size == MarkStep::frame ? " frames" : " tenths"));
    }
    // Slider positions go to their own vector rather than the log, so key and drag tests compare
    // plain numbers. An empty vector shows that nothing was raised.
    void sliderPositionChanged(std::int32_t position) override { sliderPositions.push_back(position); }
    void sourceDropped(const std::string& path) override { log.push_back("dropped " + path); }
    // Position reports are kept apart from the log. The threaded test can then compare them with
    // 0..100 exactly, and the news test can check that mapped and unheard add none.
    void positionFeedback(std::int32_t value) override { reports.push_back(value); }
    void sourceMapped() override { log.push_back("source mapped"); }
    void cutProgressed(std::int32_t percent) override { log.push_back("cut at " + std::to_string(percent)); }
    void cutEnded() override { log.push_back("cut ended"); }
    void previewUnheard() override { log.push_back("preview unheard"); }
    // Names the setting by its menu's name and adds the chosen value.
    void settingChosen(Setting setting, std::int32_t value) override
    {
        log.push_back("chose " + std::string(menuOf(setting).name) + " " + std::to_string(value));
    }
    // Only the part's frame count and first frame are logged, not the levels themselves. That is
    // enough to tell two parts apart and to see the order they arrived in.
    void loudnessMeasured(std::uint64_t measure, const LoudnessPart& part) override
    {
        log.push_back("measure " + std::to_string(measure) + " measured " + std::to_string(part.levels.size()) +
                      " frames from " + std::to_string(part.firstFrame));
    }
    void pauseStepPressed(PauseDirection direction) override
    {
        log.push_back(direction == PauseDirection::earlier ? "pause step earlier" : "pause step later");
    }
    void closing() override { log.push_back("closing"); }
    // Every textual event in arrival order. Several tests clear it after set-up so that "created"
    // drops out of the comparison.
    std::vector<std::string> log;
    std::vector<std::int32_t> sliderPositions;
    std::vector<std::int32_t> reports;
};

// Each test gets a fresh window wired to a fresh recorder, shown and exposed before the test body
// runs.
class QtMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connecting comes first so that the created event raised by the next call is recorded.
        window.connect(events);
        window.raiseCreatedAndShow();
        // Grabs, geometry checks and synthetic input below need a mapped window. ASSERT stops the
        // test if it never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    }
    // The cast holds only because the position slider's widget is a QSlider; the same goes for the
    // QLabel cast in shownText.
    QSlider* slider() const { return static_cast<QSlider*>(window.widget(ControlId::positionSlider)); }
    QPoint subControlCentre(QStyle::SubControl part) const { return sliderPartCentre(slider(), part); }
    QString shownText(ControlId label) const { return static_cast<QLabel*>(window.widget(label))->text(); }

    QtMainWindow window;
    RecordingEvents events;
};

// One row of the position table: the value passed to showPlayPosition, the caption the label must
// show, and where the slider's thumb must stand.
struct PositionCase {
    std::int32_t shown;
    const char* label;
    int thumb;
};

class PlayPositionTest : public QtMainWindowTest, public ::testing::WithParamInterface<PositionCase> {};

// The label shows any position; the slider's thumb stays within the slider's range.
TEST_P(PlayPositionTest, ShowsInTheLabelAndPutsTheThumbWithinTheRange)
{
    // The label shows the value unclamped, while the thumb stays in 1..100. For example, 0 and -5
    // put it at 1, and 150 and 40000 put it at 100.
    window.showPlayPosition(GetParam().shown);
    EXPECT_EQ(shownText(ControlId::positionLabel), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(slider()->value(), GetParam().thumb);
    // The window's own showing must not be mistaken for the user moving the slider.
    EXPECT_TRUE(events.sliderPositions.empty()); // what the program shows raises nothing
}

// The cases cover the two ends of the range, a value inside it, one below it and values far above
// it.
INSTANTIATE_TEST_SUITE_P(Positions, PlayPositionTest,
                         ::testing::Values(PositionCase{0, "0%", 1}, PositionCase{150, "150%", 100},
                                           PositionCase{-5, "-5%", 1}, PositionCase{50, "50%", 50},
                                           PositionCase{40000, "40000%", 100}));

// A percentage mark's caption is the number with "%". A frame mark's caption is the first string
// of its FrameMarkText.
TEST_F(QtMainWindowTest, MarksShowInTheirLabelsUntilCleared)
{
    window.showMark(Mark::start, 10);
    window.showMark(Mark::end, FrameMarkText{"0:12.34", "0:12.34 / 4:05.0 (5.0%)"});
    EXPECT_EQ(shownText(ControlId::startMarkLabel), QStringLiteral("10%"));
    EXPECT_EQ(shownText(ControlId::endMarkLabel), QStringLiteral("0:12.34"));
    // A stretch is shown before clearing, so the final check proves that clearMarks also hides the
    // strip's stretch.
    window.showStretch(10, 30);
    window.clearMarks();
    EXPECT_EQ(shownText(ControlId::startMarkLabel), QString());
    EXPECT_EQ(shownText(ControlId::endMarkLabel), QString());
    EXPECT_TRUE(shownStretch(window).isEmpty());
}

// Dereferences the interface directly, so it relies on every widget passed in having an accessible
// interface.
QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

// The keys-and-wheel text that mark labels add to their tooltips once they show a mark.
const QString markKeys = QString::fromUtf8(texts::markLabelKeys);

// A control's tooltip without what a mark's label tells below its time of the keys and the
// wheel.
QString toolTipOf(const QtMainWindow& window, ControlId control)
{
    // Removes the keys text whether it is the whole tip or follows a time on its own line.
    const QString tip = window.widget(control)->toolTip();
    if (tip == markKeys)
        return {};
    // For example, "t10\n" followed by markKeys loses markKeys plus one character for the newline,
    // leaving "t10". A tip without the suffix comes back unchanged.
    return tip.endsWith(QLatin1Char('\n') + markKeys) ? tip.chopped(markKeys.size() + 1) : tip;
}

// Each place's tooltip is the time of the percentage it shows, whichever comes first, the
// times or the place; a label that shows nothing, or no place of the song, has none. The
// slider tells the play position as its label does, also where its thumb cannot stand.
TEST_F(QtMainWindowTest, EachPlaceCarriesTheTimeOfWhatItShows)
{
    // 101 entries, one for each whole percentage from 0 to 100, so any percentage in range has a
    // time.
    std::vector<std::string> times; // entry p reads "tp", so each tooltip tells its entry
    for (int p = 0; p <= 100; ++p)
        times.push_back(QStringLiteral("t%1").arg(p).toStdString());
    // Always in the same order: position label, slider, start mark label, end mark label.
    const auto tips = [this] {
        return std::vector<QString>{toolTipOf(window, ControlId::positionLabel),
                                    toolTipOf(window, ControlId::positionSlider),
                                    toolTipOf(window, ControlId::startMarkLabel),
                                    toolTipOf(window, ControlId::endMarkLabel)};
    };
    window.showPlayPosition(40);
    window.showMark(Mark::start, 10);
    // Without place times every tip is empty, even though a position and a start mark are shown.
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "", ""}));

    window.showPlaceTimes(times);
    // The end label has no tip yet because no end mark has been shown.
    EXPECT_EQ(tips(), (std::vector<QString>{"t40", "t40", "t10", ""}));
    window.showMark(Mark::end, 30);
    window.showPlayPosition(100);
    EXPECT_EQ(tips(), (std::vector<QString>{"t100", "t100", "t10", "t30"}));
    // The thumb of 0% stands at 1, the start of the slider's range.
    window.showPlayPosition(0);
    EXPECT_EQ(tips(), (std::vector<QString>{"t0", "t0", "t10", "t30"}));
    // 150 has no entry among the 101 times, so both position tips empty while the marks keep
    // theirs.
    window.showPlayPosition(150);
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "t10", "t30"}));

    window.clearMarks();
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "", ""}));
    window.showPlayPosition(20);
    // An empty times list clears the place tips even though position 20 is shown.
    window.showPlaceTimes({});
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "", ""}));
    EXPECT_EQ(shownText(ControlId::positionLabel), QStringLiteral("20%")); // the captions stay percentages

    // A mark at a frame carries its own tip, times or none.
    window.showMark(Mark::start, FrameMarkText{"0:01.23", "0:01.23 / 0:03.0 (41.0%)"});
    // The frame mark's second string is its tip, with or without place times.
    EXPECT_EQ(toolTipOf(window, ControlId::startMarkLabel), QStringLiteral("0:01.23 / 0:03.0 (41.0%)"));
}

// The mark buttons name their keys, and a mark's label, once it shows a mark, the keys and the
// wheel that move it, below its time when that is known; screen readers read a button's tooltip
// as its description.
TEST_F(QtMainWindowTest, TooltipsNameTheMarkKeys)
{
    // The start button's tip must mention '[' and the end button's tip ']', and the accessible
    // description must equal the whole tip.
    for (const ControlId button : {ControlId::startMarkButton, ControlId::endMarkButton}) {
        const QString tip = window.widget(button)->toolTip();
        EXPECT_TRUE(tip.contains(button == ControlId::startMarkButton ? QLatin1Char('[') : QLatin1Char(']')))
            << tip.toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window.widget(button))->text(QAccessible::Description), tip);
    }
    // The keys text names the comma, period, angle brackets, the wheel word and Shift.
    for (const QString& key : {QStringLiteral(","), QStringLiteral("."), QStringLiteral("<"), QStringLiteral(">"),
                              QStringLiteral("滚轮"), QStringLiteral("Shift")})
        EXPECT_TRUE(markKeys.contains(key)) << key.toStdString();

    const auto tipOf = [this](ControlId label) { return window.widget(label)->toolTip(); };
    // An empty mark label has no tooltip at all.
    EXPECT_EQ(tipOf(ControlId::startMarkLabel), QString());
    window.showMark(Mark::start, 10);
    // With no place times, a percentage mark's tip is only the keys text.
    EXPECT_EQ(tipOf(ControlId::startMarkLabel), markKeys);
    window.showMark(Mark::end, FrameMarkText{"0:01.23", "0:01.23 / 0:03.0 (41.0%)"});
    // A frame mark's own tip comes first, then a newline, then the keys text. Showing the end mark
    // leaves the start label's tip as it was.
    EXPECT_EQ(tipOf(ControlId::endMarkLabel), QStringLiteral("0:01.23 / 0:03.0 (41.0%)\n") + markKeys);
    EXPECT_EQ(tipOf(ControlId::startMarkLabel), markKeys);
}

// What the pointer resting on a control opens.
void openToolTipOf(QWidget* control)
{
    // The help event carries the centre both in the control's coordinates and on screen, as a
    // resting pointer would. Qt's default handling of it opens the widget's tooltip.
    const QPoint middle = control->rect().center();
    QHelpEvent rest(QEvent::ToolTip, middle, control->mapToGlobal(middle));
    QApplication::sendEvent(control, &rest);
}

// A tooltip that is open when its control's time changes shows the new time at once, and
// closes when the times are gone; another control's change leaves it as it is.
TEST_F(QtMainWindowTest, AnOpenTooltipFollowsItsControl)
{
    std::vector<std::string> times;
    for (int p = 0; p <= 100; ++p)
        times.push_back(QStringLiteral("t%1").arg(p).toStdString());
    window.showPlaceTimes(times);
    window.showMark(Mark::start, 5);
    // Pairs a control with the call that changes the value its tooltip follows. The position label
    // and the slider share showPlayPosition.
    struct Case {
        ControlId control;
        std::function<void(std::int32_t)> show;
    };
    const Case cases[] = {{ControlId::positionLabel, [this](std::int32_t p) { window.showPlayPosition(p); }},
                          {ControlId::positionSlider, [this](std::int32_t p) { window.showPlayPosition(p); }},
                          {ControlId::startMarkLabel, [this](std::int32_t p) { window.showMark(Mark::start, p); }}};
    for (const Case& c : cases) {
        const std::string name(controlObjectName(c.control));
        // Shown before the tooltip opens, so the open tip starts at "t10".
        c.show(10);
        openToolTipOf(window.widget(c.control));
        ASSERT_TRUE(QToolTip::isVisible()) << name;
        // The open tooltip carries the whole tip, keys text included for the start mark label;
        // toolTipOf then strips that text for the time check.
        EXPECT_EQ(QToolTip::text(), window.widget(c.control)->toolTip()) << name;
        EXPECT_EQ(toolTipOf(window, c.control), QStringLiteral("t10")) << name;
        c.show(11);
        EXPECT_EQ(QToolTip::text(), window.widget(c.control)->toolTip()) << name;
        EXPECT_EQ(toolTipOf(window, c.control), QStringLiteral("t11")) << name;
        // Changing the end mark must leave the open tooltip of the control under test at "t11".
        window.showMark(Mark::end, 12);
        EXPECT_EQ(QToolTip::text(), window.widget(c.control)->toolTip()) << name << ": another control's time";
        EXPECT_EQ(toolTipOf(window, c.control), QStringLiteral("t11")) << name << ": another control's time";
        // Marks are cleared and the times emptied, so no control has a place tip left and the open
        // tooltip must close within five seconds.
        window.clearMarks();
        window.showPlaceTimes({});
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000)) << name;
        // The times come back for the next case. That case shows its own value again, so the start
        // mark cleared here does not matter.
        window.showPlaceTimes(times);
    }
}

// Every label's widest caption is whole in its box in the face the label really gets, the play
// position's "100%" in its 24 pixels too, while Chinese characters stay 12 pixels wide.
TEST_F(QtMainWindowTest, EveryCaptionIsWholeInItsLabel)
{
    // 100% and the ten-hour time are the widest captions each label can show.
    window.showPlayPosition(100);
    window.showMark(Mark::start, 100);
    // the longest time a mark shows before ten hours
    window.showMark(Mark::end, FrameMarkText{"9:59:59.99", ""});
    // Only labels that show text are measured; empty labels and other kinds of control are
    // skipped.
    for (const ControlLayout& c : windowLayout()) {
        if (c.kind != ControlKind::label)
            continue;
        const auto* label = static_cast<QLabel*>(window.widget(c.id));
        if (label->text().isEmpty())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        // The font the label really resolves to must be the expected family, 12 pixels high.
        EXPECT_TRUE(QFontInfo(label->font()).family().startsWith(QStringLiteral("WenQuanYi Micro Hei"))) << c.objectName;
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 12) << c.objectName;
        const QRect box = label->contentsRect();
        // The advance, the ink bounds (which can overhang the advance) and the line height must
        // all fit inside the label's contents rectangle.
        EXPECT_LE(metrics.horizontalAdvance(label->text()), box.width()) << c.objectName;
        EXPECT_LE(metrics.boundingRect(label->text()).width(), box.width()) << c.objectName;
        EXPECT_LE(metrics.height(), box.height()) << c.objectName;
    }
    EXPECT_EQ(shownText(ControlId::positionLabel), QStringLiteral("100%"));
    // Four Chinese characters at 12 pixels each measure 48.
    EXPECT_EQ(window.widget(ControlId::sourceCaption)->fontMetrics().horizontalAdvance(QStringLiteral("打开文件")), 48);
}

TEST_F(QtMainWindowTest, CutProgressShowsWhatIsWrittenAndEmpties)
{
    auto* bar = static_cast<QProgressBar*>(window.widget(ControlId::cutProgressBar));
    // Each written percentage appears as the bar's value unchanged; resetting brings the bar back
    // to 0.
    for (int percent : {0, 37, 100}) {
        window.showCutProgress(percent);
        EXPECT_EQ(bar->value(), percent);
    }
    window.resetCutProgress();
    EXPECT_EQ(bar->value(), 0);
}

// Each key press raises exactly one position, even one that leaves the value unchanged.
TEST_F(QtMainWindowTest, KeysRaiseOnePositionChangePerStep)
{
    window.showPlayPosition(10);
    slider()->setFocus();
    QTest::keyClick(slider(), Qt::Key_Right);
    QTest::keyClick(slider(), Qt::Key_PageUp);
    QTest::keyClick(slider(), Qt::Key_End);
    QTest::keyClick(slider(), Qt::Key_End);
    QTest::keyClick(slider(), Qt::Key_Home);
    QTest::keyClick(slider(), Qt::Key_Left); // already at the minimum
    // From 10: Right gives 11, PageUp adds 5 to give 16, End gives 100, and End again still raises
    // 100. Home gives 1, and Left at the minimum raises 1 again.
    EXPECT_EQ(events.sliderPositions, (std::vector<std::int32_t>{11, 16, 100, 100, 1, 1}));
}

TEST_F(QtMainWindowTest, DraggingRaisesEachNewPositionAndOnceMoreOnRelease)
{
    window.showPlayPosition(10);
    const QPoint start = subControlCentre(QStyle::SC_SliderHandle);
    // The slider's width less 20 pixels, spread over the 99 steps from 1 to 100. Moves are rounded
    // to whole pixels, so each move should land one step further.
    const double pixelsPerStep = double(slider()->width() - 20) / 99.0;
    // The press lands on the thumb's centre, so the moves below drag it rather than paging.
    QTest::mousePress(slider(), Qt::LeftButton, {}, start);
    for (int step = 1; step <= 3; ++step) {
        // A move event needs the button state, which QTest::mouseMove does not send.
        const QPoint to = start + QPoint(int(step * pixelsPerStep + 0.5), 0);
        // The button is pressed in the buttons argument while the event's own button is none, as
        // for a real drag.
        QMouseEvent move(QEvent::MouseMove, to, slider()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(slider(), &move);
        // What the program shows in between raises nothing.
        window.showPlayPosition(slider()->sliderPosition());
    }
    QTest::mouseRelease(slider(), Qt::LeftButton, {}, start + QPoint(int(3 * pixelsPerStep + 0.5), 0));
    // Three moves each raise a position one step beyond the last. The release then raises the last
    // position once more.
    ASSERT_EQ(events.sliderPositions.size(), 4u);
    EXPECT_EQ(events.sliderPositions[0] + 1, events.sliderPositions[1]);
    EXPECT_EQ(events.sliderPositions[1] + 1, events.sliderPositions[2]);
    EXPECT_EQ(events.sliderPositions[3], events.sliderPositions[2]);
}

TEST_F(QtMainWindowTest, AChannelClickMovesOnePageStep)
{
    window.showPlayPosition(10);
    // Five pixels inside the right edge, on the groove's vertical centre, far to the right of a
    // thumb at 10.
    const QPoint inChannel(slider()->width() - 5, subControlCentre(QStyle::SC_SliderGroove).y());
    QTest::mouseClick(slider(), Qt::LeftButton, {}, inChannel);
    // A click in the channel pages once rather than jumping to the click: 10 plus the page step of
    // 5 gives 15, raised once.
    EXPECT_EQ(events.sliderPositions, (std::vector<std::int32_t>{15}));
}

TEST_F(QtMainWindowTest, ButtonsRaiseClickedWithMouseAndSpace)
{
    // A mouse click on play and Space on the focused cut button each raise one clicked event. The
    // log still starts with "created" because it is not cleared.
    QTest::mouseClick(window.widget(ControlId::playButton), Qt::LeftButton);
    window.widget(ControlId::cutButton)->setFocus();
    QTest::keyClick(window.widget(ControlId::cutButton), Qt::Key_Space);
    EXPECT_EQ(events.log, (std::vector<std::string>{"created", "clicked 按钮_分割播放", "clicked 按钮_开始分割"}));
}

// One row of the stretch table: the start and end marks in percent, and the rectangle expected in
// the strip's frame.
struct StretchCase {
    double start;
    double end;
    QRect painted; // in the frame around the strip; empty for nothing
};

class MarkerStripTest : public QtMainWindowTest, public ::testing::WithParamInterface<StretchCase> {};

// Three pixels per percent from the frame's left edge, with no offset for the slider, at the
// strip's place and height; a stretch running backwards paints nothing.
TEST_P(MarkerStripTest, PaintsThreePixelsPerPercentOfTheStretch)
{
    // A new window shows no stretch.
    EXPECT_TRUE(shownStretch(window).isEmpty()) << "a stretch before any was marked";
    window.showStretch(GetParam().start, GetParam().end);
    EXPECT_EQ(shownStretch(window), GetParam().painted);
    // Hiding leaves nothing painted, whatever was shown.
    window.hideStretch();
    EXPECT_TRUE(shownStretch(window).isEmpty());
}

constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();

// Three pixels per percent, at y 112 and 9 high. 10..30 gives x 30, width 60; 12.3..45.6 gives
// pixels 36 and 136, width 100. 10.05..10.1 falls in pixel 30 for both ends, so the width is 1.
// Equal or reversed marks paint nothing, and the int extremes are kept within int.
INSTANTIATE_TEST_SUITE_P(Stretches, MarkerStripTest,
                         ::testing::Values(StretchCase{10, 30, {30, 112, 60, 9}},  //
                                           StretchCase{0, 100, {0, 112, 300, 9}},  //
                                           StretchCase{33, 34, {99, 112, 3, 9}},   //
                                           StretchCase{20, 20, {}},                //
                                           StretchCase{50, 40, {}},                //
                                           StretchCase{100, 100, {}},              //
                                           // marks far outside 0..100 stay within int
                                           StretchCase{lowest, highest, {lowest, 112, highest, 9}},
                                           // marks between whole percentages: from the pixel
                                           // each lies in, at least one
                                           StretchCase{12.3, 45.6, {36, 112, 100, 9}},  //
                                           StretchCase{10.05, 10.1, {30, 112, 1, 9}},   //
                                           StretchCase{99.9, 100, {299, 112, 1, 9}}));

// The keys that take and move marks work wherever the focus is, a path box's or the slider's
// included, which take none of them for themselves; < and > come with Shift or without.
TEST_F(QtMainWindowTest, MarkKeysRaiseTheirEventsWhereverTheFocusIs)
{
    // Key clicks must reach an active window for focus and window-wide keys to act.
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    for (const ControlId focus : {ControlId::sourcePathBox, ControlId::positionSlider, ControlId::cutButton}) {
        QWidget* focused = window.widget(focus);
        focused->setFocus();
        // The log is cleared for each focused control, so each comparison covers that control's
        // eight keys alone.
        events.log.clear();
        QTest::keyClick(focused, Qt::Key_BracketLeft);
        QTest::keyClick(focused, Qt::Key_BracketRight);
        QTest::keyClick(focused, Qt::Key_Comma);
        QTest::keyClick(focused, Qt::Key_Period);
        // Each angle bracket is sent both as its key with Shift and as a bare character; either
        // form must count.
        QTest::keyClick(focused, Qt::Key_Less, Qt::ShiftModifier);
        QTest::keyClick(focused, '<');
        QTest::keyClick(focused, Qt::Key_Greater, Qt::ShiftModifier);
        QTest::keyClick(focused, '>');
        // '[' and ']' take marks. Comma and period step the current mark by frames, and the angle
        // brackets by tenths.
        EXPECT_EQ(events.log, (std::vector<std::string>{"mark key [", "mark key ]", "current mark -1 frames",
                                                        "current mark 1 frames", "current mark -1 tenths",
                                                        "current mark -1 tenths", "current mark 1 tenths",
                                                        "current mark 1 tenths"}))
            << controlObjectName(focus);
        // The slider stays at 1 from set-up, so none of these keys moved it while it had focus.
        EXPECT_EQ(slider()->value(), 1) << controlObjectName(focus);
    }
    // Nothing typed reached the source path box, even while it had focus.
    EXPECT_EQ(static_cast<QLineEdit*>(window.widget(ControlId::sourcePathBox))->text(), QString());
}

// Sends a vertical angle delta at the widget's centre with no pixel delta and no inversion, as a
// plain wheel would.
void turnWheel(QWidget* over, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at = QRectF(over->rect()).center();
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

// A notch is 120 eighths of a degree; a smooth wheel's fractions add up to whole notches.
TEST_F(QtMainWindowTest, TheWheelOverAMarkLabelRaisesWholeNotches)
{
    // 120 over the start label is one frame notch. -240 with Shift over the end label is two
    // tenths back.
    turnWheel(window.widget(ControlId::startMarkLabel), 120);
    turnWheel(window.widget(ControlId::endMarkLabel), -240, Qt::ShiftModifier);
    // The first 60 is half a notch and raises nothing. The second completes the notch and raises
    // one frame step.
    turnWheel(window.widget(ControlId::endMarkLabel), 60);
    turnWheel(window.widget(ControlId::endMarkLabel), 60);
    // The wheel over the position label raises nothing, so the log ends with the end mark's notch.
    turnWheel(window.widget(ControlId::positionLabel), 120);
    EXPECT_EQ(events.log, (std::vector<std::string>{"created", "start mark wheeled 1 frames",
                                                    "end mark wheeled -2 tenths", "end mark wheeled 1 frames"}));
}

// The current mark's label is tinted in the highlight colour, and screen readers hear that it
// is the current mark.
TEST_F(QtMainWindowTest, TheCurrentMarkIsTinted)
{
    // Right of the text, where a plain label shows the window's colour.
    const auto tinted = [this](ControlId label) {
        // Grabs the label and samples one pixel 2 pixels inside the right edge of its contents, at
        // half its height.
        auto* shown = static_cast<QLabel*>(window.widget(label));
        const QColor inside = shown->grab().toImage().pixelColor(shown->contentsRect().right() - 2, shown->height() / 2);
        const QColor plain = shown->palette().window().color();
        const QColor highlight = shown->palette().highlight().color();
        // Counts as tinted when the pixel differs from the window colour and its blue is nearer
        // the highlight's blue than the window colour's blue is.
        return inside != plain && std::abs(inside.blue() - highlight.blue()) < std::abs(plain.blue() - highlight.blue());
    };
    const auto description = [this](ControlId label) { return accessibleText(window.widget(label), QAccessible::Description); };
    window.showMark(Mark::start, 10);
    window.showMark(Mark::end, 30);
    EXPECT_FALSE(tinted(ControlId::startMarkLabel));
    // Only the current mark is tinted and only its description carries the current-mark suffix.
    // Choosing the other mark moves both, and clearing marks removes both.
    window.showCurrentMark(Mark::start);
    EXPECT_TRUE(tinted(ControlId::startMarkLabel));
    EXPECT_FALSE(tinted(ControlId::endMarkLabel));
    EXPECT_EQ(description(ControlId::startMarkLabel), QStringLiteral("开始位置标记（当前标记）"));
    window.showCurrentMark(Mark::end);
    EXPECT_FALSE(tinted(ControlId::startMarkLabel));
    EXPECT_TRUE(tinted(ControlId::endMarkLabel));
    EXPECT_EQ(description(ControlId::startMarkLabel), QStringLiteral("开始位置标记"));
    EXPECT_EQ(description(ControlId::endMarkLabel), QStringLiteral("结束位置标记（当前标记）"));
    window.clearMarks();
    EXPECT_FALSE(tinted(ControlId::endMarkLabel));
    EXPECT_EQ(description(ControlId::endMarkLabel), QStringLiteral("结束位置标记"));
}

TEST_F(QtMainWindowTest, TheMarkedStretchIsRed)
{
    window.showStretch(10, 30);
    auto* strip = static_cast<MarkerStrip*>(window.widget(ControlId::markerStrip));
    // The centre of the strip's stretch area is pure red once a stretch is shown.
    EXPECT_EQ(strip->grab().toImage().pixelColor(strip->stretchArea().center()), QColor(255, 0, 0));
}

struct PathBoxCase {
    const char* name;
    ControlId box;
    // A JobView setter. Calling it through the window picks the box's show method without naming
    // the concrete class.
    void (JobView::*show)(const std::string& path);
};

class PathBoxTest : public QtMainWindowTest, public ::testing::WithParamInterface<PathBoxCase> {};

// What a path box shows is what its browse button chose: typing, deleting and pasting change
// nothing, but the path can be selected and copied.
TEST_P(PathBoxTest, CannotBeEditedButCanBeCopied)
{
    // A path with non-ASCII characters, so the round trip through the box and the clipboard checks
    // the UTF-8 conversions as well.
    const std::string path = "/音乐/歌.mp3";
    (window.*GetParam().show)(path);
    auto* box = static_cast<QLineEdit*>(window.widget(GetParam().box));
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    box->setFocus();
    // End, typing, Backspace and a paste would each change an editable box.
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "clip");
    QTest::keyClick(box, Qt::Key_Backspace);
    // The clipboard holds other text first, so a paste that got through would show in the box.
    QGuiApplication::clipboard()->setText(QStringLiteral("/tmp/junk.mp3"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text().toStdString(), path);

    // Select-all and copy must still work, leaving the box's path on the clipboard.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), path);
}

// The name generator gives each instance a readable name instead of an index.
INSTANTIATE_TEST_SUITE_P(Boxes, PathBoxTest,
                         ::testing::Values(PathBoxCase{"SourceBox", ControlId::sourcePathBox, &JobView::showSourcePath},
                                           PathBoxCase{"OutputBox", ControlId::outputPathBox, &JobView::showOutputPath}),
                         [](const auto& info) { return std::string(info.param.name); });

class EscTest : public QtMainWindowTest, public ::testing::WithParamInterface<ControlId> {};

TEST_P(EscTest, ClosesTheWindowFromAnyControl)
{
    // Esc is sent to the focused control of an active window. The window must hide and "closing"
    // must be the last event logged.
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.widget(GetParam())->setFocus();
    QTest::keyClick(window.widget(GetParam()), Qt::Key_Escape);
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_EQ(events.log.back(), "closing");
}

INSTANTIATE_TEST_SUITE_P(Focused, EscTest,
                         ::testing::Values(ControlId::sourcePathBox, ControlId::positionSlider, ControlId::playButton));

class PauseKeysTest : public QtMainWindowTest, public ::testing::WithParamInterface<ControlId> {};

// Ctrl+, and Ctrl+. move the current mark to a pause wherever the focus is.
TEST_P(PauseKeysTest, RaiseTheirStepFromAnyControl)
{
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.widget(GetParam())->setFocus();
    events.log.clear();
    QTest::keyClick(window.widget(GetParam()), Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(window.widget(GetParam()), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(events.log, (std::vector<std::string>{"pause step earlier", "pause step later"}));
}

INSTANTIATE_TEST_SUITE_P(Focused, PauseKeysTest,
                         ::testing::Values(ControlId::sourcePathBox, ControlId::positionSlider,
                                           ControlId::startMarkButton));

TEST_F(QtMainWindowTest, TheMarksNameTheirKeys)
{
    // Both mark buttons' tips must mention both pause keys and equal the texts constants exactly.
    // The label keys text must mention Ctrl+, too.
    for (ControlId control : {ControlId::startMarkButton, ControlId::endMarkButton})
        for (const char* key : {"Ctrl+,", "Ctrl+."})
            EXPECT_TRUE(window.widget(control)->toolTip().contains(QString::fromUtf8(key)))
                << controlObjectName(control) << " " << key;
    EXPECT_EQ(window.widget(ControlId::startMarkButton)->toolTip(), QString::fromUtf8(texts::startMarkButtonTip));
    EXPECT_EQ(window.widget(ControlId::endMarkButton)->toolTip(), QString::fromUtf8(texts::endMarkButtonTip));
    EXPECT_TRUE(QString::fromUtf8(texts::markLabelKeys).contains("Ctrl+,"));
}

// A song loud in its first half and silent in its second, measured up to three quarters: the
// strip draws full columns, then a line, then nothing, and the marked stretch lies over them
// in red.
TEST_F(QtMainWindowTest, TheStripDrawsTheLoudnessUnderTheStretch)
{
    // 300 levels at -10; the fill below makes the entries from 200 onwards silenceLevel.
    SongLoudness song{400, 38.28, std::vector<float>(300, -10.0f)};
    std::fill(song.levels.begin() + 200, song.levels.end(), silenceLevel);
    window.showLoudness(song);
    window.showStretch(10, 30);

    auto* strip = static_cast<LoudnessStrip*>(window.widget(ControlId::stretchRuler));
    const QRect inside = strip->contentsRect();
    const std::vector<std::optional<int>>& heights = strip->columnHeights();
    // There is one height for each column of the strip's contents.
    ASSERT_EQ(heights.size(), std::size_t(inside.width()));
    // A loud column fills the height, a silent column just past the middle is a 1-pixel line, and
    // the last column, never measured, has no height.
    EXPECT_EQ(heights[0], inside.height());
    EXPECT_EQ(heights[heights.size() / 2 + 1], 1);
    EXPECT_EQ(heights.back(), std::nullopt);

    // The whole window is grabbed because the stretch, painted in the frame, lies over the strip.
    const QImage shown = window.window()->grab().toImage();
    const auto at = [&](int column) {
        // Maps a strip column at mid-height into window coordinates so it can be read from the
        // window's grab.
        return shown.pixel(strip->mapTo(window.window(), QPoint(inside.left() + column, inside.center().y())));
    };
    // Columns and the silent line are drawn in the palette's mid colour. An unmeasured column must
    // show something else.
    const QRgb quiet = strip->palette().mid().color().rgb();
    EXPECT_EQ(at(0), quiet);
    EXPECT_EQ(at(inside.width() / 2 + 1), quiet) << "a silent column's line";
    EXPECT_NE(at(inside.width() - 1), quiet) << "nothing measured";
    const QRect red = shownStretch(window);
    // The stretch rectangle is in the frame's coordinates, so it is mapped from the strip's
    // parent, not from the strip.
    EXPECT_EQ(shown.pixel(strip->parentWidget()->mapTo(window.window(), red.center())), qRgb(255, 0, 0));

    // Empty loudness leaves a full row of empty heights, one per column, rather than an empty
    // vector.
    window.showLoudness(SongLoudness{});
    EXPECT_EQ(strip->columnHeights(), std::vector<std::optional<int>>(std::size_t(inside.width())))
        << "no loudness, nothing drawn";
}

TEST_F(QtMainWindowTest, LoudnessPostedFromAnotherThreadArrivesInOrder)
{
    // The target is shared, so the worker thread can post through it while the window lives on the
    // test thread.
    std::shared_ptr<LoudnessNewsTarget> target = window.loudnessNewsTarget();
    std::thread measure([&] {
        target->measured(3, {0, std::vector<float>(1024, -20.0f)});
        target->measured(3, {1024, std::vector<float>(7, -20.0f)});
    });
    // Both parts are posted before the events are handled here. Clearing the log before delivery
    // leaves only the two parts, in their posting order.
    measure.join();
    events.log.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(events.log, (std::vector<std::string>{"measure 3 measured 1024 frames from 0",
                                                    "measure 3 measured 7 frames from 1024"}));
}

TEST(QtLoudnessNewsTargetTest, PartsAfterTheWindowIsDestroyedAreDropped)
{
    std::shared_ptr<LoudnessNewsTarget> target;
    // The recorder is declared outside the inner scope, so it outlives the window destroyed at the
    // closing brace.
    RecordingEvents events;
    {
        QtMainWindow window;
        window.connect(events);
        target = window.loudnessNewsTarget();
        target->measured(1, {0, {-20.0f}}); // queued, never handled: its receiver goes first
    }
    // Posted after the window is gone, through the target the shared pointer kept alive.
    target->measured(1, {1, {-20.0f}});
    QCoreApplication::processEvents(); // nothing to deliver, nothing touches a destroyed widget
    // Neither the part queued before destruction nor the one after reached the recorder.
    EXPECT_TRUE(events.log.empty());
}

TEST_F(QtMainWindowTest, ReportsPostedFromAnotherThreadArriveInOrder)
{
    std::shared_ptr<FeedbackTarget> target = window.playPositionTarget();
    // 101 reports from another thread. Expecting exactly 0..100 shows none were merged, dropped or
    // reordered.
    std::thread player([&] {
        for (int value = 0; value <= 100; ++value)
            target->post(value);
    });
    player.join();
    QCoreApplication::processEvents();
    std::vector<std::int32_t> expected(101);
    for (int value = 0; value <= 100; ++value)
        expected[value] = value;
    EXPECT_EQ(events.reports, expected);
}

TEST_F(QtMainWindowTest, EachNewsFromAnotherThreadRaisesItsOwnEventOnce)
{
    using News = void (FeedbackTarget::*)();
    // Pairs each news member of FeedbackTarget with the log entry it must raise.
    for (const auto& [news, event] : {std::pair<News, std::string>{&FeedbackTarget::mapped, "source mapped"},
                                      {&FeedbackTarget::unheard, "preview unheard"}}) {
        // A fresh target for each kind of news. The log is cleared after the join, so only that
        // news is compared.
        std::shared_ptr<FeedbackTarget> target = window.playPositionTarget();
        std::thread player([&] { (target.get()->*news)(); });
        player.join();
        events.log.clear();
        QCoreApplication::processEvents();
        EXPECT_EQ(events.log, std::vector<std::string>{event});
        // News never shows up as a position report.
        EXPECT_TRUE(events.reports.empty());
    }
}

TEST_F(QtMainWindowTest, TheCutsNewsFromAnotherThreadArriveInOrder)
{
    std::shared_ptr<CutNewsTarget> target = window.cutNewsTarget();
    // Three progress reports and the end are posted from a worker thread. They must arrive in
    // posting order once processed here.
    std::thread cut([&] {
        for (int percent : {0, 50, 100})
            target->progressed(percent);
        target->ended();
    });
    cut.join();
    events.log.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(events.log, (std::vector<std::string>{"cut at 0", "cut at 50", "cut at 100", "cut ended"}));
}

TEST(QtCutNewsTargetTest, NewsAfterTheWindowIsDestroyedAreDropped)
{
    std::shared_ptr<CutNewsTarget> target;
    RecordingEvents events;
    {
        QtMainWindow window;
        window.connect(events);
        target = window.cutNewsTarget();
        target->progressed(5); // queued, never handled: its receiver goes first
    }
    target->progressed(6);
    target->ended();
    QCoreApplication::processEvents(); // nothing to deliver, nothing touches a destroyed widget
    EXPECT_TRUE(events.log.empty());
}

// exists() reports whether the receiving window still lives. Posts and news after it is gone are
// taken without effect.
TEST(QtFeedbackTargetTest, ReportsAndNewsAfterTheLabelIsDestroyedAreDropped)
{
    std::shared_ptr<FeedbackTarget> target;
    {
        QtMainWindow window;
        RecordingEvents events;
        window.connect(events);
        target = window.playPositionTarget();
        target->post(5); // queued, never handled: its receiver goes first
        target->mapped();
        target->unheard();
        EXPECT_TRUE(target->exists());
    }
    EXPECT_FALSE(target->exists());
    target->post(6);
    target->mapped();
    target->unheard();
    QCoreApplication::processEvents(); // nothing to deliver, nothing touches a destroyed widget
}

TEST_F(QtMainWindowTest, StartsCentredWithItsCaption)
{
    // Start-up places the window's outer frame at the centred position for the primary screen's
    // size, with the outer size constants.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Point place = centredWindowPosition(screen.width(), screen.height());
    EXPECT_EQ(window.window()->frameGeometry().topLeft(), QPoint(place.x, place.y));
    EXPECT_EQ(window.window()->frameGeometry().size(), QSize(windowOuterWidth, windowOuterHeight));
    // "created" was raised during set-up, before any other event.
    EXPECT_EQ(events.log.front(), "created");
}

} // namespace

// A control is named by what it is for; a label by what it shows, with what it is for as its
// description, and so is the marker strip, which shows no text. No two controls share a purpose.
TEST_F(QtMainWindowTest, ScreenReadersReadWhatEachControlIsForAndWhatEachLabelShows)
{
    // Collects each control's purpose. A duplicate shrinks the set, which the count check below
    // catches.
    QSet<QString> purposes;
    for (const ControlLayout& c : windowLayout()) {
        // The file dialog entry is skipped. The expected count subtracts one for it, so the count
        // holds when the layout has exactly one such entry.
        if (c.kind == ControlKind::fileDialog)
            continue;
        QWidget* control = window.widget(c.id);
        const bool isLabel = c.kind == ControlKind::label;
        const bool described = isLabel || c.kind == ControlKind::markerStrip;
        // Labels and the marker strip give their purpose as the description; every other control
        // gives it as the name.
        const QString purpose = accessibleText(control, described ? QAccessible::Description : QAccessible::Name);
        EXPECT_FALSE(purpose.isEmpty()) << c.objectName;
        purposes.insert(purpose);
        if (isLabel) {
            // A label's accessible name is whatever text it shows, "0%" for the position label at
            // start-up.
            EXPECT_EQ(accessibleText(control, QAccessible::Name), static_cast<QLabel*>(control)->text())
                << c.objectName;
        }
    }
    EXPECT_EQ(purposes.size(), qsizetype(windowLayout().size() - 1)) << "two controls share a purpose";
    EXPECT_EQ(accessibleText(window.widget(ControlId::playButton), QAccessible::Name), QStringLiteral("播放"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::sourceBrowseButton), QAccessible::Name),
              QStringLiteral("选择源文件"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::positionSlider), QAccessible::Name),
              QStringLiteral("播放位置滑块"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::positionLabel), QAccessible::Name), QStringLiteral("0%"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::positionLabel), QAccessible::Description),
              QStringLiteral("播放位置"));
    EXPECT_EQ(accessibleText(window.widget(ControlId::markerStrip), QAccessible::Description),
              QStringLiteral("标记区段"));
}

TEST_F(QtMainWindowTest, TabVisitsEveryTabStopOnceLeftToRightTopToBottom)
{
    // Tab only moves focus within an active window, so the test waits for activation first.
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.widget(ControlId::sourcePathBox)->setFocus();
    std::vector<ControlId> visited;
    // Twelve Tab presses from the source path box. Each step records the focused control before
    // pressing.
    for (std::size_t step = 0; step < 12; ++step) {
        QWidget* focused = QApplication::focusWidget();
        const auto it = std::find_if(windowLayout().begin(), windowLayout().end(),
                                     [&](const ControlLayout& c) { return c.id != ControlId::fileDialog &&
                                                                          window.widget(c.id) == focused; });
        // Focus must always be on a control from the layout; the test stops if Tab leaves them.
        ASSERT_NE(it, windowLayout().end());
        visited.push_back(it->id);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // After twelve presses focus is back where it started. So the window has exactly twelve tab
    // stops, each visited once.
    EXPECT_EQ(QApplication::focusWidget(), window.widget(ControlId::sourcePathBox)) << "Tab wraps around";
    // The left part row by row, then the frame of the mark and cut controls.
    EXPECT_EQ(visited, (std::vector<ControlId>{
                           ControlId::sourcePathBox, ControlId::sourceBrowseButton, ControlId::outputPathBox,
                           ControlId::outputBrowseButton, ControlId::positionSlider, ControlId::playButton,
                           ControlId::pauseButton, ControlId::stopButton, ControlId::helpButton,
                           ControlId::startMarkButton, ControlId::endMarkButton, ControlId::cutButton}));
}
