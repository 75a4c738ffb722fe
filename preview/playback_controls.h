#pragma once

#include "app/handler_context.h"

#include <cstdint>

// Play, Pause and Stop, the position slider, and the play-position label's reports.
void onPlayClicked(HandlerContext& context);
void onPauseClicked(HandlerContext& context);
void onStopClicked(HandlerContext& context);
void onSliderPositionChanged(HandlerContext& context);
void onPositionFeedback(HandlerContext& context, std::int32_t value);

// Starts the preview of the source path from `start` with the play-position label as the
// target of its reports. Every playback of the program starts here.
void playSourceFrom(HandlerContext& context, std::int32_t start);
