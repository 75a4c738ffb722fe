// SPDX-License-Identifier: MIT
#pragma once

#include "engine/song_place.h"
#include "engine/stretch_gain.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class FeedbackTarget;

// A stretch that a playback plays over and over, between two places: from the frame `start`
// names up to, not including, the frame `end` names; and how it is played for practice. With
// the members after the places at their defaults, passes follow each other without a gap and
// without end, each the song's own sound.
struct LoopedStretch {
    LoopedStretch(SongPlace start, SongPlace end) : start(start), end(end) {}

    SongPlace start;
    SongPlace end;
    // The fades and the volume that the cut gives the stretch, which each pass plays too.
    StretchGain gain;
    // The silence after each pass, in milliseconds; or, with pauseAsLongAsStretch, as long as
    // the stretch lasts at the playback's speed.
    std::int32_t pauseMilliseconds = 0;
    bool pauseAsLongAsStretch = false;
    // The passes after which the playback stops at the end place; 0 for passes without end.
    std::int32_t passes = 0;
};

// Plays the source from a place (the frame it names; a place past the end names the end) and
// reports the play position as whole percentages: 0..99 while playing, each as the first sample
// of its first frame is heard, then 100 once when the sound has been played out (or at once
// when the file holds no playable audio). Tells the frame being heard. Prepares a source, so
// that its position map is kept before it plays. At most one playback or preparation exists at
// a time.
// All calls are made on the GUI thread.
class PreviewPlayer {
public:
    virtual ~PreviewPlayer() = default;
    // Ends the current playback as stop() does, then, unless path is empty, starts a new one
    // from start reporting to target, and returns without waiting for sound. A file that
    // cannot be opened (missing, no access) plays nothing and reports nothing; anything but a
    // regular file (a folder, a named pipe, a device) reports 100 at once, as a file without
    // sound does. A playback that no sound device would play tells target so once, after its
    // first sound, and goes on unheard at the pace of the sound.
    // With a loop whose start frame lies before its end frame, and a start before the loop's
    // end, the playback goes on from the loop's start frame where it reaches the loop's end
    // frame, pass after pass, in one stream of sound: nothing queued is dropped, and each
    // pass decodes as a playback from the loop's start does. Each pass reports its first
    // frame as that pass is heard and then rising values, never 100. Each pass reaching the
    // loop's end is followed by the loop's pause, if any, during which the loop's end is
    // reported and heard (heardFrame()), silence written as sound. A pass that starts at the
    // loop's start or within the stretch plays the frames of the stretch rewritten for its gain
    // (GainPlan), warm-up frames included, as the cut writes them; one that starts before it
    // plays the frames before the stretch as they are. After the loop's number of passes, the
    // first counted, the playback reports the loop's end as that pass's end is heard and stops
    // there as pause() stops it, the loop's end then heard, with no 100.
    // Otherwise the loop is ignored. The default is the same in every implementation.
    virtual void play(const std::string& path, const SongPlace& start, std::shared_ptr<FeedbackTarget> target,
                      std::optional<LoopedStretch> loop = std::nullopt) = 0;
    // The current playback no longer loops: from where it is, it plays on to the end of the
    // song. Nothing happens without a playback or a loop.
    virtual void endLoop() = 0;
    // The speed of the playbacks started from now on, in (0, 1]: below 1 their sound lasts
    // 1 / speed times as long at the same pitch, while reports, heardFrame() and loops stay in
    // the song's own places, each reported as it is heard. 1, the default, plays the decoder's
    // own samples.
    virtual void setSpeed(double speed) = 0;
    // Ends the current playback as stop() does, then, unless path is empty, starts mapping the
    // source without sound or report, and returns without waiting for the map: once the map is
    // kept, target is told (mapped()), a file without MPEG audio included. A file that cannot
    // be opened, and anything but a regular file, is not mapped and tells nothing. play() and
    // stop() end a preparation as they end a playback, a map still being built abandoned.
    virtual void prepare(const std::string& path, std::shared_ptr<FeedbackTarget> target) = 0;
    // Pauses a playing playback for good (nothing resumes it): its sound stops as soon as the
    // device lets it, and so do its reports; otherwise does nothing.
    virtual void pause() = 0;
    // Ends the current playback or preparation: sound cut off, threads finished and file closed
    // before it returns, except a thread the system still holds in the file's open (a stalled
    // network mount), which is not waited for: it closes the file and ends as soon as the open
    // returns, with no report, news or sound. Never causes a report or news. Nothing happens
    // when there is neither.
    virtual void stop() = 0;
    // Ends the current playback or preparation as stop() does, but without waiting for its
    // thread, which may be held in a call to the system (a read of a stalled network mount):
    // its sound is cut off at once, and it begins no read of the file and makes no report or
    // news after this. The next stop(), play() or prepare(), or the player's end, waits for it.
    // For a window that goes at once and waits once it is gone.
    virtual void stopWithoutWaiting() = 0;
    // GUI thread, never waiting for the playback: the frame of the source whose sound is being
    // heard now; while paused, the frame heard when the sound stopped; once the playback has
    // played to its end, the song's frame count. nullopt without a playback, and before its
    // first sound is heard.
    virtual std::optional<std::uint64_t> heardFrame() const = 0;
};
