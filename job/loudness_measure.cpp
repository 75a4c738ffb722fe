// SPDX-License-Identifier: MIT
#include "job/loudness_measure.h"

#include "job/job_state.h"
#include "job/job_view.h"
#include "job/marking.h"
#include "job/work_thread.h"

#include <functional>
#include <new>
#include <utility>

namespace {

// What the loudness thread runs: the measure, each part posted to the window as it is
// measured. A decoder that cannot be had, or memory that runs out, ends the measure early: the
// loudness measured so far is all the window shows, and the job goes on without the rest.
std::function<void()> measureWork(HandlerContext& context, std::shared_ptr<LoudnessMeasure> measure,
                                  std::shared_ptr<SourceFile> file, std::shared_ptr<const PositionMap> map)
{
    return [makeDecoder = context.makeDecoder, news = context.view.loudnessNewsTarget(), measure = std::move(measure),
            file = std::move(file), map = std::move(map)] {
        try {
            const std::unique_ptr<FrameDecoder> decoder = makeDecoder();
            if (!decoder)
                return;
            const auto post = [&](LoudnessPart part) { news->measured(measure->number, std::move(part)); };
            measureLoudness(*file, *map, *decoder, {post, measure->cancelled});
        } catch (const std::bad_alloc&) {
        }
    };
}

} // namespace

void measureSourceLoudness(HandlerContext& context, std::unique_ptr<SourceFile> file,
                           std::shared_ptr<const PositionMap> map)
{
    stopLoudnessMeasure(context);
    JobState& state = context.state;
    if (!map->holdsAudio)
        return;
    state.loudness = {map->frameCount(), double(map->firstFrame.sampleRate) / map->firstFrame.samplesPerFrame, {}};
    auto measure = std::make_shared<LoudnessMeasure>(++state.loudnessMeasuresStarted);
    context.loudnessThread.start(measureWork(context, measure, std::move(file), std::move(map)));
    state.loudnessMeasure = std::move(measure);
}

// Parts come in order, each beginning where the last ended.
void onLoudnessMeasured(HandlerContext& context, std::uint64_t measure, const LoudnessPart& part)
{
    JobState& state = context.state;
    if (!state.loudnessMeasure || state.loudnessMeasure->number != measure)
        return;
    std::vector<float>& levels = state.loudness.levels;
    levels.insert(levels.end(), part.levels.begin(), part.levels.end());
    context.view.showLoudness(state.loudness);
}

void stopLoudnessMeasure(HandlerContext& context)
{
    if (!context.state.loudnessMeasure)
        return;
    cancelLoudnessMeasure(context);
    context.loudnessThread.join();
}

void cancelLoudnessMeasure(HandlerContext& context)
{
    if (!context.state.loudnessMeasure)
        return;
    context.state.loudnessMeasure->cancelled = true;
    context.state.loudnessMeasure = nullptr;
}

void forgetLoudness(HandlerContext& context)
{
    stopLoudnessMeasure(context);
    context.state.loudness = {};
    context.view.showLoudness(context.state.loudness);
}

std::optional<std::uint64_t> pauseStepTarget(const JobState& state, std::uint64_t markFrame,
                                             PauseDirection direction)
{
    return nearestPause(state.loudness, markFrame, direction);
}

void onPauseStepPressed(HandlerContext& context, PauseDirection direction)
{
    const std::optional<std::uint64_t> mark = currentMarkFrame(context.state);
    if (!mark)
        return;
    if (const std::optional<std::uint64_t> to = pauseStepTarget(context.state, *mark, direction))
        moveCurrentMarkTo(context, *to);
}
