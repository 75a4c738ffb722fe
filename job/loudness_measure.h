// SPDX-License-Identifier: MIT
#pragma once

// The loudness of the source, measured once per source on a thread of its own (the loudness
// thread) as soon as the player has kept the source's map, and drawn under the slider as it
// fills in; and the pauses in it that the marks move to.

#include "job/handler_context.h"
#include "engine/file_access.h"
#include "engine/pause_finder.h"
#include "engine/position_map.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// A measure on its way, shared by the GUI thread and the loudness thread.
struct LoudnessMeasure {
    explicit LoudnessMeasure(std::uint64_t number) : number(number) {}
    const std::uint64_t number; // its parts carry it
    std::atomic<bool> cancelled{false}; // set on the GUI thread to stop the measure
};

// The source's map is kept (the source opened as `file`, its map `map`): the loudness thread
// starts measuring the source's loudness, unless the map holds no audio. Its parts come back
// through the view's loudness news target.
void measureSourceLoudness(HandlerContext& context, std::unique_ptr<SourceFile> file,
                           std::shared_ptr<const PositionMap> map);
// A part of the loudness measured: kept and drawn, unless it is a part of a measure since
// stopped.
void onLoudnessMeasured(HandlerContext& context, std::uint64_t measure, const LoudnessPart& part);
// Stops the measure running, if any, and waits for its thread, which stops before its next
// frame. The loudness measured so far stays.
void stopLoudnessMeasure(HandlerContext& context);
// Stops the measure running, if any, without waiting for its thread, which a stalled file
// system may hold in a read: whoever ends the program joins the loudness thread.
void cancelLoudnessMeasure(HandlerContext& context);
// A new source: the measure of the old one stops, and its loudness goes from the window.
void forgetLoudness(HandlerContext& context);

// Where Ctrl+, (earlier) and Ctrl+. (later) move the current mark, standing at frame
// `markFrame`: the nearest pause that way, as nearestPause finds it in the source's loudness
// measured so far; nothing when there is none, and the mark stays where it is.
std::optional<std::uint64_t> pauseStepTarget(const JobState& state, std::uint64_t markFrame,
                                             PauseDirection direction);
// Ctrl+, and Ctrl+.: the current mark moves to the nearest pause that way, with all the effects
// of moving it (moveCurrentMarkTo); with no current mark, or no pause within reach, nothing
// happens.
void onPauseStepPressed(HandlerContext& context, PauseDirection direction);
