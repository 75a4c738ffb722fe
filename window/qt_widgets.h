// SPDX-License-Identifier: MIT
#pragma once

// The widget kinds of the main window whose behaviour goes beyond a stock Qt widget.

#include "window/window_layout.h"

#include <QLabel>
#include <QProgressBar>
#include <QSlider>

#include <cstdint>
#include <functional>
#include <memory>

class QtFeedbackTarget;
class QtCutNewsTarget;

// A one-line label in one of the window's looks. Receives FeedbackEvents and hands them to
// onFeedback, SourceMappedEvents to onMapped and PreviewUnheardEvents to onUnheard, so it can
// be the target of the preview player's reports and news.
class LayoutLabel : public QLabel {
public:
    LayoutLabel(LabelLook look, QWidget* parent = nullptr);
    ~LayoutLabel() override;

    std::shared_ptr<QtFeedbackTarget> feedbackTarget();
    std::function<void(std::int32_t value)> onFeedback;
    std::function<void()> onMapped;
    std::function<void()> onUnheard;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    LabelLook look;
    std::shared_ptr<QtFeedbackTarget> target; // made on first use
};

// The position slider. onUserMove runs for user actions only, with the new position: each
// step of a drag and once more on release, each page step of a channel click, each key step,
// Home and End.
class PositionSlider : public QSlider {
public:
    explicit PositionSlider(QWidget* parent = nullptr);

    // Puts the thumb at `position`, or at the end of the range nearest to it; raises nothing.
    void showPosition(std::int32_t position);
    std::function<void(std::int32_t position)> onUserMove;

private:
    void userMoved();
};

// The cut's progress bar, drawn in segmented blocks in a thin sunken border. Receives the cut's
// news (CutProgressEvents, a CutEndedEvent) and hands them to onProgressed and onEnded.
class CutProgressBar : public QProgressBar {
public:
    explicit CutProgressBar(QWidget* parent = nullptr);
    ~CutProgressBar() override;

    std::shared_ptr<QtCutNewsTarget> newsTarget();
    std::function<void(std::int32_t percent)> onProgressed;
    std::function<void()> onEnded;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::shared_ptr<QtCutNewsTarget> target; // made on first use
};

// Paints the marked stretch in red, 3 pixels per percent from the strip's left edge and over
// its whole height; nothing when the end lies at or before the start. Shown only while it
// holds a stretch.
class MarkerStrip : public QWidget {
public:
    explicit MarkerStrip(QWidget* parent = nullptr);

    void showStretch(std::int32_t start, std::int32_t end);
    void clear();
    // Where the stretch is painted, in the strip's own coordinates; empty when nothing is.
    QRect stretchArea() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::int32_t start = 0;
    std::int32_t end = 0;
};
