// SPDX-License-Identifier: MIT
#include "job/song_times.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/loudness_measure.h"
#include "job/texts.h"
#include "engine/file_access.h"
#include "engine/position_map.h"

#include <string>
#include <vector>

namespace {

// The time of the frame each whole percentage names, beside the song's length.
std::vector<std::string> placeTimesOf(const PositionMap& map)
{
    std::vector<std::string> times;
    // A file without MPEG audio gets no times, so the window shows none.
    if (!map.holdsAudio)
        return times;
    // One entry per whole percentage, 0 through 100: 101 in all.
    for (std::int32_t percent = 0; percent <= 100; ++percent)
        times.push_back(texts::placeTime(map.secondsAt(map.frameAt(percent)), map.lengthSeconds()));
    return times;
}

} // namespace

void learnSongTimes(HandlerContext& context)
{
    JobState& state = context.state;
    // Once a map is kept, the times are known and each later report returns here at once.
    if (state.songMap)
        return;
    OpenedSource source = context.files.openSource(state.sourcePath);
    if (!source.file)
        return;
    std::shared_ptr<const PositionMap> map = context.maps.keptMapOf(*source.file);
    // No map kept yet for the source as it now is: a later report or the mapped news tries again.
    if (!map)
        return;
    state.songMap = map;
    context.view.showPlaceTimes(placeTimesOf(*map));
    measureSourceLoudness(context, std::move(source.file), std::move(map));
}

void forgetSongTimes(HandlerContext& context)
{
    context.state.songMap = nullptr;
    context.view.showPlaceTimes({});
}
