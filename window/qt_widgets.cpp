// SPDX-License-Identifier: MIT
#include "window/qt_widgets.h"

#include "window/qt_accessible_label.h"
#include "window/qt_feedback.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double pixelsPerPercent = 3.0;

// Pixels as a whole number, truncated toward zero and held within int, so that any pair of
// marks gives a defined area.
int wholePixels(double pixels)
{
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(pixels, lowest, highest));
}

} // namespace

LayoutLabel::LayoutLabel(LabelLook look, QWidget* parent) : QLabel(parent), look(look)
{
    installAccessibleLabels();
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    if (look == LabelLook::sunkenRaisedText || look == LabelLook::loudnessStrip)
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (look == LabelLook::narrowed) {
        // The same face and height, its glyphs scaled to 75% of their width where the face has
        // no condensed cut of its own.
        QFont narrow = font();
        narrow.setStretch(QFont::Condensed);
        setFont(narrow);
    }
}

LayoutLabel::~LayoutLabel()
{
    if (target)
        target->detach();
}

std::shared_ptr<QtFeedbackTarget> LayoutLabel::feedbackTarget()
{
    if (!target)
        target = std::make_shared<QtFeedbackTarget>(this);
    return target;
}

bool LayoutLabel::event(QEvent* e)
{
    if (e->type() == FeedbackEvent::eventType()) {
        auto* report = static_cast<FeedbackEvent*>(e);
        if (onFeedback)
            onFeedback(report->value);
        return true;
    }
    if (e->type() == SourceMappedEvent::eventType()) {
        if (onMapped)
            onMapped();
        return true;
    }
    if (e->type() == PreviewUnheardEvent::eventType()) {
        if (onUnheard)
            onUnheard();
        return true;
    }
    return QLabel::event(e);
}

void LayoutLabel::showAsCurrent(bool isCurrent)
{
    current = isCurrent;
    repaint();
}

void LayoutLabel::paintEvent(QPaintEvent* e)
{
    if (look != LabelLook::sunkenRaisedText) {
        QLabel::paintEvent(e);
        return;
    }
    QFrame::paintEvent(e);
    QPainter painter(this);
    const QRect box = contentsRect();
    if (current) {
        QColor tint = palette().highlight().color();
        tint.setAlpha(72);
        painter.fillRect(box, tint);
    }
    // Raised text: white one pixel right and down, then black in its own place.
    painter.setPen(Qt::white);
    painter.drawText(box.translated(1, 1), int(alignment()), text());
    painter.setPen(Qt::black);
    painter.drawText(box, int(alignment()), text());
}

LoudnessStrip::LoudnessStrip(QWidget* parent) : LayoutLabel(LabelLook::loudnessStrip, parent) {}

LoudnessStrip::~LoudnessStrip()
{
    if (target)
        target->detach();
}

void LoudnessStrip::showLoudness(const SongLoudness& loudness)
{
    const int inside = contentsRect().height();
    heights.clear();
    for (const std::optional<float> column : loudnessColumns(loudness, std::size_t(contentsRect().width())))
        heights.push_back(column ? std::optional(std::max(1, int(std::lround(*column * inside)))) : std::nullopt);
    update();
}

std::shared_ptr<QtLoudnessNewsTarget> LoudnessStrip::newsTarget()
{
    if (!target)
        target = std::make_shared<QtLoudnessNewsTarget>(this);
    return target;
}

bool LoudnessStrip::event(QEvent* e)
{
    if (e->type() == LoudnessMeasuredEvent::eventType()) {
        auto* measured = static_cast<LoudnessMeasuredEvent*>(e);
        if (onMeasured)
            onMeasured(measured->measure, measured->part);
        return true;
    }
    return LayoutLabel::event(e);
}

void LoudnessStrip::paintEvent(QPaintEvent* e)
{
    LayoutLabel::paintEvent(e);
    QPainter painter(this);
    const QRect inside = contentsRect();
    for (std::size_t c = 0; c < heights.size(); ++c) {
        if (!heights[c])
            continue;
        const int height = *heights[c];
        painter.fillRect(inside.left() + int(c), inside.top() + (inside.height() - height) / 2, 1, height,
                         palette().mid());
    }
}

