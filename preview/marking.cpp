#include "preview/marking.h"

#include "app/controls.h"
#include "app/job_state.h"
#include "app/texts.h"
#include "preview/playback_controls.h"

#include <algorithm>
#include <limits>

namespace {

// The marker bar spans 3 pixels per percent.
constexpr double pixelsPerPercent = 3.0;

// A real as whole pixels: truncated toward zero, held within 32 bits so that the conversion
// is defined for any pair of marks.
std::int32_t truncatedPixels(double pixels)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(pixels, lowest, highest));
}

// Lays the marker bar over the marked stretch, in its parent's coordinates with no offset for
// the slider. An end mark below the start mark gives a negative width, which the move turns
// into nothing visible. Top and height keep their layout values.
void placeMarkerBar(HandlerContext& context, std::int32_t startMark, std::int32_t endMark)
{
    const double start = startMark;
    const double end = endMark;
    context.controls.move(ControlId::markerBar, truncatedPixels(start * pixelsPerPercent), std::nullopt,
                          truncatedPixels((end - start) * pixelsPerPercent), std::nullopt);
}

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
    context.controls.setVisible(ControlId::markerBar, false);
    state.startMark = state.playPosition;
    context.controls.setCaption(ControlId::startMarkLabel, texts::percent(state.startMark));
}

// Arms the stretch for the cut and starts auditioning it. The marks may lie either way round:
// without a stretch between them nothing loops and the playback goes on to its end.
void onEndMarkClicked(HandlerContext& context)
{
    JobState& state = context.state;
    state.endMark = state.playPosition;
    context.controls.setCaption(ControlId::endMarkLabel, texts::percent(state.endMark));
    state.stretchArmed = true;
    context.controls.setVisible(ControlId::markerBar, true);
    placeMarkerBar(context, state.startMark, state.endMark);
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
void clearMarks(HandlerContext& context)
{
    JobState& state = context.state;
    state.startMark = 0;
    state.endMark = 0;
    state.stretchArmed = false;
    context.controls.setVisible(ControlId::markerBar, false);
    context.controls.setCaption(ControlId::endMarkLabel, "");
    context.controls.setCaption(ControlId::startMarkLabel, "");
}
