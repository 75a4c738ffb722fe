// SPDX-License-Identifier: MIT
#pragma once

#include "job/job_view.h"

#include <optional>
#include <span>
#include <string>

// The window's one file dialog, over Qt's own QFileDialog widget. It keeps the last path
// confirmed in it, by either kind of use, and opens on it; the first time in a run it opens in
// the folder of the path confirmed last in any run, kept in the program's settings (QSettings).
// It opens at the size the user last gave it, in any run, kept there too.
class QtFileDialog {
public:
    // Runs the dialog modally; see JobView::chooseFile.
    std::optional<std::string> choose(FileDialogKind kind, std::span<const FileType> types,
                                      const std::optional<std::string>& proposed);

private:
    std::string lastChosen;
};
