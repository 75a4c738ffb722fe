// SPDX-License-Identifier: MIT
#include "window/qt_feedback.h"

#include <QCoreApplication>

QEvent::Type FeedbackEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool QtFeedbackTarget::exists() const
{
    std::lock_guard lock(mutex);
    return receiver != nullptr;
}

void QtFeedbackTarget::post(std::int32_t value)
{
    // Posting under the lock keeps the receiver alive for the call: its destructor detaches
    // first, and QObject's destructor then discards the events already posted to it.
    std::lock_guard lock(mutex);
    if (receiver)
        QCoreApplication::postEvent(receiver, new FeedbackEvent(value));
}

void QtFeedbackTarget::detach()
{
    std::lock_guard lock(mutex);
    receiver = nullptr;
}
