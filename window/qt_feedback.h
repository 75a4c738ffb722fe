// SPDX-License-Identifier: MIT
#pragma once

#include "engine/feedback_target.h"
#include "job/job_view.h"

#include <QEvent>
#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

// A position report on its way to the GUI thread. The event owns its payload, so a report
// whose receiver is destroyed first is simply deleted with the receiver's pending events.
class FeedbackEvent : public QEvent {
public:
    explicit FeedbackEvent(std::int32_t value) : QEvent(eventType()), value(value) {}
    static QEvent::Type eventType();

    const std::int32_t value;
};

// The news that the map of a source being prepared is kept, on its way to the GUI thread.
class SourceMappedEvent : public QEvent {
public:
    SourceMappedEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

// The news that no sound device plays a playback, on its way to the GUI thread.
class PreviewUnheardEvent : public QEvent {
public:
    PreviewUnheardEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

// How much of the cut's output is written, a whole percentage, on its way to the GUI thread.
class CutProgressEvent : public QEvent {
public:
    explicit CutProgressEvent(std::int32_t percent) : QEvent(eventType()), percent(percent) {}
    static QEvent::Type eventType();

    const std::int32_t percent;
};

// The news that the cut has ended, on its way to the GUI thread.
class CutEndedEvent : public QEvent {
public:
    CutEndedEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

// A part of the source's loudness, and the number of the measure that measured it, on its way
// to the GUI thread.
class LoudnessMeasuredEvent : public QEvent {
public:
    LoudnessMeasuredEvent(std::uint64_t measure, LoudnessPart part)
        : QEvent(eventType()), measure(measure), part(std::move(part))
    {
    }
    static QEvent::Type eventType();

    const std::uint64_t measure;
    const LoudnessPart part;
};

// Posts events to one receiver object from any thread, never waiting for the GUI thread. The
// receiver detaches it when it is destroyed, after which events are dropped.
class QtEventPoster {
public:
    explicit QtEventPoster(QObject* receiver) : receiver(receiver) {}

    bool attached() const;
    void post(std::unique_ptr<QEvent> event);
    // Called on the GUI thread by the receiver's destructor.
    void detach();

private:
    mutable std::mutex mutex;
    QObject* receiver; // guarded by mutex; null once detached
};

// Posts a playback's reports to one receiver object as FeedbackEvents and its news as a
// PreviewUnheardEvent, and a preparation's news as a SourceMappedEvent. Called on the player's
// threads; never waits for the GUI thread. The receiver detaches the target when it is
// destroyed, after which reports and news are dropped.
class QtFeedbackTarget : public FeedbackTarget {
public:
    explicit QtFeedbackTarget(QObject* receiver) : poster(receiver) {}

    bool exists() const override;
    void post(std::int32_t value) override;
    void mapped() override;
    void unheard() override;
    // Called on the GUI thread by the receiver's destructor.
    void detach() { poster.detach(); }

private:
    QtEventPoster poster;
};

// Posts the loudness measure's parts to one receiver object as LoudnessMeasuredEvents. Called
// on the loudness thread; never waits for the GUI thread. The receiver detaches the target
// when it is destroyed, after which parts are dropped.
class QtLoudnessNewsTarget : public LoudnessNewsTarget {
public:
    explicit QtLoudnessNewsTarget(QObject* receiver) : poster(receiver) {}

    void measured(std::uint64_t measure, LoudnessPart part) override;
    // Called on the GUI thread by the receiver's destructor.
    void detach() { poster.detach(); }

private:
    QtEventPoster poster;
};

// Posts the cut's news to one receiver object as CutProgressEvents and a CutEndedEvent. Called
// on the cut's thread; never waits for the GUI thread. The receiver detaches the target when it
// is destroyed, after which news are dropped.
class QtCutNewsTarget : public CutNewsTarget {
public:
    explicit QtCutNewsTarget(QObject* receiver) : poster(receiver) {}

    void progressed(std::int32_t percent) override;
    void ended() override;
    // Called on the GUI thread by the receiver's destructor.
    void detach() { poster.detach(); }

private:
    QtEventPoster poster;
};
