// SPDX-License-Identifier: MIT
#include "engine/song_loudness.h"

#include "engine/frame_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double fullScale = 32768.0;

// Collects the levels of consecutive frames and hands them on a part at a time.
class PartCollector {
public:
    explicit PartCollector(const LoudnessHooks& hooks) : hooks(hooks) { part.levels.reserve(hooks.partFrames); }

    void add(float level)
    {
        part.levels.push_back(level);
        if (part.levels.size() == hooks.partFrames)
            handOn();
    }

    // The frames collected since the last part, if any.
    void handOn()
    {
        if (part.levels.empty())
            return;
        const std::uint64_t next = part.firstFrame + part.levels.size();
        hooks.measured(std::exchange(part, LoudnessPart{next, {}}));
        part.levels.reserve(hooks.partFrames);
    }

private:
    const LoudnessHooks& hooks;
    LoudnessPart part;
};

} // namespace

float frameLevel(std::span<const std::int16_t> samples)
{
    if (samples.empty())
        return silenceLevel;
    double sum = 0;
    for (const std::int16_t sample : samples)
        sum += double(sample) * sample;
    const double meanSquare = sum / double(samples.size()) / (fullScale * fullScale);
    if (meanSquare <= 0)
        return silenceLevel;
    return std::max(silenceLevel, float(10 * std::log10(meanSquare)));
}

// From frame 0 a decoder needs no frame before it, so every frame's level is the sound the
// whole song's decoding gives it.
void measureLoudness(SourceFile& file, const PositionMap& map, FrameDecoder& decoder, const LoudnessHooks& hooks)
{
    if (!map.holdsAudio)
        return;
    PartCollector parts(hooks);
    FrameReader frames(file, map.offsetOf(0), map.audioEnd, map.firstFrame, hooks.cancelled);
    for (std::uint64_t k = 0; k < map.frameCount() && !hooks.cancelled; ++k) {
        const std::optional<FrameReader::Frame> frame = frames.next();
        if (!frame)
            break;
        const std::optional<DecodedFrame> sound = decoder.decode(frame->bytes);
        if (!sound)
            break;
        parts.add(frameLevel(sound->samples));
    }
    if (!hooks.cancelled)
        parts.handOn();
}

std::vector<std::optional<float>> loudnessColumns(const SongLoudness& loudness, std::size_t columns)
{
    std::vector<std::optional<float>> shown(columns);
    if (loudness.frameCount == 0)
        return shown;
    const float floor = loudPartsLevel(loudness.levels) - quietDepth;
    const auto loudness01 = [floor](float level) { return std::clamp((level - floor) / quietDepth, 0.0f, 1.0f); };
    const std::uint64_t measured = loudness.levels.size();
    for (std::size_t c = 0; c < columns; ++c) {
        // Each column shows a frame at least, the columns of a short song the same one.
        const std::uint64_t first = std::min(c * loudness.frameCount / columns, loudness.frameCount - 1);
        const std::uint64_t end = std::min(std::max(first + 1, (c + 1) * loudness.frameCount / columns), measured);
        if (first >= end)
            continue;
        float sum = 0;
        for (std::uint64_t k = first; k < end; ++k)
            sum += loudness01(loudness.levels[k]);
        shown[c] = sum / float(end - first);
    }
    return shown;
}

float loudPartsLevel(std::span<const float> levels)
{
    if (levels.empty())
        return silenceLevel;
    std::vector<float> sorted(levels.begin(), levels.end());
    const auto at = sorted.begin() + std::ptrdiff_t(sorted.size() * 95 / 100);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
}
