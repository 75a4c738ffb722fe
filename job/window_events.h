// SPDX-License-Identifier: MIT
#pragma once

#include "job/control_id.h"
#include "job/mark.h"
#include "job/menu_settings.h"
#include "engine/pause_finder.h"
#include "engine/song_loudness.h"

#include <cstdint>
#include <string>

// The events of the window and its controls that reach the program's handlers, one at a time
// (or nested in a modal box's wait).
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // GUI thread, once: every control exists and the window is not yet shown.
    virtual void created() = 0;
    // GUI thread: the user clicked a button (mouse, Space).
    virtual void clicked(ControlId button) = 0;
    // GUI thread: the user pressed [ (the start mark) or ] (the end mark) anywhere in the window
    // while no box or dialog was open, asking for the mark at the place being heard.
    virtual void markKeyPressed(Mark mark) = 0;
    // GUI thread: the user pressed , or . (one frame), < or > (a tenth of a second) the same
    // way, asking to move the current mark by `steps` of `size`: later when positive, earlier
    // when negative.
    virtual void currentMarkStepped(std::int32_t steps, MarkStep size) = 0;
    // GUI thread: the user turned the mouse wheel over a mark's label, by `steps` notches of
    // `size` (a tenth of a second with Shift held): later when turned up, earlier when down.
    virtual void markWheeled(Mark mark, std::int32_t steps, MarkStep size) = 0;
    // GUI thread: a user action moved the position slider to `position`, within its range.
    virtual void sliderPositionChanged(std::int32_t position) = 0;
    // GUI thread: the user dropped one MP3 file onto the window (a regular file whose name
    // ends in ".mp3"); `path` is its full path as the file system's bytes.
    virtual void sourceDropped(const std::string& path) = 0;
    // GUI thread: a position report of the preview player, in the order the player posted it.
    virtual void positionFeedback(std::int32_t value) = 0;
    // GUI thread: the preview player has kept the map of a source it was asked to prepare,
    // maybe one that is no longer the source.
    virtual void sourceMapped() = 0;
    // GUI thread: the news of the cut's thread, in the order it posted them: how much of the
    // output is written, a whole percentage of its bytes; then, last, that the cut has ended.
    virtual void cutProgressed(std::int32_t percent) = 0;
    virtual void cutEnded() = 0;
    // GUI thread: a playback found no sound device that would open; it goes on unheard, paced
    // by the clock.
    virtual void previewUnheard() = 0;
    // GUI thread: the user chose `value` for `setting` in the right-click menu (of the strip
    // under the slider, a mark's label or the End-position button, or the menu the keyboard
    // opens).
    virtual void settingChosen(Setting setting, std::int32_t value) = 0;
    // GUI thread: a part of the source's loudness, measured by the measure numbered `measure`,
    // in the order the measure posted its parts.
    virtual void loudnessMeasured(std::uint64_t measure, const LoudnessPart& part) = 0;
    // GUI thread: the user pressed Ctrl+, (earlier) or Ctrl+. (later), which move the current
    // mark to the nearest pause that way.
    virtual void pauseStepPressed(PauseDirection direction) = 0;
    // GUI thread: the window is being closed (close button, Esc), before it disappears. Events
    // queued before the close, position reports above all, may still arrive after it.
    virtual void closing() = 0;
};
