// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"

#include <string>

// The two browse buttons.
void onSourceBrowseClicked(HandlerContext& context);
void onOutputBrowseClicked(HandlerContext& context);

// Makes `path` the source, as the source button does with the file chosen in its dialog: the
// preview stops, the marks go, and the window shows the path. A dropped file comes here.
void takeSource(HandlerContext& context, const std::string& path);
// The same for a path named on the command line, unless the file dialog would refuse it: then
// an error box says why, as the dialog's warning does, and the source stays as it was.
void openSourceNamed(HandlerContext& context, const std::string& path);
