// SPDX-License-Identifier: MIT
// The right-click menu's settings in the job: their choices and texts, the tooltip's summary,
// what is restored from an earlier run, and a choice made in the menu.
#include "job/menu_settings.h"

#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of the parameterized table: a setting, its submenu's expected title, the item texts and
// the values they set (paired by index, in menu order), and the value a default-built MenuSettings
// holds for it.
struct MenuCase {
    Setting setting;
    const char* title;
    std::vector<std::string> texts;   // in the submenu's order
    std::vector<std::int32_t> values; // what each sets
    std::int32_t defaultValue;
};

class SettingMenuTest : public testing::TestWithParam<MenuCase> {};

// Each submenu holds exactly the choices of the issues, the default among them.
TEST_P(SettingMenuTest, OffersItsChoicesWithTheirTextsAndDefault)
{
    const SettingMenu& menu = menuOf(GetParam().setting);
    EXPECT_EQ(menu.title, GetParam().title);
    std::vector<std::string> texts;
    std::vector<std::int32_t> values;
    for (const SettingChoice& choice : menu.choices) {
        texts.emplace_back(choice.text);
        values.push_back(choice.value);
    }
    EXPECT_EQ(texts, GetParam().texts);
    EXPECT_EQ(values, GetParam().values);
    // menu.field is a pointer to a MenuSettings member, so this reads the default straight from a
    // fresh MenuSettings; the table's defaultValue must match that struct's initializers.
    EXPECT_EQ(MenuSettings{}.*menu.field, GetParam().defaultValue);
    EXPECT_TRUE(menu.atDefault(MenuSettings{}));
}

// Volume values are steps of 1.5 dB, as the texts show: -4 is −6 dB, 1 is +1.5 dB. Pause and
// passes use the named pauseAsLongAsStretch and passesWithoutEnd values among ordinary numbers.
INSTANTIATE_TEST_SUITE_P(
    Menus, SettingMenuTest,
    testing::Values(
        MenuCase{Setting::pause, "间隔", {"无", "1 秒", "2 秒", "3 秒", "与片段等长"},
                 {0, 1000, 2000, 3000, pauseAsLongAsStretch}, 0},
        MenuCase{Setting::speed, "速度", {"100 %", "90 %", "80 %", "75 %", "70 %", "60 %", "50 %"},
                 {100, 90, 80, 75, 70, 60, 50}, 100},
        MenuCase{Setting::passes, "遍数", {"不限", "1", "3", "5", "10"}, {passesWithoutEnd, 1, 3, 5, 10},
                 passesWithoutEnd},
        MenuCase{Setting::fadeIn, "淡入", {"无", "0.5 秒", "1 秒", "2 秒"}, {0, 500, 1000, 2000}, 0},
        MenuCase{Setting::fadeOut, "淡出", {"无", "1 秒", "2 秒", "3 秒"}, {0, 1000, 2000, 3000}, 0},
        MenuCase{Setting::volume,
                 "音量",
                 {"−6 dB", "−4.5 dB", "−3 dB", "−1.5 dB", "0 dB", "+1.5 dB", "+3 dB", "+4.5 dB", "+6 dB"},
                 {-4, -3, -2, -1, 0, 1, 2, 3, 4},
                 0}));

// The names are the keys that appear in the "keep" log lines below, such as "keep speed 50".
TEST(SettingMenusTest, ComeInTheMenusOrderUnderNamesOfTheirOwn)
{
    std::vector<Setting> order;
    std::vector<std::string> names;
    for (const SettingMenu& menu : settingMenus()) {
        order.push_back(menu.setting);
        names.emplace_back(menu.name);
    }
    EXPECT_EQ(order, (std::vector<Setting>{Setting::pause, Setting::speed, Setting::passes, Setting::fadeIn,
                                           Setting::fadeOut, Setting::volume}));
    EXPECT_EQ(names, (std::vector<std::string>{"pause", "speed", "passes", "fadeIn", "fadeOut", "volume"}));
}

// An all-default MenuSettings gives an empty summary. Otherwise each changed setting gives one
// "title：text" line, joined by newlines.
TEST(SettingsSummaryTest, NamesOnlyTheSettingsNotAtTheirDefaultInTheMenusOrder)
{
    EXPECT_EQ(settingsSummary({}), "");
    MenuSettings settings;
    settings.volumeSteps = -1;
    settings.speedPercent = 75;
    // Volume was set before speed, yet speed comes first: the summary follows the menus' order,
    // not the order of assignment.
    EXPECT_EQ(settingsSummary(settings), "速度：75 %\n音量：−1.5 dB");
    settings.pauseMilliseconds = pauseAsLongAsStretch;
    settings.passes = 3;
    settings.fadeInMilliseconds = 500;
    settings.fadeOutMilliseconds = 3000;
    EXPECT_EQ(settingsSummary(settings), "间隔：与片段等长\n速度：75 %\n遍数：3\n淡入：0.5 秒\n淡出：3 秒\n音量：−1.5 dB");
}

class SettingHandlersTest : public testing::Test, protected HandlerHarness {};

