// SPDX-License-Identifier: MIT
#pragma once

// Fades and a volume without decoding the sound or coding it again. Each granule of layer III
// audio has a global_gain, the step of its quantizer in units of 2^(1/4), 1.5 dB: one unit more
// and the granule decodes to its own samples times 2^(1/4), one unit less and to them divided
// by it. A GainPlan says what each granule's global_gain becomes for a stretch's fades and
// volume, and rewrites a frame by it. The cut rewrites the frames it writes so; a player that
// rewrites each frame it decodes, warm-up frames included, by the plan of the same stretch
// plays the very samples the cut's output decodes to.

#include "engine/position_map.h"
#include "engine/stretch_gain.h"

#include <cstdint>
#include <span>

// What a granule's global_gain becomes: moved by `steps`, or 0 (digital silence).
struct GranuleGain {
    int steps = 0;
    bool silent = false;
    friend bool operator==(const GranuleGain&, const GranuleGain&) = default;
};

// The lowest and the highest global_gain among the granules that a volume moves (those that
// carry data and are not silenced): a volume fits them from -lowest to 255 - highest steps.
// With none, any volume of the field's range fits.
struct GainSpan {
    int lowest = 255;
    int highest = 0;

    void take(int gain);
    void take(const GainSpan& other);
};

// The gain of every granule for the fades and volume of one stretch.
//
// The stretch is a run of frames of a song's layer III audio, and its samples are the ones a
// gapless decoding of the song gives for them, counted on the timeline of the song's decoding
// from its first frame: granule n changes that decoding's samples 576n + 1 to 576n + 1631, its
// own 576 and the synthesis filters' reach into the next two. The volume moves every granule.
// The fades are straight lines in dB (curveDecibels): a fade-in rises from its depth below at
// the stretch's first sample to 0 dB, a fade-out falls from 0 dB to its depth below at the
// stretch's last sample, and where they meet they add. A granule takes the lines' value at the
// middle of the samples it changes, to the nearest step; one that changes a sample beyond the
// outer edge of a fade, before the first sample or at and after the last, is silent, so that
// the stretch begins and ends in digital silence. A line falls by 2/k steps a granule, for the
// whole k of at least 2 that brings its depth nearest to 60 dB: 50 to 70 dB from 50 granules
// on (0.65 s at 44.1 kHz), and one step a granule, as deep as it is long, in a shorter fade.
// Its length is the fade's to within half a granule (6.5 ms at 44.1 kHz), so placed that the
// granules' middles meet it at whole steps, or within (q - 1)/2q of one for a line that
// repeats every q granules. Granules further apart leave more of their overlap's aliasing
// uncancelled; this way each 10 ms of a fade decodes to within 1 dB of its line. The same
// granule has the same gain in every channel, which mid/side stereo needs.
class GainPlan {
public:
    // The plan for frames [first, end) of `source`, a map of layer III audio.
    GainPlan(const PositionMap& source, std::uint64_t first, std::uint64_t end, const StretchGain& gain);

    // The stretch's samples: from the first frame's (not before the song's gapless start) to
    // the end frame's (not after the song's gapless end).
    PositionMap::SampleRange stretchSamples() const { return stretch_; }

    // Whether every granule keeps its gain: no fade and no volume.
    bool changesNothing() const { return gain_.changesNothing(); }

    // The level the fades and the volume give sample `sample` of the stretch (on the same
    // timeline), in dB from the source's: what its granules follow in steps.
    double curveDecibels(double sample) const;

    // The gain of granule `granule` (0 or 1) of frame k of the source, whether the frame lies in
    // the stretch, before it (warm-up) or after it.
    GranuleGain granuleGain(std::uint64_t frame, int granule) const;

    // Rewrites `bytes`, a whole frame that stands for frame k of the source (that frame as the
    // file holds it, or one rebuilt from it with the same side information but for
    // main_data_begin), in place: each granule's global_gain in each channel that carries data
    // (part2_3_length not 0) as granuleGain says, kept within 0 to 255, and, in a frame protected
    // by a CRC, the CRC to match, unless the frame's CRC did not match to begin with. Nothing
    // else changes; bytes that hold no layer III frame are left alone. Gives the global gains
    // that the volume moved, as they were.
    GainSpan rewrite(std::uint64_t frame, std::span<std::uint8_t> bytes) const;

private:
    // A fade as the granules take it: its length in granules from its outer edge, and how many
    // steps it falls by each granule towards that edge.
    struct Fade {
        double granules = 0;
        double stepsPerGranule = 0;
    };
    // `phase`: where the granules' middles lie from the fade's outer edge, in granules, less
    // whole granules.
    static Fade fadeOf(double seconds, int sampleRate, double phase);
    // How many steps a fade lowers a sample `fromOuterEdge` granules away from its outer edge.
    static double lowering(const Fade& fade, double fromOuterEdge);
    double loweringSteps(double sample) const;

    StretchGain gain_;
    int granulesPerFrame_;
    PositionMap::SampleRange stretch_;
    Fade fadeIn_;
    Fade fadeOut_;
};
