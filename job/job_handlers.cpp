// SPDX-License-Identifier: MIT
#include "job/job_handlers.h"

#include "job/job_view.h"
#include "job/shell_handlers.h"
#include "job/texts.h"
#include "job/file_selection.h"
#include "job/loudness_measure.h"
#include "job/segment_cut.h"
#include "job/marking.h"
#include "job/menu_settings.h"
#include "job/playback_controls.h"
#include "job/song_times.h"

#include <new>
#include <system_error>

// Runs one handler, unless the window is closing: nothing queued before the close, a report
// or a click, may touch the preview or the job while the window disappears. A handler that
// runs out of memory, or of threads for the preview, ends with an error box instead of ending
// the process, and the window carries on with whatever the handler had done until then.
template <class Handler> void JobHandlers::enter(Handler handler)
{
    if (windowClosing)
        return;
    try {
        handler();
    } catch (const std::bad_alloc&) {
        context.view.tell({texts::outOfMemory, MessageKind::error, texts::productCaption});
    } catch (const std::system_error& error) {
        context.view.tell({texts::systemFailurePrefix + error.code().message(), MessageKind::error,
                           texts::productCaption});
    }
}

void JobHandlers::created()
{
    enter([this] { onWindowCreated(context); });
}

void JobHandlers::clicked(ControlId button)
{
    enter([this, button] {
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
    });
}

void JobHandlers::markKeyPressed(Mark mark)
{
    enter([this, mark] { onMarkKeyPressed(context, mark); });
}

void JobHandlers::currentMarkStepped(std::int32_t steps, MarkStep size)
{
    enter([this, steps, size] { onCurrentMarkStepped(context, steps, size); });
}

void JobHandlers::markWheeled(Mark mark, std::int32_t steps, MarkStep size)
{
    enter([this, mark, steps, size] { onMarkWheeled(context, mark, steps, size); });
}

void JobHandlers::sliderPositionChanged(std::int32_t position)
{
    enter([this, position] { onSliderPositionChanged(context, position); });
}

void JobHandlers::sourceDropped(const std::string& path)
{
    enter([this, &path] { takeSource(context, path); });
}

void JobHandlers::positionFeedback(std::int32_t value)
{
    enter([this, value] { onPositionFeedback(context, value); });
}

void JobHandlers::sourceMapped()
{
    enter([this] { learnSongTimes(context); });
}

void JobHandlers::cutProgressed(std::int32_t percent)
{
    enter([this, percent] { onCutProgressed(context, percent); });
}

void JobHandlers::cutEnded()
{
    enter([this] { onCutEnded(context); });
}

void JobHandlers::previewUnheard()
{
    enter([this] { onPreviewUnheard(context); });
}

void JobHandlers::settingChosen(Setting setting, std::int32_t value)
{
    enter([this, setting, value] { onSettingChosen(context, setting, value); });
}

void JobHandlers::loudnessMeasured(std::uint64_t measure, const LoudnessPart& part)
{
    enter([this, measure, &part] { onLoudnessMeasured(context, measure, part); });
}

void JobHandlers::pauseStepPressed(PauseDirection direction)
{
    enter([this, direction] { onPauseStepPressed(context, direction); });
}

void JobHandlers::openAtStart(const std::string& path)
{
    enter([this, &path] { openSourceNamed(context, path); });
}

void JobHandlers::closing()
{
    enter([this] { onWindowClosing(context); });
    windowClosing = true;
}
