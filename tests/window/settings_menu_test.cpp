// SPDX-License-Identifier: MIT
// The right-click menu of the settings in the real window, over the real routing of its events
// and a fake player: its entries and checks, what opens it by mouse and by keyboard, what a
// screen reader reads of it, the strip's tooltip, and the settings kept between runs.
#include "window_over_fakes.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Failure messages show a QString as its text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The window of one run of the program, its job and its routing.
struct ProgramRun : WindowOverFakes {
    ProgramRun()
    {
        state.sourcePath = "/music/歌.mp3";
        window.connect(handlers);
        window.raiseCreatedAndShow();
    }
};

class SettingsMenuTest : public testing::Test {
protected:
    // The settings of these tests are their own, apart from those of the other tests that run
    // meanwhile, and each test starts with none kept.
    static void SetUpTestSuite() { QCoreApplication::setApplicationName(QStringLiteral("QuorvelSettingsMenuTest")); }
    static void TearDownTestSuite() { QCoreApplication::setApplicationName(QStringLiteral("Quorvel")); }

    void SetUp() override
    {
        QSettings().clear();
        startRun();
    }
    void TearDown() override
    {
        closeMenus();
        QSettings().clear();
    }

    // Ends the run there is, if any, and starts another, as the program does at its next start.
    void startRun()
    {
        run.reset();
        run = std::make_unique<ProgramRun>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window.window()));
    }

    QWidget* widget(ControlId control) const { return run->window.widget(control); }
    QMenu* menu() const { return run->window.settingsMenu(); }
    QMenu* submenu(const char* title) const
    {
        for (QAction* entry : menu()->actions())
            if (entry->menu() && entry->text() == QString::fromUtf8(title))
                return entry->menu();
        ADD_FAILURE() << "no submenu " << title;
        return nullptr;
    }
    // The entries of a submenu that are checked.
    QStringList checkedIn(const char* title) const
    {
        QStringList checked;
        for (QAction* choice : submenu(title)->actions())
            if (choice->isChecked())
                checked << choice->text();
        return checked;
    }
    QString stripTip() const { return widget(ControlId::stretchRuler)->toolTip(); }

    // A click of the right button on `control` at `at`, which reaches it through its window as
    // the platform's does, so that Qt turns it into a context-menu event.
    void rightClick(QWidget* control, QPoint at) const
    {
        QWidget* top = run->window.window();
        QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, control->mapTo(top, at));
    }
    static QWidget* openPopup() { return QApplication::activePopupWidget(); }
    static void closeMenus()
    {
        while (QWidget* popup = openPopup())
            popup->close();
    }
    // Sends a key to the menu open on top, as the keyboard does while a menu is open.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* popup = openPopup();
        ASSERT_NE(popup, nullptr) << "no menu open";
        QTest::keyClick(popup, key, modifiers);
    }

    std::unique_ptr<ProgramRun> run;
};

TEST_F(SettingsMenuTest, HoldsThePracticeSettingsThenThoseOfTheSoundEachWithItsDefaultChecked)
{
    QStringList entries;
    for (QAction* entry : menu()->actions())
        entries << entry->text();
    EXPECT_EQ(entries, (QStringList{"间隔", "速度", "遍数", "", "淡入", "淡出", "音量"}));
    EXPECT_TRUE(menu()->actions()[3]->isSeparator());

    for (const SettingMenu& setting : settingMenus()) {
        const std::string title(setting.title);
        SCOPED_TRACE(title);
        QStringList texts;
        QStringList expected;
        for (QAction* choice : submenu(title.c_str())->actions()) {
            texts << choice->text();
            EXPECT_TRUE(choice->isCheckable());
        }
        for (const SettingChoice& choice : setting.choices)
            expected << QString::fromUtf8(choice.text.data(), qsizetype(choice.text.size()));
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(checkedIn(title.c_str()), QStringList{QString::fromUtf8(setting.chosenText({}).data())});
    }
    EXPECT_EQ(stripTip(), QString()) << "every setting is at its default";
}

