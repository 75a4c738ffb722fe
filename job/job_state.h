// SPDX-License-Identifier: MIT
#pragma once

#include "engine/stretch_gain.h"

#include <cstdint>
#include <memory>
#include <string>

struct RunningCut;

// The one record of the job, shared by every handler on the GUI thread only, so it needs no
// lock.
struct JobState {
    // The files chosen, as the file system's bytes in whatever encoding the names were made;
    // empty until chosen.
    std::string sourcePath;
    std::string outputPath;
    // Whole percentages of the source: the marks as taken, and the last reported play position.
    std::int32_t startMark = 0;
    std::int32_t endMark = 0;
    std::int32_t playPosition = 0;
    // Set by an end mark, cleared by a start mark: the stretch between the marks loops in the
    // preview and is what the cut writes.
    bool stretchArmed = false;
    // The fades and volume the cut gives the stretch; none until the user chooses some.
    StretchGain stretchGain;
    // Set once an output is chosen, cleared whenever a source is taken: until then the save
    // dialog proposes an output beside the source.
    bool outputChosenSinceSource = false;
    // Whether the window shows the times of this source's places; they are known once the
    // player has mapped it.
    bool songTimesKnown = false;
    // The cut being written on its own thread, from the click until its end is told; null
    // otherwise. While there is one, the cut button does nothing.
    std::shared_ptr<RunningCut> runningCut;
    // Whether the user has been told that no sound device plays the preview: once a run.
    bool toldPreviewUnheard = false;
};
