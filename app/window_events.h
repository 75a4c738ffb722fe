#pragma once

#include "app/control_id.h"

#include <cstdint>

// The events of the window and its controls that reach the program's handlers, raised on
// the GUI thread one at a time (or nested in a modal box's wait).
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // Once, after every control exists and before the window is first shown.
    virtual void created() = 0;
    virtual void clicked(ControlId button) = 0;
    // A user action moved the position slider to `position`, within the slider's range.
    virtual void sliderPositionChanged(std::int32_t position) = 0;
    // A position report of the preview player, delivered on the play-position label.
    virtual void positionFeedback(std::int32_t value) = 0;
    // The window is being closed (close button, Esc), before it disappears. Events queued
    // before the close, position reports above all, may still arrive after it.
    virtual void closing() = 0;
};
