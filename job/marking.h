// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"
#include "engine/preview_player.h"

#include <cstdint>
#include <optional>

struct JobState;

// The Start-position and End-position buttons and the audition loop.
void onStartMarkClicked(HandlerContext& context);
void onEndMarkClicked(HandlerContext& context);

// The audition rule: what a playback from `start` loops. While a stretch is armed, a playback
// that starts before its end mark plays from there, then the stretch from the start mark to
// the end mark over and over; the player wraps in its own sound, so the passes follow one
// another without a gap. Marks with no stretch between them (the end at or before the start)
// loop nothing.
std::optional<LoopedStretch> auditionLoopFrom(const JobState& state, std::int32_t start);

// Forgets the marks when the window stops showing them (Stop, choosing a source): start and
// end mark 0, the stretch disarmed, and the window showing no marks. The play position is kept.
void forgetMarks(HandlerContext& context);
