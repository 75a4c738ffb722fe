// SPDX-License-Identifier: MIT
#pragma once

#include "engine/audio_decoder.h"

struct JobState;
class JobView;
class PreviewPlayer;
class FileAccess;
class PositionMaps;
class WorkThread;

// What every handler works on. Handlers are plain procedures over this context; they share
// data only through the job state.
struct HandlerContext {
    JobState& state;
    JobView& view;
    PreviewPlayer& player;
    FileAccess& files;
    PositionMaps& maps; // shared with the player, so a source is mapped once
    WorkThread& cutThread; // where the cut runs, off the GUI thread
    WorkThread& loudnessThread; // where the source's loudness is measured, off the GUI thread
    // What the loudness is measured with, and what the cut decodes with to check that a louder
    // volume does not clip.
    FrameDecoderFactory makeDecoder;
};
