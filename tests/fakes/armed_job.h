// SPDX-License-Identifier: MIT
#pragma once

#include "job/job_state.h"
#include "engine/song_place.h"

#include <string>

// The job as the user leaves it before clicking the cut: source and output chosen, a stretch
// marked and armed.
inline JobState armedJob(std::string source, std::string output, SongPlace start, SongPlace end)
{
    JobState state;
    state.sourcePath = std::move(source);
    state.outputPath = std::move(output);
    state.startMark = start;
    state.endMark = end;
    state.stretchArmed = true;
    return state;
}