class RightClickTest : public SettingsMenuTest, public testing::WithParamInterface<ControlId> {};

// Right where the user clicked: on the strip under the slider, on the red bar that lies over
// it, on a mark's label or on the End-position button.
TEST_P(RightClickTest, OpensTheMenuAtThePointer)
{
    run->window.showStretch(10, 30); // the red bar, from 30 to 90 pixels
    QWidget* opener = widget(GetParam());
    const QPoint at(opener->width() / 3, opener->height() / 2);
    rightClick(opener, at);
    ASSERT_EQ(openPopup(), menu());
    EXPECT_EQ(menu()->pos(), opener->mapToGlobal(at));
}

std::string openerName(const testing::TestParamInfo<ControlId>& info)
{
    const char* const names[] = {"Strip", "RedBar", "StartMarkLabel", "EndMarkLabel", "EndMarkButton"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Openers, RightClickTest,
                         testing::Values(ControlId::stretchRuler, ControlId::markerStrip, ControlId::startMarkLabel,
                                         ControlId::endMarkLabel, ControlId::endMarkButton),
                         openerName);

TEST_F(SettingsMenuTest, ARightClickElsewhereOpensNothing)
{
    for (ControlId control : {ControlId::playButton, ControlId::positionSlider, ControlId::positionLabel,
                              ControlId::startMarkButton, ControlId::outerFrame}) {
        rightClick(widget(control), QPoint(2, 2));
        EXPECT_EQ(openPopup(), nullptr) << controlObjectName(control);
    }
}

// A choice made with the mouse is the job's at once: checked alone in its submenu, named in
// the strip's tooltip (and the red bar's, which lies over it).
TEST_F(SettingsMenuTest, AChoiceByMouseIsCheckedAndNamedInTheStripsTooltip)
{
    rightClick(widget(ControlId::stretchRuler), QPoint(100, 5));
    ASSERT_EQ(openPopup(), menu());
    QAction* passes = menu()->actions()[2];
    QTest::mouseClick(menu(), Qt::LeftButton, {}, menu()->actionGeometry(passes).center());
    QMenu* choices = passes->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return openPopup() == choices; }));
    QTest::mouseClick(choices, Qt::LeftButton, {}, choices->actionGeometry(choices->actions()[2]).center());

    EXPECT_EQ(openPopup(), nullptr) << "a choice closes the menu";
    EXPECT_EQ(run->state.settings.passes, 3);
    EXPECT_EQ(checkedIn("遍数"), QStringList{"3"});
    EXPECT_EQ(stripTip(), QStringLiteral("遍数：3"));
    EXPECT_EQ(widget(ControlId::markerStrip)->toolTip(), stripTip());
    EXPECT_EQ(run->log, CallLog{}) << "the playback is left as it is";
}

// The desktop's context-menu keys open the menu under the strip, whichever control has the
// focus, but for the path boxes, whose own menu (Copy) they open; Down takes its first entry. The Menu key
// comes from the platform as a context-menu event of the keyboard for the focused control.
TEST_F(SettingsMenuTest, TheMenuKeyOrShiftF10OpensItUnderTheStripAndTheArrowsChoose)
{
    widget(ControlId::playButton)->setFocus();
    QTest::keyClick(widget(ControlId::playButton), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(openPopup(), menu());
    QWidget* strip = widget(ControlId::stretchRuler);
    EXPECT_EQ(menu()->pos(), strip->mapToGlobal(QPoint(0, strip->height())));
    press(Qt::Key_Down);
    EXPECT_EQ(menu()->activeAction(), menu()->actions().constFirst());
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    ASSERT_EQ(openPopup(), submenu("速度"));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(openPopup(), nullptr);
    EXPECT_EQ(run->state.settings.speedPercent, 75);
    EXPECT_EQ(checkedIn("速度"), QStringList{"75 %"});
    EXPECT_EQ(stripTip(), QStringLiteral("速度：75 %"));

    for (ControlId focused : {ControlId::positionSlider, ControlId::endMarkButton, ControlId::cutButton}) {
        widget(focused)->setFocus();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), widget(focused)->mapToGlobal(QPoint()));
        QApplication::sendEvent(widget(focused), &menuKey);
        EXPECT_EQ(openPopup(), menu()) << controlObjectName(focused);
        EXPECT_EQ(menu()->pos(), strip->mapToGlobal(QPoint(0, strip->height())));
        press(Qt::Key_Escape);
        EXPECT_EQ(openPopup(), nullptr);
    }

    auto* pathBox = static_cast<QLineEdit*>(widget(ControlId::sourcePathBox));
    pathBox->setFocus();
    QTest::keyClick(pathBox, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(openPopup(), nullptr);
    EXPECT_NE(openPopup(), menu()) << "the path box's own menu, with Copy";
}

