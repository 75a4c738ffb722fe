// SPDX-License-Identifier: MIT
#include "window/qt_feedback.h"

#include <QCoreApplication>

namespace {

QEvent::Type newEventType()
{
    // Each call registers a new type number, so each event class must call it once and keep the
    // result.
    return static_cast<QEvent::Type>(QEvent::registerEventType());
}

} // namespace

QEvent::Type FeedbackEvent::eventType()
{
    // The static is initialised once, even with threads racing, so every event of this class and
    // the receiver's checks share one number.
    static const auto type = newEventType();
    return type;
}

QEvent::Type SourceMappedEvent::eventType()
{
    static const auto type = newEventType();
    return type;
}

QEvent::Type PreviewUnheardEvent::eventType()
{
    static const auto type = newEventType();
    return type;
}

QEvent::Type CutProgressEvent::eventType()
{
    static const auto type = newEventType();
    return type;
}

QEvent::Type CutEndedEvent::eventType()
{
    static const auto type = newEventType();
    return type;
}

QEvent::Type LoudnessMeasuredEvent::eventType()
{
    static const auto type = newEventType();
    return type;
}

bool QtEventPoster::attached() const
{
    std::lock_guard lock(mutex);
    // Under the lock, so the answer does not race with detach on the GUI thread.
    return receiver != nullptr;
}

void QtEventPoster::post(std::unique_ptr<QEvent> event)
{
    // Posting under the lock keeps the receiver alive for the call: its destructor detaches
    // first, and QObject's destructor then discards the events already posted to it.
    std::lock_guard lock(mutex);
    // Once detached, nothing is posted: the unique_ptr still owns the event and deletes it on
    // return.
    if (receiver)
        QCoreApplication::postEvent(receiver, event.release());
}

void QtEventPoster::detach()
{
    std::lock_guard lock(mutex);
    // Taking the same lock waits for any post in progress, so no event reaches the receiver after
    // this returns.
    receiver = nullptr;
}

bool QtFeedbackTarget::exists() const
{
    return poster.attached();
}

void QtFeedbackTarget::post(std::int32_t value)
{
    poster.post(std::make_unique<FeedbackEvent>(value));
}

void QtFeedbackTarget::mapped()
{
    poster.post(std::make_unique<SourceMappedEvent>());
}

void QtFeedbackTarget::unheard()
{
    poster.post(std::make_unique<PreviewUnheardEvent>());
}

void QtLoudnessNewsTarget::measured(std::uint64_t measure, LoudnessPart part)
{
    // The part is moved into the event, which alone owns it from here on.
    poster.post(std::make_unique<LoudnessMeasuredEvent>(measure, std::move(part)));
}

void QtCutNewsTarget::progressed(std::int32_t percent)
{
    poster.post(std::make_unique<CutProgressEvent>(percent));
}

void QtCutNewsTarget::ended()
{
    // Like every post, this is dropped once the receiver has detached.
    poster.post(std::make_unique<CutEndedEvent>());
}
