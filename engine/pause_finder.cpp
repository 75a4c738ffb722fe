// SPDX-License-Identifier: MIT
#include "engine/pause_finder.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// Frames [begin, end).
struct FrameRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t size() const { return end - begin; }
};

// Frames at or below a level, their whole runs found from any frame among them.
class QuietFrames {
public:
    QuietFrames(std::span<const float> levels, float quietLevel) : levels(levels), quietLevel(quietLevel) {}

    bool at(std::uint64_t k) const { return k < levels.size() && levels[k] <= quietLevel; }

    // The whole run of quiet frames that frame k is in. Precondition: at(k).
    FrameRange runAround(std::uint64_t k) const
    {
        // The run starts as frame k alone and grows both ways while the neighbours are quiet; at()
        // is false past the last level, so the upward scan stops there. E.g. quiet frames 3..6 and
        // k = 5 give {3, 7}.
        FrameRange run{k, k + 1};
        while (run.begin > 0 && at(run.begin - 1))
            --run.begin;
        while (at(run.end))
            ++run.end;
        return run;
    }

    // The quietest frame of `frames`; of frames equally quiet, the one nearest their middle.
    std::uint64_t quietest(FrameRange frames) const
    {
        // The lower middle for an even count: frames {4, 8} give (4 + 8 - 1) / 2 = 5. Because the
        // comparison below is strict, of two frames equally quiet and equally far from the middle,
        // the earlier one stays.
        const std::uint64_t middle = (frames.begin + frames.end - 1) / 2;
        std::uint64_t best = frames.begin;
        for (std::uint64_t k = frames.begin + 1; k < frames.end; ++k) {
            const bool quieter = levels[k] < levels[best];
            const bool asQuietNearer = levels[k] == levels[best] && distance(k, middle) < distance(best, middle);
            if (quieter || asQuietNearer)
                best = k;
        }
        return best;
    }

private:
    static std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

    std::span<const float> levels;
    float quietLevel;
};

// The whole frames that last at least `seconds`.
std::uint64_t framesLasting(double seconds, double framesPerSecond)
{
    // The tiny subtraction keeps a product that floating-point rounding puts a hair above a whole
    // number from costing an extra frame: a product meant to be exactly 6 gives 6, not 7.
    return std::uint64_t(std::ceil(seconds * framesPerSecond - 1e-9));
}

bool isBeyond(std::uint64_t k, std::uint64_t from, PauseDirection direction)
{
    return direction == PauseDirection::later ? k > from : k < from;
}

} // namespace

std::optional<std::uint64_t> nearestPause(const SongLoudness& loudness, std::uint64_t from, PauseDirection direction)
{
    const std::span<const float> levels = loudness.levels;
    const QuietFrames quiet(levels, loudPartsLevel(levels) - quietDepth);
    // The pause length in whole frames, never less than one frame.
    const std::uint64_t shortest =
        std::max<std::uint64_t>(1, framesLasting(shortestPauseSeconds, loudness.framesPerSecond));
    const auto reach = std::uint64_t(pauseReachSeconds * loudness.framesPerSecond);
    // The frames within reach, clipped to 0 and to the frames measured. The +1 includes frame from
    // + reach itself: from 100 with reach 400 gives {0, min(501, size)}.
    const FrameRange within{from > reach ? from - reach : 0, std::min<std::uint64_t>(from + reach + 1, levels.size())};

    std::optional<std::uint64_t> nearest;
    for (std::uint64_t k = within.begin; k < within.end; ++k) {
        if (!quiet.at(k))
            continue;
        const FrameRange run = quiet.runAround(k);
        // Jumping to the run's end skips its remaining frames. The loop's ++k then passes run.end,
        // which is not quiet, so no run is missed.
        k = run.end;
        // Length is judged on the whole run, even the part outside the window, so a pause crossing
        // the window's edge still counts in full.
        if (run.size() < shortest)
            continue;
        const std::uint64_t target =
            quiet.quietest({std::max(run.begin, within.begin), std::min(run.end, within.end)});
        // Runs are visited in increasing order. Going later, the first target past `from` is kept.
        // Going earlier, each later target below `from` replaces the previous one.
        const bool nearer = !nearest || (direction == PauseDirection::later ? target < *nearest : target > *nearest);
        if (isBeyond(target, from, direction) && nearer)
            nearest = target;
    }
    return nearest;
}
