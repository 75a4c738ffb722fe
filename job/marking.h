// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"
#include "job/mark.h"
#include "engine/preview_player.h"
#include "engine/song_place.h"

#include <cstdint>
#include <optional>

struct JobState;

// The marks and the audition loop. The Start-position and End-position buttons take a mark at
// the whole percentage the play position shows; the [ and ] keys take it at the frame being
// heard; the , . < > keys and the wheel move a mark frame by frame. The mark last taken or
// moved is the current one.
void onStartMarkClicked(HandlerContext& context);
void onEndMarkClicked(HandlerContext& context);
// [ and ]: what the buttons do, at the frame being heard; at the play position, as the buttons
// take it, where nothing is heard or the source's map is not yet known.
void onMarkKeyPressed(HandlerContext& context, Mark mark);
// , . < >: the current mark moves `steps` steps of `size` (see moveCurrentMarkTo).
void onCurrentMarkStepped(HandlerContext& context, std::int32_t steps, MarkStep size);
// The wheel over a mark's label: that mark, when taken, becomes the current one and moves as
// the keys move it.
void onMarkWheeled(HandlerContext& context, Mark mark, std::int32_t steps, MarkStep size);

// Moves the current mark to frame `frame` of the source, or as near to it as the mark may go:
// not before the beginning, not past the end of the song, and not past the other mark (an end
// mark not yet taken limits nothing); a mark already past the other one only moves back
// towards it. The mark then is that frame: its label shows its time, the stretch shown and the
// loop follow it, and it is heard at once: a start mark played from, an end mark from 1.5 s
// before it (from the start mark, where that is nearer), looping as the audition rule says.
// Nothing happens without a current mark, before the source's map is known, in a file without
// MPEG audio, or where the mark would not move.
void moveCurrentMarkTo(HandlerContext& context, std::uint64_t frame);
// The frame the current mark stands at; nothing without a current mark, before the source's map
// is known, or in a file without MPEG audio.
std::optional<std::uint64_t> currentMarkFrame(const JobState& state);

// Where the stretch starts: the start mark, or the beginning of the song before one is taken.
SongPlace stretchStart(const JobState& state);

// The audition rule: what a playback from `start` loops. While a stretch is armed, a playback
// that starts before its end mark plays from there, then the stretch from the start mark to
// the end mark over and over; the player wraps in its own sound, so the passes follow one
// another without a gap. Marks with no stretch between them (the end at or before the start)
// loop nothing.
std::optional<LoopedStretch> auditionLoopFrom(const JobState& state, const SongPlace& start);

// Forgets the marks when the window stops showing them (Stop, choosing a source): no marks,
// none current, the stretch disarmed, and the window showing no marks. The play position is
// kept.
void forgetMarks(HandlerContext& context);
