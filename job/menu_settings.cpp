// SPDX-License-Identifier: MIT
#include "job/menu_settings.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "engine/preview_player.h"

#include <algorithm>
#include <array>

namespace {

// Pauses between the loop's passes, in milliseconds; each choice pairs the value kept in
// MenuSettings with the text its menu shows.
constexpr SettingChoice pauses[] = {
    {0, "无"}, {1000, "1 秒"}, {2000, "2 秒"}, {3000, "3 秒"}, {pauseAsLongAsStretch, "与片段等长"},
};
// Whole percentages of normal speed; applySpeed divides by 100, so choosing 75 plays at 0.75.
constexpr SettingChoice speeds[] = {
    {100, "100 %"}, {90, "90 %"}, {80, "80 %"}, {75, "75 %"}, {70, "70 %"}, {60, "60 %"}, {50, "50 %"},
};
// Passes of the loop; passesWithoutEnd, which practiceLoop asserts is 0, stands for a loop with no
// end.
constexpr SettingChoice passCounts[] = {
    {passesWithoutEnd, "不限"}, {1, "1"}, {3, "3"}, {5, "5"}, {10, "10"},
};
// Milliseconds; stretchGainOf divides by 1000, so 500 becomes 0.5 seconds of fade.
constexpr SettingChoice fadeIns[] = {
    {0, "无"}, {500, "0.5 秒"}, {1000, "1 秒"}, {2000, "2 秒"},
};
constexpr SettingChoice fadeOuts[] = {
    {0, "无"}, {1000, "1 秒"}, {2000, "2 秒"}, {3000, "3 秒"},
};
// Steps of 1.5 dB, from −6 dB to +6 dB (the minus sign is U+2212).
constexpr SettingChoice volumes[] = {
    {-4, "−6 dB"}, {-3, "−4.5 dB"}, {-2, "−3 dB"}, {-1, "−1.5 dB"}, {0, "0 dB"},
    {1, "+1.5 dB"}, {2, "+3 dB"},   {3, "+4.5 dB"}, {4, "+6 dB"},
};

// One menu per setting, in the order settingsSummary lists them; each names its MenuSettings field
// by member pointer, so the functions below read and write any setting without a switch.
constexpr std::array<SettingMenu, 6> menus{{
    {Setting::pause, "pause", "间隔", &MenuSettings::pauseMilliseconds, pauses},
    {Setting::speed, "speed", "速度", &MenuSettings::speedPercent, speeds},
    {Setting::passes, "passes", "遍数", &MenuSettings::passes, passCounts},
    {Setting::fadeIn, "fadeIn", "淡入", &MenuSettings::fadeInMilliseconds, fadeIns},
    {Setting::fadeOut, "fadeOut", "淡出", &MenuSettings::fadeOutMilliseconds, fadeOuts},
    {Setting::volume, "volume", "音量", &MenuSettings::volumeSteps, volumes},
}};

} // namespace

// Only values listed in the table pass; restoreKeptSettings and onSettingChosen drop any other.
bool SettingMenu::offers(std::int32_t value) const
{
    return std::any_of(choices.begin(), choices.end(), [value](const SettingChoice& c) { return c.value == value; });
}

// An empty view when the field holds a value none of the choices has.
std::string_view SettingMenu::chosenText(const MenuSettings& settings) const
{
    const auto chosen = std::find_if(choices.begin(), choices.end(),
                                     [&](const SettingChoice& c) { return c.value == settings.*field; });
    return chosen == choices.end() ? std::string_view() : chosen->text;
}

// The default is whatever a default-built MenuSettings holds in that field.
bool SettingMenu::atDefault(const MenuSettings& settings) const
{
    return settings.*field == MenuSettings{}.*field;
}

std::span<const SettingMenu> settingMenus()
{
    return menus;
}

const SettingMenu& menuOf(Setting setting)
{
    // Every setting has exactly one menu.
    return *std::find_if(menus.begin(), menus.end(), [setting](const SettingMenu& m) { return m.setting == setting; });
}

// One line per setting away from its default, title then a fullwidth colon then the chosen text;
// empty when every setting is at its default, so the view shows no tooltip.
std::string settingsSummary(const MenuSettings& settings)
{
    std::string summary;
    for (const SettingMenu& menu : menus) {
        if (menu.atDefault(settings))
            continue;
        if (!summary.empty())
            summary += '\n';
        summary.append(menu.title).append("：").append(menu.chosenText(settings));
    }
    return summary;
}

namespace {

// The speed applies to every playback started from now on.
void applySpeed(HandlerContext& context)
{
    context.player.setSpeed(context.state.settings.speedPercent / 100.0);
}

} // namespace

// A kept value the menu does not offer is skipped and the field keeps its current value; the speed
// is applied once after all fields are read.
void restoreKeptSettings(HandlerContext& context)
{
    MenuSettings& settings = context.state.settings;
    for (const SettingMenu& menu : menus) {
        if (const std::optional<std::int32_t> kept = context.view.keptSetting(menu.setting); kept && menu.offers(*kept))
            settings.*menu.field = *kept;
    }
    applySpeed(context);
    context.view.showSettings(settings);
}

// An unoffered value is neither applied nor kept; the speed is reapplied after any choice, since
// it may be the setting just changed.
void onSettingChosen(HandlerContext& context, Setting setting, std::int32_t value)
{
    const SettingMenu& menu = menuOf(setting);
    if (!menu.offers(value))
        return;
    context.state.settings.*menu.field = value;
    context.view.keepSetting(setting, value);
    applySpeed(context);
    context.view.showSettings(context.state.settings);
}

StretchGain stretchGainOf(const MenuSettings& settings)
{
    return {settings.fadeInMilliseconds / 1000.0, settings.fadeOutMilliseconds / 1000.0, settings.volumeSteps};
}

LoopedStretch practiceLoop(const MenuSettings& settings, const SongPlace& start, const SongPlace& end)
{
    LoopedStretch loop{start, end};
    loop.gain = stretchGainOf(settings);
    // When the pause is as long as the stretch, the flag carries it and the millisecond pause is
    // 0.
    loop.pauseAsLongAsStretch = settings.pauseMilliseconds == pauseAsLongAsStretch;
    loop.pauseMilliseconds = loop.pauseAsLongAsStretch ? 0 : settings.pauseMilliseconds;
    static_assert(passesWithoutEnd == 0, "the loop's passes without end");
    loop.passes = settings.passes;
    return loop;
}
