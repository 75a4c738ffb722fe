// SPDX-License-Identifier: MIT
#pragma once

#include "engine/feedback_target.h"

#include <QEvent>
#include <QObject>

#include <mutex>

// A position report on its way to the GUI thread. The event owns its payload, so a report
// whose receiver is destroyed first is simply deleted with the receiver's pending events.
class FeedbackEvent : public QEvent {
public:
    explicit FeedbackEvent(std::int32_t value) : QEvent(eventType()), value(value) {}
    static QEvent::Type eventType();

    const std::int32_t value;
};

// Posts a playback's reports to one receiver object as FeedbackEvents. Called on the player's
// threads; never waits for the GUI thread. The receiver detaches the target when it is
// destroyed, after which reports are dropped.
class QtFeedbackTarget : public FeedbackTarget {
public:
    explicit QtFeedbackTarget(QObject* receiver) : receiver(receiver) {}

    bool exists() const override;
    void post(std::int32_t value) override;
    // Called on the GUI thread by the receiver's destructor.
    void detach();

private:
    mutable std::mutex mutex;
    QObject* receiver; // guarded by mutex; null once detached
};
