// SPDX-License-Identifier: MIT
#include "window/qt_main_window.h"

#include "window/dropped_source.h"
#include "window/qt_feedback.h"
#include "window/qt_file_names.h"
#include "window/qt_settings_menu.h"
#include "window/qt_widgets.h"
#include "job/texts.h"
#include "job/window_events.h"
#include "window/window_layout.h"

#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>

#include <cstddef>
#include <functional>
#include <utility>

namespace {

QString qtText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

ControlId labelOf(Mark mark)
{
    return mark == Mark::start ? ControlId::startMarkLabel : ControlId::endMarkLabel;
}

QWidget* createWidget(const ControlLayout& c)
{
    switch (c.kind) {
    case ControlKind::button: {
        auto* button = new QPushButton(qtText(c.text));
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::groupBox: return new QGroupBox(qtText(c.text));
    case ControlKind::label: {
        auto* label = c.look == LabelLook::loudnessStrip ? new LoudnessStrip : new LayoutLabel(c.look);
        label->setText(qtText(c.text));
        return label;
    }
    case ControlKind::editBox: {
        // A path box shows the file its browse button chose, and only that button changes it,
        // so that the box always shows the file that will be read or written. Its text can
        // still be selected and copied.
        auto* box = new QLineEdit(qtText(c.text));
        box->setReadOnly(true);
        return box;
    }
    case ControlKind::progressBar: return new CutProgressBar;
    case ControlKind::slider: return new PositionSlider;
    case ControlKind::markerStrip: return new MarkerStrip;
    case ControlKind::window:
    case ControlKind::fileDialog: break;
    }
    return nullptr;
}

// A control's accessible name says what it is: "选择源文件" for a "....." button. A label's
// name is instead the text it shows ("37%", or nothing; see AccessibleLabel), and with no
// accessible name set QLabel announces every new text as a change of the name; what the label
// is for ("播放位置") goes into its description. The marker strip, which shows no text, is
// described the same way.
void describeForScreenReaders(QWidget* widget, const ControlLayout& c)
{
    if (c.kind == ControlKind::label || c.kind == ControlKind::markerStrip)
        widget->setAccessibleDescription(qtText(c.purpose));
    else
        widget->setAccessibleName(qtText(c.purpose));
}

// Gives the window its outer size, frame included, once the window manager has framed it:
// the frame's size is known only when the framed window first moves into place.
class OuterSizeFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        const QSize frame = window->frameGeometry().size() - window->size();
        if (event->type() == QEvent::Move && frame != QSize(0, 0)) {
            window->setFixedSize(windowOuterWidth - frame.width(), windowOuterHeight - frame.height());
            deleteLater(); // once
        }
        return false;
    }
};

// Runs an action for every event of one type that the watched object receives, before the
// object itself handles the event.
class EventHook : public QObject {
public:
    EventHook(QObject* watched, QEvent::Type type, std::function<void()> action)
        : QObject(watched), type(type), action(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            action();
        return false;
    }

private:
    QEvent::Type type;
    std::function<void()> action;
};

// Lets the watched window take one MP3 file dropped anywhere on it (see droppedSource) and
// hands its path on; refuses any other drop from the moment it enters, so that the cursor
// says so. Controls that take no drop pass theirs on to the window.
class SourceDropTarget : public QObject {
public:
    SourceDropTarget(QWidget* window, std::function<void(const std::string&)> dropped)
        : QObject(window), dropped(std::move(dropped))
    {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            drag->setAccepted(droppedSource(*drag->mimeData()).has_value());
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<std::string> path = droppedSource(*drop->mimeData());
            drop->setAccepted(path.has_value());
            if (path)
                dropped(*path);
            return true;
        }
        default: return false;
        }
    }

private:
    std::function<void(const std::string&)> dropped;
};

