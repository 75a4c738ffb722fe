// SPDX-License-Identifier: MIT
#include "engine/stretch_cut.h"

#include "engine/cut_plan.h"
#include "engine/gain_cut.h"

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace {

// The output's pieces, or why there are none.
using Plan = std::variant<std::vector<OutputPiece>, StretchCutResult>;

Plan refusal(StretchCutResult::Outcome outcome)
{
    return StretchCutResult{outcome, {}, nullptr};
}

Plan planOrNothingBetween(std::optional<std::vector<OutputPiece>> pieces)
{
    if (!pieces)
        return refusal(StretchCutResult::nothingBetween);
    return std::move(*pieces);
}

// A file without MPEG audio is cut by the percentages of its bytes.
Plan planBytes(SourceFile& file, const PositionMap& map, const SongPlace& start, const SongPlace& end)
{
    const auto* from = std::get_if<Percent>(&start);
    const auto* to = std::get_if<Percent>(&end);
    if (!from || !to)
        return refusal(StretchCutResult::timeWithoutAudio);
    if (to->value <= from->value)
        return refusal(StretchCutResult::endNotAfterStart);
    return planOrNothingBetween(planCut(file, map, from->value, to->value));
}

// The frames between the places, with their gains rewritten when fades or a volume are asked.
Plan planFrames(SourceFile& file, const PositionMap& map, const StretchCut& cut, const FrameDecoderFactory& decoders,
                const std::atomic<bool>& cancelled)
{
    const std::optional<std::uint64_t> first = frameOf(map, cut.start);
    if (!first)
        return refusal(StretchCutResult::startPastEnd);
    const std::optional<std::uint64_t> last = frameOf(map, cut.end);
    if (!last)
        return refusal(StretchCutResult::endPastEnd);
    if (percentOf(map, cut.end) <= percentOf(map, cut.start))
        return refusal(StretchCutResult::endNotAfterStart);
    const WarmUp warmUp = warmUpFor(file, map, *first);
    if (cut.gain.changesNothing() || *last <= *first)
        return planOrNothingBetween(planFrameCut(map, *first, *last, warmUp));
    const auto frames = rewriteFrames(file, map, *first, *last, warmUp, cut.gain, decoders, cancelled);
    if (const auto* failure = std::get_if<StretchCutResult>(&frames))
        return *failure;
    return planOrNothingBetween(planFrameCut(map, *first, *last, warmUp, &std::get<RewrittenFrames>(frames)));
}

// Fades and volume rewrite layer III granules; other audio has none.
bool gainIsPossible(const PositionMap& map, const StretchGain& gain)
{
    return gain.changesNothing() || (map.holdsAudio && map.firstFrame.layer == 3);
}

// What the source's map allows: its frames, the bytes of a file without MPEG audio, or nothing
// from audio that holds no frame of sound or is not framed (free format), which a cut by bytes
// would break, nor where fades or a volume are asked of audio without layer III granules.
Plan planFor(SourceFile& file, const PositionMap& map, const StretchCut& cut, const FrameDecoderFactory& decoders,
             const std::atomic<bool>& cancelled)
{
    if (map.freeFormat)
        return refusal(StretchCutResult::freeFormat);
    if (!gainIsPossible(map, cut.gain))
        return refusal(StretchCutResult::gainNeedsLayerIII);
    if (!map.holdsAudio)
        return planBytes(file, map, cut.start, cut.end);
    if (map.frameCount() == 0)
        return refusal(StretchCutResult::noFrameOfSound);
    return planFrames(file, map, cut, decoders, cancelled);
}

std::uint64_t bytesOf(std::span<const OutputPiece> pieces)
{
    std::uint64_t total = 0;
    for (const OutputPiece& piece : pieces) {
        const auto* range = std::get_if<SourceRange>(&piece);
        total += range ? range->length : std::get<std::vector<std::uint8_t>>(piece).size();
    }
    return total;
}

// What replaceFile() is to report: the bytes written of `total` to the hooks, and whether the
// cut goes on.
WriteProgress writeProgressFor(const CutHooks& hooks, std::uint64_t total)
{
    return [&hooks, total](std::uint64_t written) {
        if (hooks.progress)
            hooks.progress(written, total);
        return !hooks.cancelled->load(std::memory_order_relaxed);
    };
}

} // namespace

StretchCutResult cutStretch(FileAccess& files, PositionMaps& maps, const FrameDecoderFactory& decoders,
                            const StretchCut& cut, const CutHooks& hooks)
{
    const OpenedSource source = files.openSource(cut.sourcePath);
    if (!source.file)
        return {StretchCutResult::sourceUnreadable, source.cause, nullptr};
    const std::shared_ptr<const PositionMap> map = maps.mapOf(*source.file, *hooks.cancelled);
    if (hooks.cancelled->load())
        return {StretchCutResult::cancelled, {}, map};
    if (!map)
        return {StretchCutResult::sourceUnreadable, std::make_error_code(std::errc::io_error), nullptr};
    // What could be read is not the song: cutting it would pass a part off as the whole.
    if (map->readError)
        return {StretchCutResult::sourceUnreadable, map->readError, nullptr};
    const Plan plan = planFor(*source.file, *map, cut, decoders, *hooks.cancelled);
    if (const auto* failure = std::get_if<StretchCutResult>(&plan)) {
        StretchCutResult result = *failure;
        result.map = map;
        return result;
    }
    if (hooks.cancelled->load())
        return {StretchCutResult::cancelled, {}, map};

    const auto& pieces = std::get<std::vector<OutputPiece>>(plan);
    const std::uint64_t total = bytesOf(pieces);
    if (hooks.progress)
        hooks.progress(0, total);
    // Replacing the source would destroy the very bytes being cut.
    if (source.file->isSameFileAs(cut.outputPath))
        return {StretchCutResult::outputIsSource, {}, map};
    const std::error_code cause = files.replaceFile(cut.outputPath, *source.file, pieces, writeProgressFor(hooks, total));
    if (cause == std::errc::operation_canceled)
        return {StretchCutResult::cancelled, {}, map};
    if (cause.category() == sourceFailureCategory())
        return {StretchCutResult::sourceUnreadable, cause, map};
    return {cause ? StretchCutResult::outputUnwritable : StretchCutResult::written, cause, map};
}
