#pragma once

#include "job/job_view.h"

#include <optional>
#include <span>
#include <string>

// The window's one file dialog, over Qt's own QFileDialog widget. It keeps the last path
// confirmed in it, by either kind of use, and opens on it.
class QtFileDialog {
public:
    // Runs the dialog modally; see JobView::chooseFile.
    std::optional<std::string> choose(FileDialogKind kind, std::span<const FileType> types);

private:
    std::string lastChosen;
};
