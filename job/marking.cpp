// SPDX-License-Identifier: MIT
#include "job/marking.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/playback_controls.h"

namespace {

// Only a stretch loops: with the end mark at or before the start mark, every playback from
// the start mark would report the end mark at once and restart, over and over, busy with
// nothing to hear.
bool loopIsArmed(const JobState& state)
{
    return state.stretchArmed && state.endMark > state.startMark;
}

} // namespace

// Disarms the stretch; whatever plays goes on to the end of the file.
void onStartMarkClicked(HandlerContext& context)
{
    JobState& state = context.state;
    state.stretchArmed = false;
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

// An exact comparison: a report that passes the end mark without equalling it does not loop.
void applyAuditionRule(HandlerContext& context, std::int32_t value)
{
    const JobState& state = context.state;
    if (value == state.endMark && loopIsArmed(state))
        playSourceFrom(context, state.startMark);
}

// The end mark and the armed flag go too: once the window shows no marks, no hidden stretch
// may keep looping the preview or stay ready for the cut.
void forgetMarks(HandlerContext& context)
{
    JobState& state = context.state;
    state.startMark = 0;
    state.endMark = 0;
    state.stretchArmed = false;
    context.view.clearMarks();
}
