// SPDX-License-Identifier: MIT
#pragma once

#include "job/mark.h"
#include "job/menu_settings.h"
#include "engine/song_loudness.h"
#include "engine/song_place.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct RunningCut;
struct LoudnessMeasure;

// The one record of the job, shared by every handler on the GUI thread only, so it needs no
// lock.
struct JobState {
    // The files chosen, as the file system's bytes in whatever encoding the names were made;
    // empty until chosen.
    std::string sourcePath;
    std::string outputPath;
    // The marks: a whole percentage as the buttons take it, or a frame of the source as the
    // mark keys take and move it; none until taken, and once forgotten. Without a start mark
    // the stretch starts at the beginning.
    std::optional<SongPlace> startMark;
    std::optional<SongPlace> endMark;
    // The mark last taken or moved, which the mark keys move; none while no mark is shown.
    std::optional<Mark> currentMark;
    // The last reported play position, a whole percentage.
    std::int32_t playPosition = 0;
    // Set by an end mark, cleared by a start mark: the stretch between the marks loops in the
    // preview and is what the cut writes.
    bool stretchArmed = false;
    // Set once an output is chosen, cleared whenever a source is taken: until then the save
    // dialog proposes an output beside the source.
    bool outputChosenSinceSource = false;
    // The map of the source once the player has kept it, and the window shows the times of its
    // places; null until then. Marks are frames of it.
    std::shared_ptr<const PositionMap> songMap;
    // The cut being written on its own thread, from the click until its end is told; null
    // otherwise. While there is one, the cut button does nothing.
    std::shared_ptr<RunningCut> runningCut;
    // The source's loudness as far as it is measured, and the measure that measures it on its
    // own thread: null before the source's map is kept, and once the measure is stopped.
    // Measures are numbered as they start, so that a part of a stopped one is told apart.
    SongLoudness loudness;
    std::shared_ptr<LoudnessMeasure> loudnessMeasure;
    std::uint64_t loudnessMeasuresStarted = 0;
    // Whether the user has been told that no sound device plays the preview: once a run.
    bool toldPreviewUnheard = false;
    // The choices of the right-click menu, restored from an earlier run when the window is
    // created.
    MenuSettings settings;
};
