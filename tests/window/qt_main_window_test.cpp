// SPDX-License-Identifier: MIT
// The window over the real Qt widgets, under the offscreen platform: what it shows when the
// handlers ask, and the events its controls raise.
#include "window/qt_main_window.h"

#include "window/qt_widgets.h"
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
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

namespace {

// Records the events the window raises.
class RecordingEvents : public WindowEvents {
public:
    void created() override { log.push_back("created"); }
    void clicked(ControlId id) override { log.push_back("clicked " + std::string(controlObjectName(id))); }
    void sliderPositionChanged(std::int32_t position) override { sliderPositions.push_back(position); }
    void sourceDropped(const std::string& path) override { log.push_back("dropped " + path); }
    void positionFeedback(std::int32_t value) override { reports.push_back(value); }
    void sourceMapped() override { log.push_back("source mapped"); }
    void cutProgressed(std::int32_t percent) override { log.push_back("cut at " + std::to_string(percent)); }
    void cutEnded() override { log.push_back("cut ended"); }
    void previewUnheard() override { log.push_back("preview unheard"); }
    void closing() override { log.push_back("closing"); }
    std::vector<std::string> log;
    std::vector<std::int32_t> sliderPositions;
    std::vector<std::int32_t> reports;
};

class QtMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.connect(events);
        window.raiseCreatedAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    }
    QSlider* slider() const { return static_cast<QSlider*>(window.widget(ControlId::positionSlider)); }
    QPoint subControlCentre(QStyle::SubControl part) const { return sliderPartCentre(slider(), part); }
    QString shownText(ControlId label) const { return static_cast<QLabel*>(window.widget(label))->text(); }

    QtMainWindow window;
    RecordingEvents events;
};

struct PositionCase {
    std::int32_t shown;
    const char* label;
    int thumb;
};

class PlayPositionTest : public QtMainWindowTest, public ::testing::WithParamInterface<PositionCase> {};

// The label shows any position; the slider's thumb stays within the slider's range.
TEST_P(PlayPositionTest, ShowsInTheLabelAndPutsTheThumbWithinTheRange)
{
    window.showPlayPosition(GetParam().shown);
    EXPECT_EQ(shownText(ControlId::positionLabel), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(slider()->value(), GetParam().thumb);
    EXPECT_TRUE(events.sliderPositions.empty()); // what the program shows raises nothing
}

INSTANTIATE_TEST_SUITE_P(Positions, PlayPositionTest,
                         ::testing::Values(PositionCase{0, "0%", 1}, PositionCase{150, "150%", 100},
                                           PositionCase{-5, "-5%", 1}, PositionCase{50, "50%", 50},
                                           PositionCase{40000, "40000%", 100}));

TEST_F(QtMainWindowTest, MarksShowInTheirLabelsUntilCleared)
{
    window.showStartMark(10);
    window.showEndMark(30);
    EXPECT_EQ(shownText(ControlId::startMarkLabel), QStringLiteral("10%"));
    EXPECT_EQ(shownText(ControlId::endMarkLabel), QStringLiteral("30%"));
    window.showStretch(10, 30);
    window.clearMarks();
    EXPECT_EQ(shownText(ControlId::startMarkLabel), QString());
    EXPECT_EQ(shownText(ControlId::endMarkLabel), QString());
    EXPECT_TRUE(shownStretch(window).isEmpty());
}

QString toolTipOf(const QtMainWindow& window, ControlId control)
{
    return window.widget(control)->toolTip();
}

// Each place's tooltip is the time of the percentage it shows, whichever comes first, the
// times or the place; a label that shows nothing, or no place of the song, has none. The
// slider tells the play position as its label does, also where its thumb cannot stand.
TEST_F(QtMainWindowTest, EachPlaceCarriesTheTimeOfWhatItShows)
{
    std::vector<std::string> times; // entry p reads "tp", so each tooltip tells its entry
    for (int p = 0; p <= 100; ++p)
        times.push_back(QStringLiteral("t%1").arg(p).toStdString());
    const auto tips = [this] {
        return std::vector<QString>{toolTipOf(window, ControlId::positionLabel),
                                    toolTipOf(window, ControlId::positionSlider),
                                    toolTipOf(window, ControlId::startMarkLabel),
                                    toolTipOf(window, ControlId::endMarkLabel)};
    };
    window.showPlayPosition(40);
    window.showStartMark(10);
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "", ""}));

    window.showPlaceTimes(times);
    EXPECT_EQ(tips(), (std::vector<QString>{"t40", "t40", "t10", ""}));
    window.showEndMark(30);
    window.showPlayPosition(100);
    EXPECT_EQ(tips(), (std::vector<QString>{"t100", "t100", "t10", "t30"}));
    // The thumb of 0% stands at 1, the start of the slider's range.
    window.showPlayPosition(0);
    EXPECT_EQ(tips(), (std::vector<QString>{"t0", "t0", "t10", "t30"}));
    window.showPlayPosition(150);
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "t10", "t30"}));

    window.clearMarks();
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "", ""}));
    window.showPlayPosition(20);
    window.showPlaceTimes({});
    EXPECT_EQ(tips(), (std::vector<QString>{"", "", "", ""}));
    EXPECT_EQ(shownText(ControlId::positionLabel), QStringLiteral("20%")); // the captions stay percentages
}

