#pragma once

#include "app/handler_context.h"

#include <string>

// The window's creation handler: sets the caption.
void onWindowCreated(HandlerContext& context);
// The Help button: shows the help text in a modal box and returns when it is dismissed.
void onHelpClicked(HandlerContext& context);
// The window is closing: the preview ends now, so that no sound outlasts the window.
void onWindowClosing(HandlerContext& context);

// The product name as it stands in the caption and in the message titles.
inline const std::string productCaption = "Quorvel1.0版";
// The help text, lines joined by "\r\n" with no break after the last.
std::string helpText();