TEST_F(SettingHandlersTest, TheWindowsCreationRestoresTheChoicesKeptAndIgnoresWhatIsNoChoice)
{
    // The speed 65 and fadeOut 1500 here match no menu value, so those fields stay at their
    // defaults while the other three are restored.
    view.kept = {{Setting::pause, pauseAsLongAsStretch}, {Setting::speed, 65}, {Setting::passes, 5},
                 {Setting::fadeOut, 1500}, {Setting::volume, 4}};
    handlers.created();
    MenuSettings expected;
    expected.pauseMilliseconds = pauseAsLongAsStretch;
    expected.passes = 5;
    expected.volumeSteps = 4;
    EXPECT_EQ(state.settings, expected);
    EXPECT_EQ(view.settings, expected);
    // Speed was not restored, so the player keeps its factor of 1.
    EXPECT_EQ(player.speed, 1) << "65 % is no choice";
    // The log records the summary with its lines joined by "; " instead of newlines.
    EXPECT_EQ(log, (CallLog{"show title Quorvel1.0版", "show settings 间隔：与片段等长; 遍数：5; 音量：+6 dB"}));
}

TEST_F(SettingHandlersTest, AChoiceIsTakenKeptAndShownWithoutTouchingThePlayback)
{
    state.sourcePath = "/music/歌.mp3";
    // The log is cleared after marking so that only the entries of the two choices are compared.
    markStretch(10, 30);
    log.clear();
    handlers.settingChosen(Setting::speed, 50);
    handlers.settingChosen(Setting::fadeIn, 2000);
    EXPECT_EQ(state.settings.speedPercent, 50);
    EXPECT_EQ(state.settings.fadeInMilliseconds, 2000);
    // Each choice is kept first and then shown with the whole refreshed summary, which holds both
    // changes after the second choice.
    EXPECT_EQ(log, (CallLog{"keep speed 50", "show settings 速度：50 %", "keep fadeIn 2000",
                            "show settings 速度：50 %; 淡入：2 秒"}));

    log.clear();
    handlers.settingChosen(Setting::speed, 100);
    // Choosing speed 100 drops speed from the summary, because only settings off their default are
    // listed.
    EXPECT_EQ(log, (CallLog{"keep speed 100", "show settings 淡入：2 秒"})) << "the default is kept too";
    click(ControlId::playButton);
    EXPECT_EQ(log.back(), "play /music/歌.mp3 10 looping 10 to 30");
}

// The speed applies to the playbacks started next; the loop of each takes the pause, the passes
// and the gain of the settings.
TEST_F(SettingHandlersTest, PlaybacksTakeTheSpeedAndTheLoopItsPausePassesAndGain)
{
    state.sourcePath = "/music/歌.mp3";
    markStretch(10, 30);
    for (const auto& [setting, value] :
         {std::pair{Setting::speed, 75}, std::pair{Setting::pause, pauseAsLongAsStretch}, std::pair{Setting::passes, 3},
          std::pair{Setting::fadeIn, 500}, std::pair{Setting::fadeOut, 1000}, std::pair{Setting::volume, -2}})
        handlers.settingChosen(setting, value);
    // The speed reaches the player at once, as a factor: 75 % gives 0.75.
    EXPECT_EQ(player.speed, 0.75);
    click(ControlId::playButton);
    ASSERT_TRUE(player.lastLoop);
    EXPECT_TRUE(player.lastLoop->pauseAsLongAsStretch);
    EXPECT_EQ(player.lastLoop->passes, 3);
    // The fades arrive in seconds (500 ms gives 0.5, 1000 ms gives 1), while the volume stays in
    // steps (-2).
    EXPECT_EQ(player.lastLoop->gain, (StretchGain{0.5, 1, -2}));

    handlers.settingChosen(Setting::pause, 2000);
    handlers.settingChosen(Setting::passes, passesWithoutEnd);
    click(ControlId::playButton);
    ASSERT_TRUE(player.lastLoop);
    // A fixed pause clears the as-long-as-stretch flag and carries its milliseconds instead.
    EXPECT_FALSE(player.lastLoop->pauseAsLongAsStretch);
    EXPECT_EQ(player.lastLoop->pauseMilliseconds, 2000);
    // passesWithoutEnd reaches the loop as 0 passes.
    EXPECT_EQ(player.lastLoop->passes, 0);
}

TEST_F(SettingHandlersTest, AValueThatIsNoChoiceChangesNothing)
{
    // Each value lies outside its menu: 1500 is no pause choice, 0 is no speed, -1 is no pass
    // count, and 5 steps is beyond +6 dB.
    for (const auto& [setting, value] : {std::pair{Setting::pause, 1500}, std::pair{Setting::speed, 0},
                                         std::pair{Setting::passes, -1}, std::pair{Setting::volume, 5}})
        handlers.settingChosen(setting, value);
    EXPECT_EQ(state.settings, MenuSettings{});
    // These values are rejected before any keep or show, so the log stays empty and nothing is
    // kept.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(view.kept.empty());
}

} // namespace
