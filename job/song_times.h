// SPDX-License-Identifier: MIT
#pragma once

// The time of each place the window shows as a percentage, from the source's position map.
// The map is taken as the player built it and never built here, so that a long file does not
// hold the window while it is walked: the times show once the player has mapped the source,
// which it does as soon as the source is taken, or else at its first playback.

#include "job/handler_context.h"

// At the news that the player has mapped a source, and at each play position report, until
// the source's times are known: once the player has kept the map of the source as it is now,
// the job keeps it too, its times go to the window (none for a file without MPEG audio) and its
// loudness starts being measured, from the file opened here (measureSourceLoudness); news of a
// source left since shows nothing. Opens the source, which the player has just opened itself.
void learnSongTimes(HandlerContext& context);
// A new source: the map of the old one goes, and its times from the window.
void forgetSongTimes(HandlerContext& context);
