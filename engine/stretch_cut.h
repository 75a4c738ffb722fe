// SPDX-License-Identifier: MIT
#pragma once

// The whole cut, as the window's cut button and the command line both run it: open the source,
// get its position map, plan the stretch between two places, make sure the output is not the
// source, and replace the output with the stretch, all or nothing.

#include "engine/audio_decoder.h"
#include "engine/file_access.h"
#include "engine/position_map.h"
#include "engine/song_place.h"
#include "engine/stretch_gain.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

// What to cut and where to write it. Paths are the file system's bytes. With no fade and no
// volume, the stretch's frames are copied as they stand.
struct StretchCut {
    std::string sourcePath;
    std::string outputPath;
    SongPlace start;
    SongPlace end;
    StretchGain gain;
};

// How a cut ended. On every outcome but `written` the output is as it was.
struct StretchCutResult {
    enum Outcome {
        written,
        sourceUnreadable, // the source could not be opened, or its frames not read, or it failed
                          // to read or changed while it was copied: see cause
        timeWithoutAudio, // a place given as a time or a frame in a source without MPEG audio
        noFrameOfSound,   // the source's audio is a frame that describes the stream (Xing/Info,
                          // VBRI) and no frame of sound
        freeFormat,       // the source's audio is a free-format stream, which is not cut
        startPastEnd,     // the start, a time or a frame, lies past the song's length
        endPastEnd,       // the end, a time or a frame, lies past the song's length
        endNotAfterStart, // the end names a place at or before the start's
        nothingBetween,   // the end is after the start, but no whole frame (no byte) lies between
        outputIsSource,   // the output path names the source itself
        outputUnwritable, // the output could not be replaced: see cause
        cancelled,        // stopped through CutHooks::cancelled
        gainNeedsLayerIII, // fades or a volume asked of a source without MPEG layer III audio
        volumeOutOfRange,  // the volume would take a granule's gain past 0 or 255: see volumeThatFits
        volumeClips,       // louder, the stretch would clip: see volumeThatFits
        clippingUnchecked, // louder, but the stretch could not be decoded to tell whether it clips
    } outcome = written;
    std::error_code cause;
    // The source's map, once it was read: what a message may tell of the song (its length).
    std::shared_ptr<const PositionMap> map;
    // For volumeOutOfRange and volumeClips: the volume nearest to the one asked for that fits,
    // in steps of 1.5 dB.
    int volumeThatFits = 0;
};

// How whoever runs a cut follows it and stops it.
struct CutHooks {
    // Called on the cut's thread with the bytes of the new output written so far and the bytes
    // it will hold: first with none written once the stretch is planned, before the output is
    // touched, then after each block written. Not called when planning fails.
    std::function<void(std::uint64_t written, std::uint64_t total)> progress;
    // Set on any thread to stop the cut at its next step (a read of the map's walk, the plan,
    // a block read or written, the flush, a link or rename): no such step begins after it. The
    // cut then ends as `cancelled`, with the output as it was.
    const std::atomic<bool>* cancelled = &neverCancelled;
};

// Runs the cut. `maps` keeps the source's map for the next cut or playback; a decoder of
// `decoders` checks that a louder volume does not clip (rewriteFrames). Called on one thread,
// the caller's, which it holds for the whole cut; the source is closed before this returns.
StretchCutResult cutStretch(FileAccess& files, PositionMaps& maps, const FrameDecoderFactory& decoders,
                            const StretchCut& cut, const CutHooks& hooks = {});
