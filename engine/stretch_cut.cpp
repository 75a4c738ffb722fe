// SPDX-License-Identifier: MIT
#include "engine/stretch_cut.h"

#include "engine/cut_plan.h"

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace {

// The output's pieces, or the outcome that says why there are none.
using Plan = std::variant<std::vector<OutputPiece>, StretchCutResult::Outcome>;

Plan planOrNothingBetween(std::optional<std::vector<OutputPiece>> pieces)
{
    if (!pieces)
        return StretchCutResult::nothingBetween;
    return std::move(*pieces);
}

// A file without MPEG audio is cut by the percentages of its bytes.
Plan planBytes(SourceFile& file, const PositionMap& map, const SongPlace& start, const SongPlace& end)
{
    const auto* from = std::get_if<Percent>(&start);
    const auto* to = std::get_if<Percent>(&end);
    if (!from || !to)
        return StretchCutResult::timeWithoutAudio;
    if (to->value <= from->value)
        return StretchCutResult::endNotAfterStart;
    return planOrNothingBetween(planCut(file, map, from->value, to->value));
}

Plan planFrames(SourceFile& file, const PositionMap& map, const SongPlace& start, const SongPlace& end)
{
    const std::optional<std::uint64_t> first = frameOf(map, start);
    if (!first)
        return StretchCutResult::startPastEnd;
    const std::optional<std::uint64_t> last = frameOf(map, end);
    if (!last)
        return StretchCutResult::endPastEnd;
    if (percentOf(map, end) <= percentOf(map, start))
        return StretchCutResult::endNotAfterStart;
    return planOrNothingBetween(planFrameCut(map, *first, *last, warmUpFor(file, map, *first)));
}

// What the source's map allows: its frames, the bytes of a file without MPEG audio, or nothing
// from audio that holds no frame of sound or is not framed (free format), which a cut by bytes
// would break.
Plan planFor(SourceFile& file, const PositionMap& map, const SongPlace& start, const SongPlace& end)
{
    if (map.freeFormat)
        return StretchCutResult::freeFormat;
    if (!map.holdsAudio)
        return planBytes(file, map, start, end);
    if (map.frameCount() == 0)
        return StretchCutResult::noFrameOfSound;
    return planFrames(file, map, start, end);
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

StretchCutResult cutStretch(FileAccess& files, PositionMaps& maps, const StretchCut& cut, const CutHooks& hooks)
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
    const Plan plan = planFor(*source.file, *map, cut.start, cut.end);
    if (const auto* failure = std::get_if<StretchCutResult::Outcome>(&plan))
        return {*failure, {}, map};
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
