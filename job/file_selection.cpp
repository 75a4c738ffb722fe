#include "job/file_selection.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/texts.h"
#include "job/marking.h"
#include "job/song_times.h"
#include "engine/preview_player.h"

#include <optional>
#include <string>

namespace {

// Both dialogs offer MP3 files only.
const FileType musicFiles[] = {{texts::musicFiles, "*.mp3"}};

} // namespace

// The old source's preview and marks go before the dialog opens, and stay gone when the
// choice is cancelled.
void onSourceBrowseClicked(HandlerContext& context)
{
    context.player.stop();
    forgetMarks(context);
    const std::optional<std::string> path = context.view.chooseFile(FileDialogKind::open, musicFiles);
    if (!path)
        return;
    context.state.sourcePath = *path;
    forgetSongTimes(context);
    context.view.showSourcePath(*path);
}

// Leaves the preview and the marks alone: a playing preview goes on.
void onOutputBrowseClicked(HandlerContext& context)
{
    const std::optional<std::string> path = context.view.chooseFile(FileDialogKind::save, musicFiles);
    if (!path)
        return;
    context.state.outputPath = *path;
    context.view.showOutputPath(*path);
}
