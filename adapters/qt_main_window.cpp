#include "adapters/qt_main_window.h"

#include "adapters/qt_feedback.h"
#include "adapters/qt_file_names.h"
#include "adapters/qt_widgets.h"
#include "app/window_events.h"
#include "app/window_layout.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <functional>

namespace {

QString qtText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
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
        auto* label = new LayoutLabel(c.look);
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
    case ControlKind::window:
    case ControlKind::fileDialog: break;
    }
    return nullptr;
}

// A control's accessible name says what it is: "选择源文件" for a "....." button. A label's
// name is instead the text it shows ("37%", or nothing; see AccessibleLabel), and with no
// accessible name set QLabel announces every new text as a change of the name; what the label
// is for ("播放位置") goes into its description.
void describeForScreenReaders(QWidget* widget, const ControlLayout& c)
{
    if (c.kind == ControlKind::label)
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

QMessageBox::Icon iconOf(MessageStyle style)
{
    switch (style) {
    case MessageStyle::error: return QMessageBox::Critical;
    case MessageStyle::information: return QMessageBox::Information;
    case MessageStyle::plain: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void showMessageBox(const std::string& text, MessageStyle style, const std::string& title)
{
    // Texts keep "\r\n" line breaks; Qt lays out lines on "\n" alone.
    QString shown = readableText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(iconOf(style), QString::fromStdString(title), shown, QMessageBox::Ok);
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
    as<PositionSlider>(ControlId::positionSlider)->onUserMove = [this] { events->sliderPositionChanged(); };
    as<LayoutLabel>(ControlId::positionLabel)->onFeedback = [this](std::int32_t value) { events->positionFeedback(value); };
    // The close event comes before the window is hidden and before the quit that follows.
    new EventHook(top.get(), QEvent::Close, [this] { events->closing(); });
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

void QtMainWindow::setCaption(ControlId control, const std::string& text)
{
    if (control == ControlId::window)
        top->setWindowTitle(QString::fromStdString(text));
    else {
        auto* label = as<LayoutLabel>(control);
        label->setText(QString::fromStdString(text));
        label->repaint();
    }
}

void QtMainWindow::setVisible(ControlId control, bool visible)
{
    widgets.at(control)->setVisible(visible);
}

std::string QtMainWindow::content(ControlId control) const
{
    return as<QLineEdit>(control)->text().toStdString();
}

void QtMainWindow::setContent(ControlId control, const std::string& text)
{
    as<QLineEdit>(control)->setText(readableText(text));
}

std::int32_t QtMainWindow::position(ControlId control) const
{
    if (control == ControlId::positionSlider)
        return as<PositionSlider>(control)->storedValue();
    return as<CutProgressBar>(control)->storedValue();
}

void QtMainWindow::setPosition(ControlId control, std::int32_t value)
{
    if (control == ControlId::positionSlider)
        as<PositionSlider>(control)->setStoredValue(value);
    else
        as<CutProgressBar>(control)->setStoredValue(value);
}

void QtMainWindow::move(ControlId control, std::optional<std::int32_t> left, std::optional<std::int32_t> top,
                        std::optional<std::int32_t> width, std::optional<std::int32_t> height)
{
    QWidget* w = widgets.at(control);
    const QRect g = w->geometry();
    const Rect moved = movedRect({g.x(), g.y(), g.width(), g.height()}, left, top, width, height);
    const QRect target(moved.left, moved.top, moved.width, moved.height);
    if (target == g)
        return;
    w->setGeometry(target);
    w->repaint();
}

std::shared_ptr<FeedbackTarget> QtMainWindow::feedbackTarget(ControlId control)
{
    return as<LayoutLabel>(control)->feedbackTarget();
}

void QtMainWindow::show(const std::string& text, MessageStyle style, const std::string& title)
{
    showMessageBox(text, style, title);
}