// What the pointer resting on a control opens.
void openToolTipOf(QWidget* control)
{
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
    window.showStartMark(5);
    struct Case {
        ControlId control;
        std::function<void(std::int32_t)> show;
    };
    const Case cases[] = {{ControlId::positionLabel, [this](std::int32_t p) { window.showPlayPosition(p); }},
                          {ControlId::positionSlider, [this](std::int32_t p) { window.showPlayPosition(p); }},
                          {ControlId::startMarkLabel, [this](std::int32_t p) { window.showStartMark(p); }}};
    for (const Case& c : cases) {
        const std::string name(controlObjectName(c.control));
        c.show(10);
        openToolTipOf(window.widget(c.control));
        ASSERT_TRUE(QToolTip::isVisible()) << name;
        EXPECT_EQ(QToolTip::text(), QStringLiteral("t10")) << name;
        c.show(11);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("t11")) << name;
        window.showEndMark(12);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("t11")) << name << ": another control's time";
        window.clearMarks();
        window.showPlaceTimes({});
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000)) << name;
        window.showPlaceTimes(times);
    }
}

// Every label's widest caption is whole in its box in the face the label really gets, the play
// position's "100%" in its 24 pixels too, while Chinese characters stay 12 pixels wide.
TEST_F(QtMainWindowTest, EveryCaptionIsWholeInItsLabel)
{
    window.showPlayPosition(100);
    window.showStartMark(100);
    window.showEndMark(100);
    for (const ControlLayout& c : windowLayout()) {
        if (c.kind != ControlKind::label)
            continue;
        const auto* label = static_cast<QLabel*>(window.widget(c.id));
        if (label->text().isEmpty())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        EXPECT_TRUE(QFontInfo(label->font()).family().startsWith(QStringLiteral("WenQuanYi Micro Hei"))) << c.objectName;
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 12) << c.objectName;
        const QRect box = label->contentsRect();
        EXPECT_LE(metrics.horizontalAdvance(label->text()), box.width()) << c.objectName;
        EXPECT_LE(metrics.boundingRect(label->text()).width(), box.width()) << c.objectName;
        EXPECT_LE(metrics.height(), box.height()) << c.objectName;
    }
    EXPECT_EQ(shownText(ControlId::positionLabel), QStringLiteral("100%"));
    EXPECT_EQ(window.widget(ControlId::sourceCaption)->fontMetrics().horizontalAdvance(QStringLiteral("打开文件")), 48);
}

TEST_F(QtMainWindowTest, CutProgressShowsWhatIsWrittenAndEmpties)
{
    auto* bar = static_cast<QProgressBar*>(window.widget(ControlId::cutProgressBar));
    for (int percent : {0, 37, 100}) {
        window.showCutProgress(percent);
        EXPECT_EQ(bar->value(), percent);
    }
    window.resetCutProgress();
    EXPECT_EQ(bar->value(), 0);
}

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
    EXPECT_EQ(events.sliderPositions, (std::vector<std::int32_t>{11, 16, 100, 100, 1, 1}));
}

