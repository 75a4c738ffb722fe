// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class FeedbackTarget;

// Plays the source from a whole percentage and reports the play position as whole
// percentages: 0..99 while playing, then 100 once when the sound has been played out (or at
// once when the file holds no playable audio). Prepares a source, so that its position map is
// kept before it plays. At most one playback or preparation exists at a time.
// All calls are made on the GUI thread.
class PreviewPlayer {
public:
    virtual ~PreviewPlayer() = default;
    // Ends the current playback as stop() does, then, unless path is empty, starts a new one
    // from start (clamped to 0..100) reporting to target, and returns without waiting for
    // sound. A file that cannot be opened (missing, no access) plays nothing and reports
    // nothing; anything but a regular file (a folder, a named pipe, a device) reports 100 at
    // once, as a file without sound does. A playback that no sound device would play tells
    // target so once, after its first sound, and goes on unheard at the pace of the sound.
    virtual void play(const std::string& path, std::int32_t start, std::shared_ptr<FeedbackTarget> target) = 0;
    // Ends the current playback as stop() does, then, unless path is empty, starts mapping the
    // source without sound or report, and returns without waiting for the map: once the map is
    // kept, target is told (mapped()), a file without MPEG audio included. A file that cannot
    // be opened, and anything but a regular file, is not mapped and tells nothing. play() and
    // stop() end a preparation as they end a playback, a map still being built abandoned.
    virtual void prepare(const std::string& path, std::shared_ptr<FeedbackTarget> target) = 0;
    // Pauses a playing playback for good (nothing resumes it); otherwise does nothing.
    virtual void pause() = 0;
    // Ends the current playback or preparation: sound cut off, threads finished and file closed
    // before it returns, except a thread the system still holds in the file's open (a stalled
    // network mount), which is not waited for: it closes the file and ends as soon as the open
    // returns, with no report, news or sound. Never causes a report or news. Nothing happens
    // when there is neither.
    virtual void stop() = 0;
};
