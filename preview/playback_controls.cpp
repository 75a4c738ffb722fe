#include "preview/playback_controls.h"

#include "app/controls.h"
#include "app/job_state.h"
#include "app/texts.h"
#include "preview/marking.h"
#include "preview/preview_player.h"

void playSourceFrom(HandlerContext& context, std::int32_t start)
{
    context.player.play(context.state.sourcePath, start,
                        context.controls.feedbackTarget(ControlId::positionLabel));
}

// Play always starts at the start mark: never where a pause left off, never at the slider.
void onPlayClicked(HandlerContext& context)
{
    if (context.state.sourcePath.empty())
        return;
    playSourceFrom(context, context.state.startMark);
}

// A pause is final for that playback; only a new play goes on.
void onPauseClicked(HandlerContext& context)
{
    context.player.pause();
}

// The play-position label and the slider keep the last reported position.
void onStopClicked(HandlerContext& context)
{
    context.player.stop();
    clearMarks(context);
}

// Every user step of the slider restarts the preview at the new position. With no source
// chosen the player only ends the current playback, so there is no check here.
void onSliderPositionChanged(HandlerContext& context)
{
    const std::int32_t position = context.controls.position(ControlId::positionSlider);
    context.controls.setCaption(ControlId::positionLabel, texts::percent(position));
    playSourceFrom(context, position);
}

// Reports of a playback already ended or replaced are handled like any other. Writing the
// slider's position raises no slider event, so this cannot restart the playback itself.
void onPositionFeedback(HandlerContext& context, std::int32_t value)
{
    context.state.playPosition = value;
    context.controls.setCaption(ControlId::positionLabel, texts::percent(value));
    context.controls.setPosition(ControlId::positionSlider, value);
    applyAuditionRule(context, value);
}
