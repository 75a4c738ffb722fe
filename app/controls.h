#pragma once

#include "app/control_id.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FeedbackTarget;

// The window's controls as the handlers see them: a few properties and one operation.
// Called on the GUI thread only. Writing a property takes effect at once and never raises
// an event of the control.
class Controls {
public:
    virtual ~Controls() = default;

    // Caption of the window or of a label (buttons and group boxes keep their layout text).
    virtual void setCaption(ControlId control, const std::string& text) = 0;
    // Shows or hides a label at its current place and size.
    virtual void setVisible(ControlId control, bool visible) = 0;
    // Text of an edit box. The boxes are read-only: only the program writes them. A path that
    // is not UTF-8 is shown readably, and content() then gives what the box shows.
    virtual std::string content(ControlId control) const = 0;
    virtual void setContent(ControlId control, const std::string& text) = 0;
    // Slider and progress bar: the value is stored clamped to 0..32767 and shown clamped
    // to the control's range; a read gives the stored value, not the shown one.
    virtual std::int32_t position(ControlId control) const = 0;
    virtual void setPosition(ControlId control, std::int32_t value) = 0;
    // Moves and resizes a control within its parent as movedRect() describes; repaints at
    // once; never shows or hides it. An omitted argument keeps that edge or size.
    virtual void move(ControlId control, std::optional<std::int32_t> left, std::optional<std::int32_t> top,
                      std::optional<std::int32_t> width, std::optional<std::int32_t> height) = 0;
    // Where the preview player delivers its position reports so that they arrive as the
    // positionFeedback event of the control.
    virtual std::shared_ptr<FeedbackTarget> feedbackTarget(ControlId control) = 0;
};

enum class MessageStyle { plain = 0, error = 16, information = 64 };

// Modal message boxes with one OK button and no owner window. show() returns when the user
// has closed the box; events queued meanwhile (position reports) are handled nested in it.
// A path in the text that is not UTF-8 is shown readably.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void show(const std::string& text, MessageStyle style, const std::string& title) = 0;
};

// The one file dialog shared by both browse buttons. It keeps its settings between uses.
class FileDialog {
public:
    enum Type { open = 0, save = 1 };
    virtual ~FileDialog() = default;
    virtual void setType(Type type) = 0;
    // File types as "description|pattern|description|pattern..." (see fileTypesOf()).
    virtual void setFilter(const std::string& filter) = 0;
    // The full path confirmed in the last successful use, as the file system's bytes, whatever
    // their encoding; empty before that.
    virtual std::string fileName() const = 0;
    // Runs the dialog modally, opening on fileName(). True when the user confirmed a file,
    // whose full path fileName() then holds; false on cancel or failure, fileName() unchanged.
    virtual bool run() = 0;
};