// A high-resolution wheel or touchpad turns by fractions of a notch, which add up. Some
// platforms turn a wheel held with Shift sideways.
void LayoutLabel::wheelEvent(QWheelEvent* e)
{
    if (!onWheel) {
        QLabel::wheelEvent(e);
        return;
    }
    const QPoint delta = e->angleDelta();
    wheelTurned += delta.y() != 0 ? delta.y() : delta.x();
    const int notches = wheelTurned / QWheelEvent::DefaultDeltasPerStep;
    wheelTurned -= notches * QWheelEvent::DefaultDeltasPerStep;
    e->accept();
    if (notches != 0)
        onWheel(notches, e->modifiers().testFlag(Qt::ShiftModifier));
}

PositionSlider::PositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(sliderMinimum, sliderMaximum);
    setPageStep(sliderPageStep);
    setSingleStep(sliderLineStep);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setValue(sliderMinimum);
    // actionTriggered comes for every user action (also Home at 1 or End at 100) and never
    // for setValue; sliderPosition() already holds the action's new position.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction)
            userMoved();
    });
    connect(this, &QAbstractSlider::sliderReleased, this, &PositionSlider::userMoved);
}

void PositionSlider::showPosition(std::int32_t position)
{
    const QSignalBlocker quiet(this);
    const QRect before = thumbArea();
    showingPosition = true;
    setValue(std::clamp<std::int32_t>(position, minimum(), maximum()));
    showingPosition = false;
    update(before.united(thumbArea()));
}

// A position shown by the program paints the thumb's places alone (see showPosition()); the
// channel and its hundred ticks stay as drawn. Every other change paints the whole slider.
void PositionSlider::sliderChange(SliderChange change)
{
    if (!(showingPosition && change == SliderValueChange))
        QSlider::sliderChange(change);
}

QRect PositionSlider::thumbArea() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    constexpr int frame = 2;
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)
        .adjusted(-frame, -frame, frame, frame);
}

void PositionSlider::userMoved()
{
    if (onUserMove)
        onUserMove(sliderPosition());
}

CutProgressBar::CutProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(progressMinimum, progressMaximum);
    setValue(progressMinimum);
    setTextVisible(false);
}

void CutProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);

    // Whole blocks, as many as the value covers, each a little narrower than tall.
    const QRect inside = rect().adjusted(2, 2, -2, -2);
    const int block = std::max(2, inside.height() * 2 / 3);
    const int gap = 2;
    const int filled = inside.width() * (value() - minimum()) / std::max(1, maximum() - minimum());
    for (int x = 0; x < filled; x += block + gap)
        painter.fillRect(QRect(inside.left() + x, inside.top(), std::min(block, inside.width() - x), inside.height()),
                         palette().highlight());
}

CutProgressBar::~CutProgressBar()
{
    if (target)
        target->detach();
}

std::shared_ptr<QtCutNewsTarget> CutProgressBar::newsTarget()
{
    if (!target)
        target = std::make_shared<QtCutNewsTarget>(this);
    return target;
}

bool CutProgressBar::event(QEvent* e)
{
    if (e->type() == CutProgressEvent::eventType()) {
        if (onProgressed)
            onProgressed(static_cast<CutProgressEvent*>(e)->percent);
        return true;
    }
    if (e->type() == CutEndedEvent::eventType()) {
        if (onEnded)
            onEnded();
        return true;
    }
    return QProgressBar::event(e);
}

MarkerStrip::MarkerStrip(QWidget* parent) : QWidget(parent) {}

void MarkerStrip::showStretch(double startMark, double endMark)
{
    start = startMark;
    end = endMark;
    show();
    repaint();
}

void MarkerStrip::clear()
{
    start = 0;
    end = 0;
    hide();
}

QRect MarkerStrip::stretchArea() const
{
    if (end <= start)
        return {};
    // A stretch within one pixel still shows as that pixel.
    const int left = wholePixels(std::floor(start * pixelsPerPercent));
    const double right = std::floor(end * pixelsPerPercent);
    return {left, 0, wholePixels(std::max(1.0, right - left)), height()};
}

void MarkerStrip::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(stretchArea(), QColor(255, 0, 0));
}
