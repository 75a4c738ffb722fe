// SPDX-License-Identifier: MIT
#include "job/marking.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/menu_settings.h"
#include "job/playback_controls.h"
#include "job/texts.h"
#include "engine/position_map.h"

#include <algorithm>
#include <cstdlib>

namespace {

// How long before a moved end mark its playback starts, so that the stretch's last moments
// are heard leading up to it.
constexpr double endMarkLeadInSeconds = 1.5;

// The map places are measured by: the source's, once known; until then an empty one, in which
// the only places, whole percentages, keep their own order.
const PositionMap& songMapOf(const JobState& state)
{
    static const PositionMap unknown;
    return state.songMap ? *state.songMap : unknown;
}

// Marks become frames only once the map of a source with sound is known.
bool hasFrames(const JobState& state)
{
    return state.songMap && state.songMap->holdsAudio;
}

template <class State> auto& placeOf(State& state, Mark mark)
{
    return mark == Mark::start ? state.startMark : state.endMark;
}

bool isBefore(const JobState& state, const SongPlace& place, const SongPlace& other)
{
    return percentOf(songMapOf(state), place) < percentOf(songMapOf(state), other);
}

// Only a stretch loops: with the end mark at or before the start mark there is nothing to
// play over and over.
bool loopIsArmed(const JobState& state)
{
    return state.stretchArmed && state.endMark && isBefore(state, stretchStart(state), *state.endMark);
}

// The frame a mark stands at, once frames exist. A mark not taken stands at its end of the
// song, so that it limits the other mark as the song's end does.
std::uint64_t frameOfMark(const JobState& state, Mark mark)
{
    const std::optional<SongPlace>& place = placeOf(state, mark);
    if (!place)
        return mark == Mark::start ? 0 : state.songMap->frameCount();
    return frameOrEnd(*state.songMap, *place);
}

// A whole percentage shows as it is; a frame by its time, and its share of the song in tenths
// of a percent (truncated, as reports are) in its tooltip.
ShownMark shownMark(const JobState& state, const SongPlace& place)
{
    if (const auto* percent = std::get_if<Percent>(&place))
        return percent->value;
    const PositionMap& map = *state.songMap;
    const std::uint64_t frame = frameOrEnd(map, place);
    const std::uint64_t frames = std::max<std::uint64_t>(1, map.frameCount());
    const auto tenths = static_cast<std::int64_t>(frame * 1000 / frames);
    const double seconds = map.secondsAt(frame);
    return FrameMarkText{texts::markTime(seconds), texts::markTip(seconds, map.lengthSeconds(), tenths)};
}

void showMark(HandlerContext& context, Mark mark)
{
    context.view.showMark(mark, shownMark(context.state, *placeOf(context.state, mark)));
}

void makeCurrent(HandlerContext& context, Mark mark)
{
    context.state.currentMark = mark;
    context.view.showCurrentMark(mark);
}

// The marker strip shows where the marks lie exactly, frames between whole percentages too.
void showStretch(HandlerContext& context)
{
    const JobState& state = context.state;
    const PositionMap& map = songMapOf(state);
    context.view.showStretch(percentOf(map, stretchStart(state)), percentOf(map, *state.endMark));
}

// Disarms the stretch and ends the loop without touching playback: whatever plays goes on to
// the end of the file.
void takeStartMark(HandlerContext& context, const SongPlace& place)
{
    JobState& state = context.state;
    state.stretchArmed = false;
    context.player.endLoop();
    context.view.hideStretch();
    state.startMark = place;
    showMark(context, Mark::start);
    makeCurrent(context, Mark::start);
}

// Arms the stretch for the cut and starts auditioning it. The marks may lie either way round:
// without a stretch between them nothing loops and the playback goes on to its end.
void takeEndMark(HandlerContext& context, const SongPlace& place)
{
    JobState& state = context.state;
    state.endMark = place;
    showMark(context, Mark::end);
    makeCurrent(context, Mark::end);
    state.stretchArmed = true;
    showStretch(context);
    playSourceFrom(context, stretchStart(state));
}

// The frame being heard, where the player tells one and frames exist; else the play position
// the buttons take.
SongPlace heardPlace(const HandlerContext& context)
{
    const std::optional<std::uint64_t> heard = context.player.heardFrame();
    if (heard && hasFrames(context.state))
        return SongFrame{std::min(*heard, context.state.songMap->frameCount())};
    return Percent{context.state.playPosition};
}

// Moving later, a start mark stops at the end mark and an end mark at the end of the song;
// moving earlier, an end mark stops at the start mark and a start mark at the beginning. A mark
// already past its limit stays where it is rather than jump to it.
std::uint64_t withinLimits(const JobState& state, Mark mark, std::uint64_t from, std::uint64_t to)
{
    if (to > from) {
        const std::uint64_t latest =
            mark == Mark::start ? frameOfMark(state, Mark::end) : state.songMap->frameCount();
        return std::min(to, std::max(from, latest));
    }
    const std::uint64_t earliest = mark == Mark::end ? frameOfMark(state, Mark::start) : 0;
    return std::max(to, std::min(from, earliest));
}

// Where a moved end mark is heard from.
std::uint64_t leadInTo(const JobState& state, std::uint64_t end)
{
    const std::uint64_t leadIn = state.songMap->framesLasting(endMarkLeadInSeconds);
    return std::max(end - std::min(end, leadIn), frameOfMark(state, Mark::start));
}

std::uint64_t framesPerStep(const PositionMap& map, MarkStep size)
{
    return size == MarkStep::frame ? 1 : map.framesLasting(0.1);
}

} // namespace

