// SPDX-License-Identifier: MIT
#pragma once

#include "engine/file_access.h"
#include "engine/position_map.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What the cut writes for the stretch between two marks, as pieces of the output in order.
//
// A source with MPEG audio gives whole frames: the frames the marks name, from the frame the
// start mark names up to the one the end mark names, copied unchanged, and before them a few
// warm-up frames (warmUpFor, the first of them perhaps rebuilt to hold the bit reservoir) that
// let a decoder fill its reservoir and filters, so that the stretch decodes to the very
// samples the source decodes to there. The source's
// leading ID3v2 tag goes in front and its ID3v1 tag at the end, whole, so that title, artist
// and cover stay with the stretch. A layer III output gets a Xing/Info frame of its own before
// the frames when the source has one, varies in bit rate or the stretch has warm-up frames: it
// counts every frame written, and its LAME extension (the source's, or a new one) tells gapless
// decoders to drop the warm-up's samples, and the source's own encoder delay and padding where
// the stretch begins at the first frame or ends at the last. A source without MPEG audio gives
// the bytes between the two percentages of its length.
//
// nullopt when the stretch holds nothing: no whole frame (equal marks, the end before the
// start, a stretch shorter than a frame), or no byte of a file without audio; and for a
// free-format stream, whose bytes are MPEG audio that a cut by bytes would break.
std::optional<std::vector<OutputPiece>> planCut(SourceFile& file, const PositionMap& source, std::int32_t startMark,
                                                std::int32_t endMark);

// The frames a cut writes before the stretch's first, so that its first samples decode as they
// do in the whole song: the frames of the reservoir they draw on and of the filter overlap.
struct WarmUp {
    std::uint64_t frames = 0;
    // When not empty, the first of those frames rebuilt to need no bit reservoir
    // (mp3::selfContainedFrame), written in its place.
    std::vector<std::uint8_t> rebuiltFirst;
    // Frames of digital silence (mp3::silentFrame) written before all of them.
    std::uint64_t silentFrames = 0;
};

// The frames of a cut as written where they are not the source's as they stand (fades and a
// volume rewrite their gains): pieces as long as the frames they stand for, from the first
// warm-up frame (the rebuilt one, where there is one) to the stretch's end, and what the LAME
// extension then tells of them.
struct RewrittenFrames {
    std::vector<OutputPiece> pieces;
    std::uint16_t musicCrc = 0; // mp3::lameCrc of their bytes, after the silent warm-up frames
    int volumeSteps = 0;        // how many steps of 1.5 dB louder they are, for the ReplayGain
};

// The same for a source with MPEG audio and the frames [first, end) of it, however they were
// chosen, with the warm-up that warmUpFor gives; nullopt when end is not after first. Both are
// at most N. With `rewritten`, its pieces stand for the frames, and the LAME extension gets
// their music CRC and the ReplayGain of their volume.
std::optional<std::vector<OutputPiece>> planFrameCut(const PositionMap& source, std::uint64_t first,
                                                     std::uint64_t end, const WarmUp& warmUp,
                                                     const RewrittenFrames* rewritten = nullptr);

// The most warm-up frames a cut writes: their samples, less the decoder's delay of 529, must fit
// the 12 bits of the LAME extension's encoder delay (4 frames of MPEG 1, 8 of MPEG 2 and 2.5).
std::uint64_t mostWarmUpFrames(const mp3::FrameHeader& header);

// How much of the bit reservoir a layer III frame draws on and how much it holds.
struct ReservoirUse {
    std::uint32_t reachBack = 0;     // main_data_begin: bytes of main data areas before its own
    std::uint32_t mainDataBytes = 0; // its own main data area: the frame less its overhead
};

// How many of the frames in `before` (the frames up to and including the first frame of a
// stretch, in order) must be decoded before it for its first samples to come out as in the
// whole song: the frames whose output its first samples overlap (`overlapFrames` before it),
// and for each of those and itself the frames whose main data areas hold the reservoir it
// reaches back into. nullopt where a reservoir reaches back past the first frame given.
std::optional<std::uint64_t> warmUpFrames(std::span<const ReservoirUse> before, std::uint64_t overlapFrames);

// The warm-up of a cut starting at frame `first` of `source`, read from the file: the shortest
// from the filter overlap's frames to mostWarmUpFrames whose frames hold the reservoir drawn
// on (warmUpFrames), or whose first frame can be rebuilt to hold it; the shortest among them,
// where there is one, in which libmpg123 decodes the stretch in the phase it decodes the song
// in; the most that fit where there is none. A cut from the first frame needs no frames of the
// source, but one of a source without a Xing frame whose bit rate varies gets silent frames,
// as many as libmpg123's synthesis phase needs, so that its new Xing frame can carry a LAME
// extension: decoders drop the delay of 529 samples they would not drop from the source only
// where the extension tells them to drop more. No warm-up for other layers, which have no bit
// reservoir and no Xing frame to tell decoders to drop a warm-up. Where the frames cannot be
// read, all that may be written are taken.
WarmUp warmUpFor(SourceFile& file, const PositionMap& source, std::uint64_t first);