TEST_F(QtMainWindowTest, DraggingRaisesEachNewPositionAndOnceMoreOnRelease)
{
    window.showPlayPosition(10);
    const QPoint start = subControlCentre(QStyle::SC_SliderHandle);
    const double pixelsPerStep = double(slider()->width() - 20) / 99.0;
    QTest::mousePress(slider(), Qt::LeftButton, {}, start);
    for (int step = 1; step <= 3; ++step) {
        // A move event needs the button state, which QTest::mouseMove does not send.
        const QPoint to = start + QPoint(int(step * pixelsPerStep + 0.5), 0);
        QMouseEvent move(QEvent::MouseMove, to, slider()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(slider(), &move);
        // What the program shows in between raises nothing.
        window.showPlayPosition(slider()->sliderPosition());
    }
    QTest::mouseRelease(slider(), Qt::LeftButton, {}, start + QPoint(int(3 * pixelsPerStep + 0.5), 0));
    ASSERT_EQ(events.sliderPositions.size(), 4u);
    EXPECT_EQ(events.sliderPositions[0] + 1, events.sliderPositions[1]);
    EXPECT_EQ(events.sliderPositions[1] + 1, events.sliderPositions[2]);
    EXPECT_EQ(events.sliderPositions[3], events.sliderPositions[2]);
}

TEST_F(QtMainWindowTest, AChannelClickMovesOnePageStep)
{
    window.showPlayPosition(10);
    const QPoint inChannel(slider()->width() - 5, subControlCentre(QStyle::SC_SliderGroove).y());
    QTest::mouseClick(slider(), Qt::LeftButton, {}, inChannel);
    EXPECT_EQ(events.sliderPositions, (std::vector<std::int32_t>{15}));
}

TEST_F(QtMainWindowTest, ButtonsRaiseClickedWithMouseAndSpace)
{
    QTest::mouseClick(window.widget(ControlId::playButton), Qt::LeftButton);
    window.widget(ControlId::cutButton)->setFocus();
    QTest::keyClick(window.widget(ControlId::cutButton), Qt::Key_Space);
    EXPECT_EQ(events.log, (std::vector<std::string>{"created", "clicked 按钮_分割播放", "clicked 按钮_开始分割"}));
}

struct StretchCase {
    std::int32_t start;
    std::int32_t end;
    QRect painted; // in the frame around the strip; empty for nothing
};

class MarkerStripTest : public QtMainWindowTest, public ::testing::WithParamInterface<StretchCase> {};

// Three pixels per percent from the frame's left edge, with no offset for the slider, at the
// strip's place and height; a stretch running backwards paints nothing.
TEST_P(MarkerStripTest, PaintsThreePixelsPerPercentOfTheStretch)
{
    EXPECT_TRUE(shownStretch(window).isEmpty()) << "a stretch before any was marked";
    window.showStretch(GetParam().start, GetParam().end);
    EXPECT_EQ(shownStretch(window), GetParam().painted);
    window.hideStretch();
    EXPECT_TRUE(shownStretch(window).isEmpty());
}

constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Stretches, MarkerStripTest,
                         ::testing::Values(StretchCase{10, 30, {30, 112, 60, 9}},  //
                                           StretchCase{0, 100, {0, 112, 300, 9}},  //
                                           StretchCase{33, 34, {99, 112, 3, 9}},   //
                                           StretchCase{20, 20, {}},                //
                                           StretchCase{50, 40, {}},                //
                                           StretchCase{100, 100, {}},              //
                                           // marks far outside 0..100 stay within int
                                           StretchCase{lowest, highest, {lowest, 112, highest, 9}}));

TEST_F(QtMainWindowTest, TheMarkedStretchIsRed)
{
    window.showStretch(10, 30);
    auto* strip = static_cast<MarkerStrip*>(window.widget(ControlId::markerStrip));
    EXPECT_EQ(strip->grab().toImage().pixelColor(strip->stretchArea().center()), QColor(255, 0, 0));
}

struct PathBoxCase {
    const char* name;
    ControlId box;
    void (JobView::*show)(const std::string& path);
};

class PathBoxTest : public QtMainWindowTest, public ::testing::WithParamInterface<PathBoxCase> {};

