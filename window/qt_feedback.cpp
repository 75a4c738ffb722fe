// SPDX-License-Identifier: MIT
#include "window/qt_feedback.h"

#include <QCoreApplication>

QEvent::Type FeedbackEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type SourceMappedEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type PreviewUnheardEvent::eventType()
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
    postToReceiver(std::make_unique<FeedbackEvent>(value));
}

void QtFeedbackTarget::mapped()
{
    postToReceiver(std::make_unique<SourceMappedEvent>());
}

void QtFeedbackTarget::unheard()
{
    postToReceiver(std::make_unique<PreviewUnheardEvent>());
}

void QtFeedbackTarget::postToReceiver(std::unique_ptr<QEvent> event)
{
    // Posting under the lock keeps the receiver alive for the call: its destructor detaches
    // first, and QObject's destructor then discards the events already posted to it.
    std::lock_guard lock(mutex);
    if (receiver)
        QCoreApplication::postEvent(receiver, event.release());
}

void QtFeedbackTarget::detach()
{
    std::lock_guard lock(mutex);
    receiver = nullptr;
}
