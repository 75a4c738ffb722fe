// SPDX-License-Identifier: MIT
#pragma once

// The settings of the right-click menu: how the loop plays for practice (a pause after each
// pass, a slower speed that keeps the pitch, a number of passes) and how the stretch sounds
// (fades and volume). Each is one of the choices of its submenu, whose titles and texts stand
// in the table below (menu_settings.cpp); with every setting at its default, nothing differs
// from a program without them.

#include "job/handler_context.h"
#include "engine/preview_player.h"
#include "engine/stretch_gain.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The settings in the menu's order.
enum class Setting { pause, speed, passes, fadeIn, fadeOut, volume };

// The pause of this value lasts as long as the stretch (for shadowing).
inline constexpr std::int32_t pauseAsLongAsStretch = -1;
// Passes of this value go on without end.
inline constexpr std::int32_t passesWithoutEnd = 0;

// The value chosen for each setting; the initial values are the defaults.
struct MenuSettings {
    // The loop. The silence after each pass, in milliseconds, or pauseAsLongAsStretch.
    std::int32_t pauseMilliseconds = 0;
    // Every playback's speed, in percent of the song's own, its pitch kept.
    std::int32_t speedPercent = 100;
    // The passes of the loop before it stops at the end mark, or passesWithoutEnd.
    std::int32_t passes = passesWithoutEnd;
    // The stretch's sound, in the cut and in the loop that auditions it: the fades from and to
    // silence at its ends, and its volume in steps of 1.5 dB.
    std::int32_t fadeInMilliseconds = 0;
    std::int32_t fadeOutMilliseconds = 0;
    std::int32_t volumeSteps = 0;

    bool operator==(const MenuSettings&) const = default;
};

// The fades and the volume the settings give the stretch, in the cut and in the loop.
StretchGain stretchGainOf(const MenuSettings& settings);

// The loop that auditions the stretch from `start` to `end` as the settings have it played:
// with its pause, its passes and the fades and volume the cut gives it.
LoopedStretch practiceLoop(const MenuSettings& settings, const SongPlace& start, const SongPlace& end);

// One entry of a submenu: the value it sets and the text it shows.
struct SettingChoice {
    std::int32_t value;
    std::string_view text;
};

// One setting's submenu.
struct SettingMenu {
    Setting setting;
    // A name of letters only, the same in every version, that the setting is kept under.
    std::string_view name;
    // The submenu's title, which also names the setting in the tooltip.
    std::string_view title;
    std::int32_t MenuSettings::*field;
    std::span<const SettingChoice> choices; // in the submenu's order

    // Whether `value` is one of the choices.
    bool offers(std::int32_t value) const;
    // The text of the choice of `settings`.
    std::string_view chosenText(const MenuSettings& settings) const;
    // Whether `settings` holds the default choice.
    bool atDefault(const MenuSettings& settings) const;
};

// The six submenus, in the menu's order.
std::span<const SettingMenu> settingMenus();
const SettingMenu& menuOf(Setting setting);

// What the tooltip of the strip under the slider says of the settings: one line "间隔：1 秒"
// for each setting not at its default, in the menu's order; empty when all are.
std::string settingsSummary(const MenuSettings& settings);

// At the window's creation: each setting kept from an earlier run, where it is one of its
// choices, becomes the job's; the window shows them all.
void restoreKeptSettings(HandlerContext& context);
// A choice in the menu: a value that is one of the setting's choices becomes the job's, is
// kept for later runs and shown; any other value changes nothing.
void onSettingChosen(HandlerContext& context, Setting setting, std::int32_t value);
