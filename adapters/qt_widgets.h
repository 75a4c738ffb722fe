#pragma once

// The widget kinds of the main window whose behaviour goes beyond a stock Qt widget.

#include "app/window_layout.h"

#include <QLabel>
#include <QProgressBar>
#include <QSlider>

#include <functional>
#include <memory>

class QtFeedbackTarget;

// A one-line label in one of the window's looks. Receives FeedbackEvents and hands them to
// onFeedback, so it can be the target of the preview player's reports.
class LayoutLabel : public QLabel {
public:
    LayoutLabel(LabelLook look, QWidget* parent = nullptr);
    ~LayoutLabel() override;

    std::shared_ptr<QtFeedbackTarget> feedbackTarget();
    std::function<void(std::int32_t value)> onFeedback;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    LabelLook look;
    std::shared_ptr<QtFeedbackTarget> target; // made on first use
};

// The position slider. A written position is stored clamped to 0..32767 and the thumb shows
// it clamped to the range; a read gives the stored value. onUserMove runs for user actions
// only, after the new position has been stored: each step of a drag and once more on
// release, each page step of a channel click, each key step, Home and End.
class PositionSlider : public QSlider {
public:
    explicit PositionSlider(QWidget* parent = nullptr);

    std::int32_t storedValue() const { return stored; }
    void setStoredValue(std::int32_t value);
    std::function<void()> onUserMove;

private:
    void userMoved(std::int32_t position);
    std::int32_t stored = sliderMinimum;
};

// The cut's progress bar, drawn in segmented blocks in a thin sunken border, with the same
// stored-versus-shown position as the slider.
class CutProgressBar : public QProgressBar {
public:
    explicit CutProgressBar(QWidget* parent = nullptr);

    std::int32_t storedValue() const { return stored; }
    void setStoredValue(std::int32_t value);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::int32_t stored = progressMinimum;
};
