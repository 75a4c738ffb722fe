// SPDX-License-Identifier: MIT
#include "job/playback_controls.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/marking.h"
#include "job/song_times.h"
#include "job/texts.h"
#include "engine/preview_player.h"

#include <utility>

// Every playback loops the armed stretch as the audition rule says.
void playSourceFrom(HandlerContext& context, const SongPlace& start)
{
    context.player.play(context.state.sourcePath, start, context.view.playPositionTarget(),
                        auditionLoopFrom(context.state, start));
}

// Play always starts at the start mark: never where a pause left off, never at the slider.
void onPlayClicked(HandlerContext& context)
{
    if (context.state.sourcePath.empty())
        return;
    playSourceFrom(context, stretchStart(context.state));
}

// A pause is final for that playback; only a new play goes on.
void onPauseClicked(HandlerContext& context)
{
    context.player.pause();
}

// The play position shown keeps the last report.
void onStopClicked(HandlerContext& context)
{
    context.player.stop();
    forgetMarks(context);
}

// Every user step of the slider restarts the preview at the new position. With no source
// chosen the player only ends the current playback, so there is no check here.
void onSliderPositionChanged(HandlerContext& context, std::int32_t position)
{
    context.view.showPlayPosition(position);
    playSourceFrom(context, Percent{position});
}

// Reports of a playback already ended or replaced are handled like any other. Showing the
// position raises no slider event, and the player loops by itself, so a report never starts a
// playback.
void onPositionFeedback(HandlerContext& context, std::int32_t value)
{
    context.state.playPosition = value;
    learnSongTimes(context);
    context.view.showPlayPosition(value);
}

// Marked as told before the box opens: the news of the next playback may arrive while it is open.
void onPreviewUnheard(HandlerContext& context)
{
    if (std::exchange(context.state.toldPreviewUnheard, true))
        return;
    context.view.tell({texts::noSoundDevice, MessageKind::information, texts::productCaption});
}
