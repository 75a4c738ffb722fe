// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"
#include "engine/song_place.h"

#include <cstdint>

// Play, Pause and Stop, the position slider, and the preview's position reports.
void onPlayClicked(HandlerContext& context);
void onPauseClicked(HandlerContext& context);
void onStopClicked(HandlerContext& context);
void onSliderPositionChanged(HandlerContext& context, std::int32_t position);
void onPositionFeedback(HandlerContext& context, std::int32_t value);
// The first playback of a run that no sound device plays says so once; the preview goes on.
void onPreviewUnheard(HandlerContext& context);

// Starts the preview of the source path from `start`, its reports going to the window's play
// position, looping as the audition rule says. Every playback of the program starts here.
void playSourceFrom(HandlerContext& context, const SongPlace& start);
