// SPDX-License-Identifier: MIT
#include "window/qt_settings_menu.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QSettings>
#include <QShortcut>

namespace {

QString qtText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Where a setting is kept: "menu/speed", beside the file dialog's "dialog/folder".
QString keyOf(Setting setting)
{
    return QStringLiteral("menu/") + qtText(menuOf(setting).name);
}

// Opens the menu for the context-menu events of the watched widgets: every one of an opener,
// and of the window only those of the keyboard, which reach it when the focused control has no
// context menu of its own (a right click elsewhere in the window opens nothing).
class MenuOpening : public QObject {
public:
    MenuOpening(QWidget* window, std::function<void(const QContextMenuEvent&)> open)
        : QObject(window), window(window), open(std::move(open))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (watched == window && request->reason() != QContextMenuEvent::Keyboard)
            return false;
        request->accept();
        open(*request);
        return true;
    }

private:
    QWidget* window;
    std::function<void(const QContextMenuEvent&)> open;
};

// Shift+F10 as the desktops of Windows give it, and Qt on X11 does not: a context-menu event of
// the keyboard for the focused control, which passes it on to the window unless it has a menu
// of its own (the path boxes' Copy). The Menu key gives one on every platform.
void openContextMenusByShiftF10(QWidget* window)
{
    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window);
    QObject::connect(shiftF10, &QShortcut::activated, window, [window] {
        QWidget* focused = QApplication::focusWidget();
        QWidget* target = focused && window->isAncestorOf(focused) ? focused : window;
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), target->mapToGlobal(QPoint()));
        QApplication::sendEvent(target, &request);
    });
}

} // namespace

SettingsMenu::SettingsMenu(QWidget* window) : QMenu(window)
{
    setAccessibleName(QStringLiteral("练习"));
    for (const SettingMenu& menu : settingMenus()) {
        // The practice settings first, then those of the sound, which the cut writes too.
        if (menu.setting == Setting::fadeIn)
            addSeparator();
        addSubmenu(menu);
    }
    openContextMenusByShiftF10(window);
}

void SettingsMenu::addSubmenu(const SettingMenu& menu)
{
    QMenu* submenu = addMenu(qtText(menu.title));
    submenu->setAccessibleName(submenu->title()); // as a screen reader names the list it opens
    auto* choices = new QActionGroup(submenu);
    submenus.emplace_back(&menu, choices);
    choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const SettingChoice& choice : menu.choices) {
        QAction* action = submenu->addAction(qtText(choice.text));
        action->setCheckable(true);
        action->setData(choice.value);
        choices->addAction(action);
        connect(action, &QAction::triggered, this, [this, setting = menu.setting, value = choice.value] {
            if (onChosen)
                onChosen(setting, value);
        });
    }
}

void SettingsMenu::openFrom(std::initializer_list<QWidget*> openers, QWidget* menuAnchor)
{
    anchor = menuAnchor;
    QWidget* window = parentWidget();
    auto* opening = new MenuOpening(window, [this](const QContextMenuEvent& request) {
        if (request.reason() == QContextMenuEvent::Keyboard)
            popUpUnderAnchor();
        else
            popup(request.globalPos());
    });
    window->installEventFilter(opening);
    for (QWidget* opener : openers)
        opener->installEventFilter(opening);
}

void SettingsMenu::popUpUnderAnchor()
{
    popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void SettingsMenu::showChosen(const MenuSettings& settings)
{
    for (const auto& [menu, choices] : submenus) {
        for (QAction* choice : choices->actions())
            choice->setChecked(choice->data().toInt() == settings.*menu->field);
    }
}

std::optional<std::int32_t> loadSetting(Setting setting)
{
    const QVariant kept = QSettings().value(keyOf(setting));
    bool isNumber = false;
    const int value = kept.toInt(&isNumber);
    return isNumber ? std::optional<std::int32_t>(value) : std::nullopt;
}

void storeSetting(Setting setting, std::int32_t value)
{
    QSettings().setValue(keyOf(setting), value);
}
