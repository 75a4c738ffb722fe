// SPDX-License-Identifier: MIT
#pragma once

#include "engine/feedback_target.h"

#include <QEvent>
#include <QObject>

#include <memory>
#include <mutex>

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

// Posts a playback's reports to one receiver object as FeedbackEvents and its news as a
// PreviewUnheardEvent, and a preparation's news as a SourceMappedEvent. Called on the player's threads; never waits for the GUI thread. The
// receiver detaches the target when it is destroyed, after which reports and news are dropped.
class QtFeedbackTarget : public FeedbackTarget {
public:
    explicit QtFeedbackTarget(QObject* receiver) : receiver(receiver) {}

    bool exists() const override;
    void post(std::int32_t value) override;
    void mapped() override;
    void unheard() override;
    // Called on the GUI thread by the receiver's destructor.
    void detach();

private:
    void postToReceiver(std::unique_ptr<QEvent> event);

    mutable std::mutex mutex;
    QObject* receiver; // guarded by mutex; null once detached
};
