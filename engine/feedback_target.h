// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Where a playback sends its position reports and the news that it is heard by nobody, and a
// preparation the news that the source's map is kept: to arrive on the GUI thread, in order,
// as the positionFeedback, previewUnheard and sourceMapped events of one control, and to be
// dropped once that control no longer exists.
class FeedbackTarget {
public:
    virtual ~FeedbackTarget() = default;
    // A playback's thread, never waiting for the GUI thread: whether the control still exists;
    // a playback computes reports only while it does.
    virtual bool exists() const = 0;
    // A playback's thread, never waiting for the GUI thread: queues one report.
    virtual void post(std::int32_t value) = 0;
    // A preparation's thread, never waiting for the GUI thread: queues the news that the
    // position map of the source prepared is kept.
    virtual void mapped() = 0;
    // A playback's thread, never waiting for the GUI thread: queues the news that no sound
    // device would open, so the playback goes on unheard, paced by the clock.
    virtual void unheard() = 0;
};
