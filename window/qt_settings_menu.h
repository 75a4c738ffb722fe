// SPDX-License-Identifier: MIT
#pragma once

#include "job/menu_settings.h"

#include <QMenu>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QActionGroup;

// The right-click menu of the settings (job/menu_settings.h): the three practice settings
// (间隔, 速度, 遍数), a separator, and the three of the stretch's sound (淡入, 淡出, 音量), each a
// submenu of checkable choices, one checked. A screen reader names the menu 练习. Lives on the
// GUI thread, owned by the window.
class SettingsMenu : public QMenu {
public:
    explicit SettingsMenu(QWidget* window);

    // Opens the menu, without waiting for a choice, from a right click on any of `openers` (at
    // the pointer), or from the keyboard (Menu, Shift+F10) while one of them or a control
    // without a context menu of its own has the focus (under `anchor`).
    void openFrom(std::initializer_list<QWidget*> openers, QWidget* anchor);
    // Checks the choice of each setting.
    void showChosen(const MenuSettings& settings);
    // Runs for each choice the user makes, with its setting and value.
    std::function<void(Setting setting, std::int32_t value)> onChosen;

private:
    void addSubmenu(const SettingMenu& menu);
    // Opens under the left end of the anchor, no entry chosen yet (Down takes the first).
    void popUpUnderAnchor();

    QWidget* anchor = nullptr;
    std::vector<std::pair<const SettingMenu*, QActionGroup*>> submenus; // the groups owned by Qt
};

// The value kept for `setting` in the program's settings (QSettings), beside the file
// dialog's; nothing when none is kept or it is no number.
std::optional<std::int32_t> loadSetting(Setting setting);
void storeSetting(Setting setting, std::int32_t value);