// A box as wide as its title and the title bar's buttons need, so that a short text such as
// "分割成功!" does not cut the title off.
void keepTitleReadable(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    constexpr int titleBarButtons = 120;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + titleBarButtons;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::error: return QMessageBox::Critical;
    case MessageKind::information: return QMessageBox::Information;
    case MessageKind::plain: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Notes which of the watched widgets opened the tooltip last, and where, so that a tooltip
// still open can follow its widget's new text: Qt shows a tooltip's text as it was when the
// pointer came to rest, and the time tips change with every report.
class OpenTip : public QObject {
public:
    explicit OpenTip(QObject* parent) : QObject(parent) {}

    void watch(QWidget* widget) { widget->installEventFilter(this); }

    // The text the tooltip shows for its widget; empty when none of the watched widgets has it
    // open.
    QString shownText() const
    {
        return owner && QToolTip::isVisible() && QToolTip::text() == owner->toolTip() ? owner->toolTip() : QString();
    }

    // Shows the widget's tooltip as it is now, in place of `shown`, the text it showed; no text
    // closes it.
    void follow(const QString& shown) const
    {
        if (!shown.isEmpty() && owner->toolTip() != shown)
            QToolTip::showText(at, owner->toolTip(), owner);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            owner = static_cast<QWidget*>(watched);
            at = static_cast<QHelpEvent*>(event)->globalPos();
        }
        return false;
    }

private:
    QPointer<QWidget> owner;
    QPoint at;
};

