// SPDX-License-Identifier: MIT
#pragma once

#include "job/handler_context.h"
#include "engine/stretch_cut.h"

#include <atomic>
#include <cstdint>
#include <exception>

// A cut on its way, shared by the GUI thread and the cut's thread.
struct RunningCut {
    // What is cut, as the job stood at the click; a failure's message names its output.
    StretchCut stretch;
    // Set on the GUI thread to stop the cut.
    std::atomic<bool> cancelled{false};
    // Written by the cut's thread before it posts its end; read on the GUI thread once the
    // thread is joined. `failure` holds what the cut threw (no memory), if anything.
    StretchCutResult result;
    std::exception_ptr failure;
};

// The cut button: starts copying the marked stretch of the source into the output file on the
// cut's thread, unless a cut is running already.
void onCutClicked(HandlerContext& context);
// The cut's news: the bar shows how much of the output is written.
void onCutProgressed(HandlerContext& context, std::int32_t percent);
// The cut has ended: its thread is joined and the outcome told; then the bar empties.
void onCutEnded(HandlerContext& context);
// Stops a running cut without waiting for its thread, which may be held in a call to the
// system (a write to a stalled network mount): the cut begins no read, write, link or rename
// after this, so the output stays as it was, and its end is never told. Whoever owns the cut's
// thread joins it later. Nothing when no cut runs.
void cancelRunningCut(HandlerContext& context);
