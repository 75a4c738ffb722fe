// SPDX-License-Identifier: MIT
#pragma once

// The widget kinds of the main window whose behaviour goes beyond a stock Qt widget.

#include "window/window_layout.h"
#include "engine/song_loudness.h"

#include <QLabel>
#include <QProgressBar>
#include <QSlider>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QtFeedbackTarget;
class QtCutNewsTarget;
class QtLoudnessNewsTarget;

// A one-line label in one of the window's looks. Receives FeedbackEvents and hands them to
// onFeedback, SourceMappedEvents to onMapped and PreviewUnheardEvents to onUnheard, so it can
// be the target of the preview player's reports and news. Hands each whole notch the mouse
// wheel turns over it to onWheel, when set.
class LayoutLabel : public QLabel {
public:
    LayoutLabel(LabelLook look, QWidget* parent = nullptr);
    ~LayoutLabel() override;

    std::shared_ptr<QtFeedbackTarget> feedbackTarget();
    std::function<void(std::int32_t value)> onFeedback;
    std::function<void()> onMapped;
    std::function<void()> onUnheard;
    // The notches turned (up positive, down negative), and whether Shift was held.
    std::function<void(std::int32_t notches, bool shift)> onWheel;

    // Whether a label of the sunken look with raised text is tinted in the style's highlight
    // colour, which marks it out among its kind (the current mark).
    void showAsCurrent(bool current);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    LabelLook look;
    std::shared_ptr<QtFeedbackTarget> target; // made on first use
    bool current = false;
    int wheelTurned = 0; // the wheel's turn not yet handed on, less than a notch
};

// The sunken strip under the slider, on which the marked stretch lies: it draws the song's
// loudness across its inside, a column a pixel wide for each span of frames, centred on its
// middle line, in the style's quiet mid-tone: a measured span as tall as it is loud
// (loudnessColumns), at least a pixel, one not yet measured not at all. Receives the loudness
// measure's parts (LoudnessMeasuredEvents) and hands them to onMeasured.
class LoudnessStrip : public LayoutLabel {
public:
    explicit LoudnessStrip(QWidget* parent = nullptr);
    ~LoudnessStrip() override;

    void showLoudness(const SongLoudness& loudness);
    // The height drawn for each column of the inside, left to right; nullopt where nothing is.
    const std::vector<std::optional<int>>& columnHeights() const { return heights; }
    std::shared_ptr<QtLoudnessNewsTarget> newsTarget();
    std::function<void(std::uint64_t measure, const LoudnessPart& part)> onMeasured;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<std::optional<int>> heights;
    std::shared_ptr<QtLoudnessNewsTarget> target; // made on first use
};

// The position slider. onUserMove runs for user actions only, with the new position: each
// step of a drag and once more on release, each page step of a channel click, each key step,
// Home and End.
class PositionSlider : public QSlider {
public:
    explicit PositionSlider(QWidget* parent = nullptr);

    // Puts the thumb at `position`, or at the end of the range nearest to it; raises nothing.
    // Only the thumb's old and new places are painted again.
    void showPosition(std::int32_t position);
    std::function<void(std::int32_t position)> onUserMove;

protected:
    void sliderChange(SliderChange change) override;

private:
    void userMoved();
    // Where the thumb is drawn, with the room its frame and focus take around it.
    QRect thumbArea() const;

    bool showingPosition = false; // within showPosition()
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
// its whole height: from the pixel the start mark lies in up to the one the end mark lies in,
// at least one pixel; nothing when the end lies at or before the start. Shown only while it
// holds a stretch.
class MarkerStrip : public QWidget {
public:
    explicit MarkerStrip(QWidget* parent = nullptr);

    // The marks as shares of the song in percent; whole percentages fall on pixel edges.
    void showStretch(double start, double end);
    void clear();
    // Where the stretch is painted, in the strip's own coordinates; empty when nothing is.
    QRect stretchArea() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double start = 0;
    double end = 0;
};