// What a path box shows is what its browse button chose: typing, deleting and pasting change
// nothing, but the path can be selected and copied.
TEST_P(PathBoxTest, CannotBeEditedButCanBeCopied)
{
    const std::string path = "/音乐/歌.mp3";
    (window.*GetParam().show)(path);
    auto* box = static_cast<QLineEdit*>(window.widget(GetParam().box));
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "clip");
    QTest::keyClick(box, Qt::Key_Backspace);
    QGuiApplication::clipboard()->setText(QStringLiteral("/tmp/junk.mp3"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text().toStdString(), path);

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), path);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PathBoxTest,
                         ::testing::Values(PathBoxCase{"SourceBox", ControlId::sourcePathBox, &JobView::showSourcePath},
                                           PathBoxCase{"OutputBox", ControlId::outputPathBox, &JobView::showOutputPath}),
                         [](const auto& info) { return std::string(info.param.name); });

class EscTest : public QtMainWindowTest, public ::testing::WithParamInterface<ControlId> {};

TEST_P(EscTest, ClosesTheWindowFromAnyControl)
{
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.widget(GetParam())->setFocus();
    QTest::keyClick(window.widget(GetParam()), Qt::Key_Escape);
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_EQ(events.log.back(), "closing");
}

INSTANTIATE_TEST_SUITE_P(Focused, EscTest,
                         ::testing::Values(ControlId::sourcePathBox, ControlId::positionSlider, ControlId::playButton));

TEST_F(QtMainWindowTest, ReportsPostedFromAnotherThreadArriveInOrder)
{
    std::shared_ptr<FeedbackTarget> target = window.playPositionTarget();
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
    for (const auto& [news, event] : {std::pair<News, std::string>{&FeedbackTarget::mapped, "source mapped"},
                                      {&FeedbackTarget::unheard, "preview unheard"}}) {
        std::shared_ptr<FeedbackTarget> target = window.playPositionTarget();
        std::thread player([&] { (target.get()->*news)(); });
        player.join();
        events.log.clear();
        QCoreApplication::processEvents();
        EXPECT_EQ(events.log, std::vector<std::string>{event});
        EXPECT_TRUE(events.reports.empty());
    }
}

TEST_F(QtMainWindowTest, TheCutsNewsFromAnotherThreadArriveInOrder)
{
    std::shared_ptr<CutNewsTarget> target = window.cutNewsTarget();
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
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Point place = centredWindowPosition(screen.width(), screen.height());
    EXPECT_EQ(window.window()->frameGeometry().topLeft(), QPoint(place.x, place.y));
    EXPECT_EQ(window.window()->frameGeometry().size(), QSize(windowOuterWidth, windowOuterHeight));
    EXPECT_EQ(events.log.front(), "created");
}

} // namespace

namespace {

QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

} // namespace

// A control is named by what it is for; a label by what it shows, with what it is for as its
// description, and so is the marker strip, which shows no text. No two controls share a purpose.
TEST_F(QtMainWindowTest, ScreenReadersReadWhatEachControlIsForAndWhatEachLabelShows)
{
    QSet<QString> purposes;
    for (const ControlLayout& c : windowLayout()) {
        if (c.kind == ControlKind::fileDialog)
            continue;
        QWidget* control = window.widget(c.id);
        const bool isLabel = c.kind == ControlKind::label;
        const bool described = isLabel || c.kind == ControlKind::markerStrip;
        const QString purpose = accessibleText(control, described ? QAccessible::Description : QAccessible::Name);
        EXPECT_FALSE(purpose.isEmpty()) << c.objectName;
        purposes.insert(purpose);
        if (isLabel) {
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
    window.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    window.widget(ControlId::sourcePathBox)->setFocus();
    std::vector<ControlId> visited;
    for (std::size_t step = 0; step < 12; ++step) {
        QWidget* focused = QApplication::focusWidget();
        const auto it = std::find_if(windowLayout().begin(), windowLayout().end(),
                                     [&](const ControlLayout& c) { return c.id != ControlId::fileDialog &&
                                                                          window.widget(c.id) == focused; });
        ASSERT_NE(it, windowLayout().end());
        visited.push_back(it->id);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), window.widget(ControlId::sourcePathBox)) << "Tab wraps around";
    // The left part row by row, then the frame of the mark and cut controls.
    EXPECT_EQ(visited, (std::vector<ControlId>{
                           ControlId::sourcePathBox, ControlId::sourceBrowseButton, ControlId::outputPathBox,
                           ControlId::outputBrowseButton, ControlId::positionSlider, ControlId::playButton,
                           ControlId::pauseButton, ControlId::stopButton, ControlId::helpButton,
                           ControlId::startMarkButton, ControlId::endMarkButton, ControlId::cutButton}));
}
