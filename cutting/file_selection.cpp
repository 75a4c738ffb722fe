#include "cutting/file_selection.h"

#include "app/controls.h"
#include "app/job_state.h"
#include "app/texts.h"
#include "preview/marking.h"
#include "preview/preview_player.h"

#include <optional>
#include <string>

namespace {

// Both dialogs offer MP3 files only.
const std::string musicFilter = std::string(texts::musicFiles) + "|*.mp3";

// Runs the shared dialog as the given type. The file name is never set here, so each use
// opens on the last path confirmed with either button. Returns the confirmed full path, or
// nothing when the dialog was cancelled or failed.
std::optional<std::string> chooseFile(HandlerContext& context, FileDialog::Type type)
{
    context.fileDialog.setType(type);
    context.fileDialog.setFilter(musicFilter);
    if (!context.fileDialog.run())
        return std::nullopt;
    return context.fileDialog.fileName();
}

} // namespace

// The old source's preview and marks go before the dialog opens, and stay gone when the
// choice is cancelled.
void onSourceBrowseClicked(HandlerContext& context)
{
    context.player.stop();
    clearMarks(context);
    const std::optional<std::string> path = chooseFile(context, FileDialog::open);
    if (!path)
        return;
    context.state.sourcePath = *path;
    context.controls.setContent(ControlId::sourcePathBox, *path);
}

// Leaves the preview and the marks alone: a playing preview goes on.
void onOutputBrowseClicked(HandlerContext& context)
{
    const std::optional<std::string> path = chooseFile(context, FileDialog::save);
    if (!path)
        return;
    context.state.outputPath = *path;
    context.controls.setContent(ControlId::outputPathBox, *path);
}
