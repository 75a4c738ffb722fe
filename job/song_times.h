// SPDX-License-Identifier: MIT
#pragma once

// The time of each place the window shows as a percentage, from the source's position map.
// The map is taken as the player built it and never built here, so that a long file does not
// hold the window while it is walked: the times show from the first report of a playback on.

#include "job/handler_context.h"

// At each play position report, until the source's times are known: once the player has kept
// the map of the source as it is now, its times go to the window (none for a file without
// MPEG audio). Opens the source, which the playback reporting has just opened itself.
void learnSongTimes(HandlerContext& context);
// A new source: the times of the old one go from the window.
void forgetSongTimes(HandlerContext& context);
