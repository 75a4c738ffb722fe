// SPDX-License-Identifier: MIT
#include "job/marking.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/playback_controls.h"

namespace {

// Only a stretch loops: with the end mark at or before the start mark there is nothing to
// play over and over.
bool loopIsArmed(const JobState& state)
{
    return state.stretchArmed && state.endMark > state.startMark;
}

} // namespace

// Disarms the stretch and ends the loop without touching playback: whatever plays goes on to
// the end of the file.
void onStartMarkClicked(HandlerContext& context)
{
    JobState& state = context.state;
    state.stretchArmed = false;
    context.player.endLoop();
    context.view.hideStretch();
    state.startMark = state.playPosition;
    context.view.showStartMark(state.startMark);
}

// Arms the stretch for the cut and starts auditioning it. The marks may lie either way round:
// without a stretch between them nothing loops and the playback goes on to its end.
void onEndMarkClicked(HandlerContext& context)
{
    JobState& state = context.state;
    state.endMark = state.playPosition;
    context.view.showEndMark(state.endMark);
    state.stretchArmed = true;
    context.view.showStretch(state.startMark, state.endMark);
    playSourceFrom(context, state.startMark);
}

std::optional<LoopedStretch> auditionLoopFrom(const JobState& state, std::int32_t start)
{
    if (!loopIsArmed(state) || start >= state.endMark)
        return std::nullopt;
    return LoopedStretch{state.startMark, state.endMark};
}

// The end mark and the armed flag go too: once the window shows no marks, no hidden stretch
// may loop a later preview or stay ready for the cut.
void forgetMarks(HandlerContext& context)
{
    JobState& state = context.state;
    state.startMark = 0;
    state.endMark = 0;
    state.stretchArmed = false;
    context.view.clearMarks();
}
