// SPDX-License-Identifier: MIT
#include "engine/gain_plan.h"

#include "engine/side_info.h"

#include <algorithm>
#include <cmath>

namespace {

// How far a fade reaches down at its outer edge: 60 dB.
constexpr double fadeDepthSteps = 40;

// The samples of the song's decoding that granule n changes: 576n + 1 to 576n + 1631.
constexpr std::uint64_t firstChanged = 1;
constexpr std::uint64_t lastChanged = 1631;
constexpr std::uint64_t middleChanged = 816;

constexpr int highestGlobalGain = 255;

// Where the granules' middles lie from a sample, in granules, less whole granules: the part
// of a granule from `sample` on to the next middle.
double phaseAfter(std::uint64_t sample)
{
    const std::uint64_t granule = mp3::samplesPerGranule;
    return static_cast<double>((middleChanged % granule + granule - sample % granule) % granule) / granule;
}

// The same, from a sample back to the last middle before it.
double phaseBefore(std::uint64_t sample)
{
    const std::uint64_t granule = mp3::samplesPerGranule;
    return static_cast<double>((sample % granule + granule - middleChanged % granule) % granule) / granule;
}

} // namespace

void GainSpan::take(int gain)
{
    lowest = std::min(lowest, gain);
    highest = std::max(highest, gain);
}

void GainSpan::take(const GainSpan& other)
{
    lowest = std::min(lowest, other.lowest);
    highest = std::max(highest, other.highest);
}

GainPlan::GainPlan(const PositionMap& source, std::uint64_t first, std::uint64_t end, const StretchGain& gain)
    : gain_(gain), granulesPerFrame_(mp3::granulesPerFrame(source.firstFrame)),
      stretch_(source.gaplessSamplesOf(first, end))
{
    fadeIn_ = fadeOf(gain.fadeInSeconds, source.firstFrame.sampleRate, phaseAfter(stretch_.begin));
    fadeOut_ = fadeOf(gain.fadeOutSeconds, source.firstFrame.sampleRate, phaseBefore(stretch_.end));
}

// A line that falls by 2/k steps a granule meets the granules' middles at fractions of a step
// that repeat every k granules, or every k/2 for an even k: 0, 1/q, ..., (q - 1)/q of a step
// for the q granules of a round, moved by half of 1/q when q is even. The nearest whole steps
// then lie at most (q - 1)/2q of a step from the line.
GainPlan::Fade GainPlan::fadeOf(double seconds, int sampleRate, double phase)
{
    if (!(seconds > 0))
        return {};
    const double granules = seconds * sampleRate / static_cast<double>(mp3::samplesPerGranule);
    const long k = std::max(2L, std::lround(2 * granules / fadeDepthSteps));
    const double fromWholeSteps = k % 4 == 0 ? 0.5 : 0;
    const double length = phase + fromWholeSteps + std::round(granules - phase - fromWholeSteps);
    return {std::max(length, 0.0), 2.0 / static_cast<double>(k)};
}

double GainPlan::lowering(const Fade& fade, double fromOuterEdge)
{
    return fromOuterEdge < fade.granules ? fade.stepsPerGranule * (fade.granules - fromOuterEdge) : 0;
}

double GainPlan::loweringSteps(double sample) const
{
    const auto granule = static_cast<double>(mp3::samplesPerGranule);
    return lowering(fadeIn_, (sample - static_cast<double>(stretch_.begin)) / granule) +
           lowering(fadeOut_, (static_cast<double>(stretch_.end) - sample) / granule);
}

double GainPlan::curveDecibels(double sample) const
{
    return decibelsPerStep * (gain_.volumeSteps - loweringSteps(sample));
}

GranuleGain GainPlan::granuleGain(std::uint64_t frame, int granule) const
{
    const std::uint64_t start =
        (frame * static_cast<std::uint64_t>(granulesPerFrame_) + static_cast<std::uint64_t>(granule)) *
        mp3::samplesPerGranule;
    const bool beforeFadeIn = gain_.fadeInSeconds > 0 && start + firstChanged < stretch_.begin;
    const bool afterFadeOut = gain_.fadeOutSeconds > 0 && start + lastChanged >= stretch_.end;
    if (beforeFadeIn || afterFadeOut)
        return {0, true};
    const auto lowered = std::lround(loweringSteps(static_cast<double>(start + middleChanged)));
    return {gain_.volumeSteps - static_cast<int>(lowered), false};
}

GainSpan GainPlan::rewrite(std::uint64_t frame, std::span<std::uint8_t> bytes) const
{
    GainSpan moved;
    const std::optional<mp3::FrameHeader> header = mp3::parseFrameHeader(bytes);
    if (!header || header->layer != 3 || bytes.size() < mp3::frameOverheadBytes(*header))
        return moved;
    const std::uint16_t crcBefore = header->protectedByCrc ? mp3::protectionCrc(bytes, *header) : 0;
    const std::span<std::uint8_t> side = mp3::sideInfoOf(bytes, *header);
    for (int granule = 0; granule < granulesPerFrame_; ++granule) {
        const GranuleGain gain = granuleGain(frame, granule);
        for (int channel = 0; channel < header->channels; ++channel) {
            using enum mp3::GranuleField;
            if (mp3::granuleField(side, *header, granule, channel, part2_3_length) == 0)
                continue;
            const auto was = static_cast<int>(mp3::granuleField(side, *header, granule, channel, global_gain));
            if (!gain.silent)
                moved.take(was);
            const int now = gain.silent ? 0 : std::clamp(was + gain.steps, 0, highestGlobalGain);
            mp3::setGranuleField(side, *header, granule, channel, global_gain, static_cast<std::uint32_t>(now));
        }
    }
    if (header->protectedByCrc) {
        // A CRC that did not match stays off by as much, so that a damaged frame still reads as one.
        const auto stored = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
        const auto crc = static_cast<std::uint16_t>(stored ^ crcBefore ^ mp3::protectionCrc(bytes, *header));
        bytes[4] = static_cast<std::uint8_t>(crc >> 8);
        bytes[5] = static_cast<std::uint8_t>(crc);
    }
    return moved;
}
