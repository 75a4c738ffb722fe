// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"

// The window's creation handler: sets the caption and restores the menu's kept settings.
void onWindowCreated(HandlerContext& context);
// The Help button: shows the help text in a modal box and returns when it is dismissed.
void onHelpClicked(HandlerContext& context);
// The window is closing: the preview ends now, so that no sound outlasts the window, and a
// running cut is cancelled, leaving the output as it was.
void onWindowClosing(HandlerContext& context);
