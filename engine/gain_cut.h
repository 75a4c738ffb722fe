// SPDX-License-Identifier: MIT
#pragma once

// The frames of a cut with fades or a volume: those a plain cut writes, read from the source
// and rewritten by the stretch's GainPlan, once the volume is known to fit.

#include "engine/audio_decoder.h"
#include "engine/cut_plan.h"
#include "engine/gain_plan.h"
#include "engine/stretch_cut.h"

#include <atomic>
#include <cstdint>
#include <variant>

// Frames [first, end) of `source`, of layer III audio, with `warmUp` before them, as
// planFrameCut writes them, each rewritten by the GainPlan of `gain`; frames it leaves as they
// are stay runs of the source. Refused, with the volume nearest to the one asked for that
// would not be refused (StretchCutResult::volumeThatFits):
//  - volumeOutOfRange: the volume would move the global_gain of a granule that it moves past 0
//    or 255;
//  - volumeClips: louder, the stretch would clip. It is decoded with a decoder of `decoders`
//    from the frames rewritten for the fades alone, and the volume must keep its loudest
//    sample, less half a step of rounding, within 16 bits;
//  - clippingUnchecked: louder, but no decoder could be had, or it failed, so nothing tells
//    whether it clips.
// sourceUnreadable where the frames can no longer be read, and cancelled once `cancelled` is
// set. Reads the frames once, in blocks; holds in memory only the frames it changes.
std::variant<RewrittenFrames, StretchCutResult> rewriteFrames(SourceFile& file, const PositionMap& source,
                                                              std::uint64_t first, std::uint64_t end,
                                                              const WarmUp& warmUp, const StretchGain& gain,
                                                              const FrameDecoderFactory& decoders,
                                                              const std::atomic<bool>& cancelled);