void onStartMarkClicked(HandlerContext& context)
{
    takeStartMark(context, Percent{context.state.playPosition});
}

void onEndMarkClicked(HandlerContext& context)
{
    takeEndMark(context, Percent{context.state.playPosition});
}

void onMarkKeyPressed(HandlerContext& context, Mark mark)
{
    const SongPlace place = heardPlace(context);
    if (mark == Mark::start)
        takeStartMark(context, place);
    else
        takeEndMark(context, place);
}

void onCurrentMarkStepped(HandlerContext& context, std::int32_t steps, MarkStep size)
{
    const std::optional<std::uint64_t> current = currentMarkFrame(context.state);
    if (!current)
        return;
    const std::uint64_t from = *current;
    const JobState& state = context.state;
    const std::uint64_t distance = std::uint64_t(std::abs(std::int64_t(steps))) * framesPerStep(*state.songMap, size);
    moveCurrentMarkTo(context, steps < 0 ? from - std::min(from, distance) : from + distance);
}

void onMarkWheeled(HandlerContext& context, Mark mark, std::int32_t steps, MarkStep size)
{
    if (!placeOf(context.state, mark))
        return;
    makeCurrent(context, mark);
    onCurrentMarkStepped(context, steps, size);
}

void moveCurrentMarkTo(HandlerContext& context, std::uint64_t frame)
{
    JobState& state = context.state;
    if (!state.currentMark || !hasFrames(state))
        return;
    const Mark mark = *state.currentMark;
    const std::uint64_t from = frameOfMark(state, mark);
    const std::uint64_t to = withinLimits(state, mark, from, frame);
    if (to == from)
        return;
    placeOf(state, mark) = SongFrame{to};
    showMark(context, mark);
    if (state.stretchArmed)
        showStretch(context);
    playSourceFrom(context, SongFrame{mark == Mark::start ? to : leadInTo(state, to)});
}

std::optional<std::uint64_t> currentMarkFrame(const JobState& state)
{
    if (!state.currentMark || !hasFrames(state))
        return std::nullopt;
    return frameOfMark(state, *state.currentMark);
}

SongPlace stretchStart(const JobState& state)
{
    return state.startMark.value_or(Percent{0});
}

std::optional<LoopedStretch> auditionLoopFrom(const JobState& state, const SongPlace& start)
{
    if (!loopIsArmed(state) || !isBefore(state, start, *state.endMark))
        return std::nullopt;
    return practiceLoop(state.settings, stretchStart(state), *state.endMark);
}

// The end mark and the armed flag go too: once the window shows no marks, no hidden stretch
// may loop a later preview or stay ready for the cut.
void forgetMarks(HandlerContext& context)
{
    JobState& state = context.state;
    state.startMark.reset();
    state.endMark.reset();
    state.currentMark.reset();
    state.stretchArmed = false;
    context.view.clearMarks();
}
