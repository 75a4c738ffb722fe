/*
 * Routes each window event to the free handler procedure for it, passing along the stored context;
 * clicks are told apart by the button's control id.
 */
#include "app/job_handlers.h"

#include "app/shell_handlers.h"
#include "cutting/file_selection.h"
#include "cutting/segment_cut.h"
#include "preview/marking.h"
#include "preview/playback_controls.h"

void JobHandlers::created()
{
    onWindowCreated(context);
}

void JobHandlers::clicked(ControlId button)
{
    // Each case breaks at once, so one click runs exactly one handler.
    switch (button) {
    case ControlId::helpButton: onHelpClicked(context); break;
    case ControlId::sourceBrowseButton: onSourceBrowseClicked(context); break;
    case ControlId::outputBrowseButton: onOutputBrowseClicked(context); break;
    case ControlId::playButton: onPlayClicked(context); break;
    case ControlId::pauseButton: onPauseClicked(context); break;
    case ControlId::stopButton: onStopClicked(context); break;
    case ControlId::startMarkButton: onStartMarkClicked(context); break;
    case ControlId::endMarkButton: onEndMarkClicked(context); break;
    case ControlId::cutButton: onCutClicked(context); break;
    default: break; // no other control is a button
    }
}

// No position is passed on: the handler is given only the context.
void JobHandlers::sliderPositionChanged()
{
    onSliderPositionChanged(context);
}

// The report's second value is dropped; only the first reaches the handler.
void JobHandlers::positionFeedback(std::int32_t value, std::int32_t /*extra*/)
{
    onPositionFeedback(context, value);
}
