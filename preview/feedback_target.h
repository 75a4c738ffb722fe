#pragma once

#include <cstdint>

// Where a playback sends its position reports. Both calls are made on the player's threads
// and never wait for the GUI thread. The implementation queues each report to arrive on the
// GUI thread, in order, as the positionFeedback event of its control, and drops reports
// once that control no longer exists.
class FeedbackTarget {
public:
    virtual ~FeedbackTarget() = default;
    // Whether the control still exists; a playback computes reports only while it does.
    virtual bool exists() const = 0;
    virtual void post(std::int32_t value) = 0;
};