// What a screen reader reads: a menu named 练习 whose entries are the settings, each a submenu
// of choices that can be checked, the chosen one checked.
TEST_F(SettingsMenuTest, ScreenReadersReadTheMenuItsSettingsAndTheCheckedChoices)
{
    run->handlers.settingChosen(Setting::pause, pauseAsLongAsStretch);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::PopupMenu);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("练习"));
    QStringList read;
    for (int i = 0; i < accessible->childCount(); ++i)
        if (accessible->child(i)->role() != QAccessible::Separator)
            read << accessible->child(i)->text(QAccessible::Name);
    EXPECT_EQ(read, (QStringList{"间隔", "速度", "遍数", "淡入", "淡出", "音量"}));

    QAccessibleInterface* pauses = QAccessible::queryAccessibleInterface(submenu("间隔"));
    ASSERT_NE(pauses, nullptr);
    EXPECT_EQ(pauses->text(QAccessible::Name), QStringLiteral("间隔"));
    QStringList checked;
    for (int i = 0; i < pauses->childCount(); ++i) {
        QAccessibleInterface* choice = pauses->child(i);
        EXPECT_EQ(choice->role(), QAccessible::MenuItem);
        EXPECT_TRUE(choice->state().checkable);
        if (choice->state().checked)
            checked << choice->text(QAccessible::Name);
    }
    EXPECT_EQ(checked, QStringList{"与片段等长"});
}

// The next run of the program starts with the choices of the last, checked and named, and a
// value kept that is none of the choices (an older or a hand-edited file) counts for nothing.
TEST_F(SettingsMenuTest, ChoicesAreKeptBetweenRunsAndWhatIsNoChoiceIsIgnored)
{
    run->handlers.settingChosen(Setting::pause, 2000);
    run->handlers.settingChosen(Setting::fadeOut, 3000);
    run->handlers.settingChosen(Setting::volume, -4);
    startRun();
    MenuSettings expected;
    expected.pauseMilliseconds = 2000;
    expected.fadeOutMilliseconds = 3000;
    expected.volumeSteps = -4;
    EXPECT_EQ(run->state.settings, expected);
    EXPECT_EQ(checkedIn("间隔"), QStringList{"2 秒"});
    EXPECT_EQ(checkedIn("音量"), QStringList{"−6 dB"});
    EXPECT_EQ(stripTip(), QStringLiteral("间隔：2 秒\n淡出：3 秒\n音量：−6 dB"));

    QSettings kept;
    kept.setValue(QStringLiteral("menu/pause"), QStringLiteral("两秒"));
    kept.setValue(QStringLiteral("menu/volume"), 9);
    kept.sync();
    startRun();
    expected.pauseMilliseconds = 0;
    expected.volumeSteps = 0;
    EXPECT_EQ(run->state.settings, expected);
    EXPECT_EQ(checkedIn("间隔"), QStringList{"无"});
    EXPECT_EQ(stripTip(), QStringLiteral("淡出：3 秒"));
}

} // namespace