void showMessageBox(const Message& message)
{
    // Texts keep "\r\n" line breaks; Qt lays out lines on "\n" alone.
    QString shown = readableText(message.text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(iconOf(message.kind), QString::fromStdString(message.title), shown, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    keepTitleReadable(box);
    box.exec();
}

QtMainWindow::QtMainWindow() : top(std::make_unique<QWidget>())
{
    top->setObjectName(qtText(windowObjectName));
    top->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
    top->setFixedSize(windowOuterWidth, windowOuterHeight);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Point place = centredWindowPosition(screen.width(), screen.height());
    top->move(place.x, place.y);
    // Esc closes the window from any of its controls, as the close button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), top.get());
    QObject::connect(escape, &QShortcut::activated, top.get(), &QWidget::close);

    createControls();
    stackAndShowControls();
    setTabOrder();
    widgets.at(ControlId::startMarkButton)->setToolTip(qtText(texts::startMarkButtonTip));
    widgets.at(ControlId::endMarkButton)->setToolTip(qtText(texts::endMarkButtonTip));
    openTip = new OpenTip(top.get());
    for (ControlId tipped : {ControlId::positionLabel, ControlId::positionSlider, ControlId::startMarkLabel,
                             ControlId::endMarkLabel})
        openTip->watch(widgets.at(tipped));
    // The strip under the slider opens the menu where the red bar lies over it too.
    menu = new SettingsMenu(top.get());
    menu->openFrom({widgets.at(ControlId::stretchRuler), widgets.at(ControlId::markerStrip),
                    widgets.at(ControlId::startMarkLabel), widgets.at(ControlId::endMarkLabel),
                    widgets.at(ControlId::endMarkButton)},
                   widgets.at(ControlId::stretchRuler));
}

QtMainWindow::~QtMainWindow() = default;

void QtMainWindow::createControls()
{
    // All widgets first, then their parents: a group box comes after its children in the layout.
    for (const ControlLayout& c : windowLayout()) {
        if (QWidget* w = createWidget(c)) {
            w->setObjectName(qtText(c.objectName));
            describeForScreenReaders(w, c);
            widgets[c.id] = w;
        }
    }
    for (const ControlLayout& c : windowLayout()) {
        if (!widgets.count(c.id))
            continue;
        QWidget* parent = c.parent == ControlId::window ? top.get() : widgets.at(c.parent);
        QWidget* w = widgets.at(c.id);
        w->setParent(parent);
        w->setGeometry(c.place.left, c.place.top, c.place.width, c.place.height);
        w->setFocusPolicy(c.tabStop ? Qt::StrongFocus : Qt::NoFocus);
    }
}

void QtMainWindow::stackAndShowControls()
{
    // Lowering each in layout order leaves the first on top of its siblings.
    for (const ControlLayout& c : windowLayout()) {
        if (!widgets.count(c.id))
            continue;
        widgets.at(c.id)->lower();
        widgets.at(c.id)->setVisible(c.shown);
    }
}

void QtMainWindow::setTabOrder()
{
    // Left to right, top to bottom.
    static constexpr ControlId order[] = {
        ControlId::sourcePathBox,   ControlId::sourceBrowseButton, ControlId::outputPathBox,
        ControlId::outputBrowseButton, ControlId::positionSlider, ControlId::playButton,
        ControlId::pauseButton,     ControlId::stopButton,         ControlId::helpButton,
        ControlId::startMarkButton, ControlId::endMarkButton,      ControlId::cutButton,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(widgets.at(order[i - 1]), widgets.at(order[i]));
}

void QtMainWindow::connect(WindowEvents& handlers)
{
    events = &handlers;
    for (const ControlLayout& c : windowLayout()) {
        if (c.kind != ControlKind::button)
            continue;
        QObject::connect(as<QPushButton>(c.id), &QPushButton::clicked, top.get(),
                         [this, id = c.id] { events->clicked(id); });
    }
    as<PositionSlider>(ControlId::positionSlider)->onUserMove = [this](std::int32_t position) {
        events->sliderPositionChanged(position);
    };
    as<LayoutLabel>(ControlId::positionLabel)->onFeedback = [this](std::int32_t value) {
        events->positionFeedback(value);
    };
    as<LayoutLabel>(ControlId::positionLabel)->onMapped = [this] { events->sourceMapped(); };
    as<CutProgressBar>(ControlId::cutProgressBar)->onProgressed = [this](std::int32_t percent) {
        events->cutProgressed(percent);
    };
    as<CutProgressBar>(ControlId::cutProgressBar)->onEnded = [this] { events->cutEnded(); };
    as<LayoutLabel>(ControlId::positionLabel)->onUnheard = [this] { events->previewUnheard(); };
    connectMarkKeys();
    connectMarkWheels();
    menu->onChosen = [this](Setting setting, std::int32_t value) { events->settingChosen(setting, value); };
    as<LoudnessStrip>(ControlId::stretchRuler)->onMeasured = [this](std::uint64_t measure, const LoudnessPart& part) {
        events->loudnessMeasured(measure, part);
    };
    // Anywhere in the window, as Esc: a modal box or dialog takes the keys while it is open.
    for (const auto& [key, direction] : {std::pair(Qt::Key_Comma, PauseDirection::earlier),
                                         std::pair(Qt::Key_Period, PauseDirection::later)}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), top.get());
        QObject::connect(shortcut, &QShortcut::activated, top.get(),
                         [this, direction] { events->pauseStepPressed(direction); });
    }
    new SourceDropTarget(top.get(), [this](const std::string& path) { events->sourceDropped(path); });
    // The close event comes before the window is hidden and before the quit that follows.
    new EventHook(top.get(), QEvent::Close, [this] { events->closing(); });
}

// Shortcuts of the window work wherever its focus is, a path box's included, and not while a
// box or dialog is open: that is a window of its own, which has the keys.
void QtMainWindow::connectMarkKeys()
{
    const auto onKeys = [this](const QList<QKeySequence>& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(top.get());
        shortcut->setKeys(keys);
        QObject::connect(shortcut, &QShortcut::activated, top.get(), std::move(action));
    };
    onKeys({QKeySequence(Qt::Key_BracketLeft)}, [this] { events->markKeyPressed(Mark::start); });
    onKeys({QKeySequence(Qt::Key_BracketRight)}, [this] { events->markKeyPressed(Mark::end); });
    onKeys({QKeySequence(Qt::Key_Comma)}, [this] { events->currentMarkStepped(-1, MarkStep::frame); });
    onKeys({QKeySequence(Qt::Key_Period)}, [this] { events->currentMarkStepped(1, MarkStep::frame); });
    // < and > are , and . with Shift on most keyboards. X11 and Wayland (xkb) offer the key
    // made without the Shift, and the key pressed with it (taken, the two would make the
    // shortcut ambiguous); keys made up by a program come with the Shift and the key made.
    onKeys({QKeySequence(Qt::Key_Less), QKeySequence(Qt::SHIFT | Qt::Key_Less)},
           [this] { events->currentMarkStepped(-1, MarkStep::tenthOfASecond); });
    onKeys({QKeySequence(Qt::Key_Greater), QKeySequence(Qt::SHIFT | Qt::Key_Greater)},
           [this] { events->currentMarkStepped(1, MarkStep::tenthOfASecond); });
}

void QtMainWindow::connectMarkWheels()
{
    for (const Mark mark : {Mark::start, Mark::end})
        as<LayoutLabel>(labelOf(mark))->onWheel = [this, mark](std::int32_t notches, bool shift) {
            events->markWheeled(mark, notches, shift ? MarkStep::tenthOfASecond : MarkStep::frame);
        };
}

void QtMainWindow::raiseCreatedAndShow()
{
    if (events)
        events->created();
    top->installEventFilter(new OuterSizeFitter(top.get()));
    top->show();
}

template <class W> W* QtMainWindow::as(ControlId control) const
{
    return static_cast<W*>(widgets.at(control));
}

// The label is painted with whatever else changed, once the event is handled: one pass of
// painting for the caption and the slider a report moves.
void QtMainWindow::showText(ControlId label, const std::string& text)
{
    as<LayoutLabel>(label)->setText(QString::fromStdString(text));
}

void QtMainWindow::showTitle(const std::string& title)
{
    top->setWindowTitle(QString::fromStdString(title));
}

void QtMainWindow::showPlayPosition(std::int32_t position)
{
    showText(ControlId::positionLabel, texts::percent(position));
    as<PositionSlider>(ControlId::positionSlider)->showPosition(position);
    shownPosition = position;
    showTimeTips();
}

void QtMainWindow::showMark(Mark mark, const ShownMark& shown)
{
    const auto* frame = std::get_if<FrameMarkText>(&shown);
    showText(labelOf(mark), frame ? frame->text : texts::percent(std::get<std::int32_t>(shown)));
    (mark == Mark::start ? shownStart : shownEnd) = shown;
    showTimeTips();
}

void QtMainWindow::showCurrentMark(Mark mark)
{
    showAsCurrent(mark, true);
    showAsCurrent(mark == Mark::start ? Mark::end : Mark::start, false);
}

// Qt tells screen readers of every description set, changed or not.
void QtMainWindow::showAsCurrent(Mark mark, bool current)
{
    const ControlId label = labelOf(mark);
    as<LayoutLabel>(label)->showAsCurrent(current);
    const QString purpose = qtText(layoutOf(label).purpose);
    const QString description = current ? purpose + qtText(texts::currentMarkNote) : purpose;
    if (widgets.at(label)->accessibleDescription() != description)
        widgets.at(label)->setAccessibleDescription(description);
}

void QtMainWindow::showStretch(double start, double end)
{
    as<MarkerStrip>(ControlId::markerStrip)->showStretch(start, end);
}

void QtMainWindow::hideStretch()
{
    as<MarkerStrip>(ControlId::markerStrip)->clear();
}

void QtMainWindow::clearMarks()
{
    hideStretch();
    showText(ControlId::endMarkLabel, "");
    showText(ControlId::startMarkLabel, "");
    showAsCurrent(Mark::start, false);
    showAsCurrent(Mark::end, false);
    shownStart.reset();
    shownEnd.reset();
    showTimeTips();
}

void QtMainWindow::showPlaceTimes(const std::vector<std::string>& times)
{
    placeTimes.clear();
    for (const std::string& time : times)
        placeTimes.push_back(QString::fromStdString(time));
    showTimeTips();
}

QString QtMainWindow::timeOf(std::optional<std::int32_t> percent) const
{
    if (!percent || *percent < 0 || std::size_t(*percent) >= placeTimes.size())
        return {};
    return placeTimes[std::size_t(*percent)];
}

QString QtMainWindow::markTip(const std::optional<ShownMark>& shown) const
{
    if (!shown)
        return {};
    const auto* frame = std::get_if<FrameMarkText>(&*shown);
    const QString time = frame ? QString::fromStdString(frame->tip) : timeOf(std::get<std::int32_t>(*shown));
    const QString keys = qtText(texts::markLabelKeys);
    return time.isEmpty() ? keys : time + QLatin1Char('\n') + keys;
}

// The slider names the play position as its label does, 0% included, for which its thumb
// stands at 1, the start of its range; a user's move of the thumb to 1 plays from 1%.
void QtMainWindow::showTimeTips()
{
    const QString shownTip = openTip->shownText();
    widgets.at(ControlId::positionLabel)->setToolTip(timeOf(shownPosition));
    widgets.at(ControlId::positionSlider)->setToolTip(timeOf(shownPosition));
    widgets.at(ControlId::startMarkLabel)->setToolTip(markTip(shownStart));
    widgets.at(ControlId::endMarkLabel)->setToolTip(markTip(shownEnd));
    openTip->follow(shownTip);
}

void QtMainWindow::showSourcePath(const std::string& path)
{
    as<QLineEdit>(ControlId::sourcePathBox)->setText(readableText(path));
}

void QtMainWindow::showOutputPath(const std::string& path)
{
    as<QLineEdit>(ControlId::outputPathBox)->setText(readableText(path));
}

void QtMainWindow::showCutProgress(std::int32_t percent)
{
    as<CutProgressBar>(ControlId::cutProgressBar)->setValue(percent);
}

void QtMainWindow::resetCutProgress()
{
    auto* bar = as<CutProgressBar>(ControlId::cutProgressBar);
    bar->setValue(bar->minimum());
}

void QtMainWindow::tell(const Message& message)
{
    showMessageBox(message);
}

std::optional<std::string> QtMainWindow::chooseFile(FileDialogKind kind, std::span<const FileType> types,
                                                    const std::optional<std::string>& proposed)
{
    return dialog.choose(kind, types, proposed);
}

std::shared_ptr<FeedbackTarget> QtMainWindow::playPositionTarget()
{
    return as<LayoutLabel>(ControlId::positionLabel)->feedbackTarget();
}

std::shared_ptr<CutNewsTarget> QtMainWindow::cutNewsTarget()
{
    return as<CutProgressBar>(ControlId::cutProgressBar)->newsTarget();
}

// The red bar lies over the strip, so it tells the same.
void QtMainWindow::showSettings(const MenuSettings& settings)
{
    menu->showChosen(settings);
    const QString summary = qtText(settingsSummary(settings));
    widgets.at(ControlId::stretchRuler)->setToolTip(summary);
    widgets.at(ControlId::markerStrip)->setToolTip(summary);
}

std::optional<std::int32_t> QtMainWindow::keptSetting(Setting setting)
{
    return loadSetting(setting);
}

void QtMainWindow::keepSetting(Setting setting, std::int32_t value)
{
    storeSetting(setting, value);
}

QMenu* QtMainWindow::settingsMenu() const
{
    return menu;
}

void QtMainWindow::showLoudness(const SongLoudness& loudness)
{
    as<LoudnessStrip>(ControlId::stretchRuler)->showLoudness(loudness);
}

std::shared_ptr<LoudnessNewsTarget> QtMainWindow::loudnessNewsTarget()
{
    return as<LoudnessStrip>(ControlId::stretchRuler)->newsTarget();
}
