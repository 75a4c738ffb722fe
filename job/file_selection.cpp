// SPDX-License-Identifier: MIT
#include "job/file_selection.h"

#include "job/file_names.h"
#include "job/job_state.h"
#include "job/job_view.h"
#include "job/texts.h"
#include "job/loudness_measure.h"
#include "job/marking.h"
#include "job/song_times.h"
#include "engine/preview_player.h"

#include <optional>
#include <string>

namespace {

// Both dialogs offer MP3 files only.
const FileType musicFiles[] = {{texts::musicFiles, "*.mp3"}};

// The preview and the marks of the source being left go.
void leaveSource(HandlerContext& context)
{
    context.player.stop();
    forgetMarks(context);
}

// The player maps the new source at once, so that its times show, and its loudness is measured,
// before it plays.
void keepSource(HandlerContext& context, const std::string& path)
{
    context.state.sourcePath = path;
    context.state.outputChosenSinceSource = false;
    forgetSongTimes(context);
    forgetLoudness(context);
    context.view.showSourcePath(path);
    context.player.prepare(path, context.view.playPositionTarget());
}

// Right after a source was taken, however it was, the save dialog proposes an output beside
// it; once an output was chosen for it, the dialog opens where it last did.
std::optional<std::string> proposedOutput(const JobState& state)
{
    if (state.sourcePath.empty() || state.outputChosenSinceSource)
        return std::nullopt;
    return suggestedOutputPath(state.sourcePath);
}

} // namespace

void takeSource(HandlerContext& context, const std::string& path)
{
    leaveSource(context);
    keepSource(context, path);
}

// Takes a source named from outside the window: one the dialog would refuse is refused the
// same way, and the job stays as it was.
void openSourceNamed(HandlerContext& context, const std::string& path)
{
    if (const std::optional<std::string> refusal = refusalOf(FileDialogKind::open, path)) {
        context.view.tell({*refusal, MessageKind::error, texts::productCaption});
        return;
    }
    takeSource(context, path);
}

// The old source's preview and marks go before the dialog opens, and stay gone when the
// choice is cancelled.
void onSourceBrowseClicked(HandlerContext& context)
{
    leaveSource(context);
    const std::optional<std::string> path = context.view.chooseFile(FileDialogKind::open, musicFiles, std::nullopt);
    if (path)
        keepSource(context, *path);
}

// Leaves the preview and the marks alone: a playing preview goes on.
void onOutputBrowseClicked(HandlerContext& context)
{
    const std::optional<std::string> path =
        context.view.chooseFile(FileDialogKind::save, musicFiles, proposedOutput(context.state));
    if (!path)
        return;
    context.state.outputPath = *path;
    context.state.outputChosenSinceSource = true;
    context.view.showOutputPath(*path);
}
