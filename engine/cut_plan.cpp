// SPDX-License-Identifier: MIT
#include "engine/cut_plan.h"

#include <algorithm>
#include <limits>

namespace {

// A byte count from real arithmetic: truncated toward zero; beyond the 64-bit range, which
// only absurd marks reach, it saturates.
std::int64_t truncatedBytes(double value)
{
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// The bytes between two percentages of a file without audio. Offset and count are each
// truncated on their own, so the stretch may end one byte short of where truncating `end`
// percent would put it: 29 bytes marked 0 to 100 give 28.
std::optional<SourceRange> byteStretch(std::uint64_t length, std::int32_t start, std::int32_t end)
{
    const double onePercent = static_cast<double>(length) / 100.0;
    const std::int64_t offset = truncatedBytes(onePercent * start);
    const std::int64_t count =
        truncatedBytes(onePercent * (static_cast<double>(end) - static_cast<double>(start)));
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= length || count <= 0)
        return std::nullopt;
    const auto from = static_cast<std::uint64_t>(offset);
    return SourceRange{from, std::min(static_cast<std::uint64_t>(count), length - from)};
}

// A Xing field holds 32 bits; a longer stretch says as much as it can.
std::uint32_t field32(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The table of contents of frames [first, end): entry i is where the frame i percent of the
// way through them starts, in 256ths of their bytes, as LAME counts it (the Xing frame left
// out, so entry 0 is 0).
std::array<std::uint8_t, 100> tableOfContents(const PositionMap& source, std::uint64_t first, std::uint64_t end)
{
    const std::uint64_t frames = end - first;
    const std::uint64_t bytes = source.offsetOf(end) - source.offsetOf(first);
    std::array<std::uint8_t, 100> toc{};
    for (std::uint64_t i = 0; i < toc.size(); ++i) {
        const std::uint64_t at = source.offsetOf(first + i * frames / 100) - source.offsetOf(first);
        toc[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, at * 256 / bytes));
    }
    return toc;
}

// The output's own Xing/Info frame, for frames [first, end) of the source. The source's LAME
// extension comes along, with the encoder delay kept only when the stretch starts at the first
// frame and the padding only when it ends at the last: elsewhere they would cut sound off.
std::vector<std::uint8_t> xingFrameFor(const PositionMap& source, std::uint64_t first, std::uint64_t end)
{
    mp3::XingFrame fields;
    fields.variableBitRate = source.variableBitRate;
    if (source.xing) {
        fields.quality = source.xing->quality;
        fields.lameExtension = source.xing->lameExtension;
    }
    // The frame's size depends on what it holds, not on the values; the counts need the size.
    const std::uint64_t xingBytes = mp3::writeXingFrame(source.firstHeaderBytes, fields).size();
    const std::uint64_t bytes = xingBytes + source.offsetOf(end) - source.offsetOf(first);
    fields.frameCount = field32(end - first);
    fields.byteCount = field32(bytes);
    fields.toc = tableOfContents(source, first, end);
    if (fields.lameExtension) {
        const mp3::EncoderGaps gaps = mp3::encoderGaps(*fields.lameExtension);
        mp3::setEncoderGaps(*fields.lameExtension, {first == 0 ? gaps.delay : std::uint16_t{0},
                                                    end == source.frameCount() ? gaps.padding : std::uint16_t{0}});
        mp3::setMusicLength(*fields.lameExtension, field32(bytes));
    }
    return mp3::writeXingFrame(source.firstHeaderBytes, fields);
}

std::vector<OutputPiece> framesWithTags(const PositionMap& source, std::uint64_t first, std::uint64_t end)
{
    std::vector<OutputPiece> pieces;
    if (source.leadingTagBytes > 0)
        pieces.emplace_back(SourceRange{0, source.leadingTagBytes});
    // Xing/Info frames exist for layer III only; its own frames are what players meet.
    if (source.firstFrame.layer == 3 && (source.xing || source.variableBitRate))
        pieces.emplace_back(xingFrameFor(source, first, end));
    pieces.emplace_back(SourceRange{source.offsetOf(first), source.offsetOf(end) - source.offsetOf(first)});
    if (source.endsWithId3v1)
        pieces.emplace_back(SourceRange{source.fileLength - mp3::id3v1Bytes, mp3::id3v1Bytes});
    return pieces;
}

} // namespace

std::optional<std::vector<OutputPiece>> planCut(const PositionMap& source, std::int32_t startMark,
                                                std::int32_t endMark)
{
    if (!source.holdsAudio) {
        const std::optional<SourceRange> stretch = byteStretch(source.fileLength, startMark, endMark);
        if (!stretch)
            return std::nullopt;
        return std::vector<OutputPiece>{*stretch};
    }
    return planFrameCut(source, source.frameAt(startMark), source.frameAt(endMark));
}

std::optional<std::vector<OutputPiece>> planFrameCut(const PositionMap& source, std::uint64_t first,
                                                     std::uint64_t end)
{
    if (first >= end)
        return std::nullopt;
    return framesWithTags(source, first, end);
}
