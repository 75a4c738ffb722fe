// SPDX-License-Identifier: MIT
#include "engine/gain_cut.h"

#include "engine/mp3_framing.h"
#include "engine/xing_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

using Bytes = std::span<const std::uint8_t>;

// Frames are read in blocks of about this many bytes (one frame at least).
constexpr std::uint64_t readBlockBytes = 256 * 1024;

constexpr int highestGlobalGain = 255;

// The output's pieces, frame after frame: runs of the source and runs of bytes of its own,
// each as long as it can be.
class PieceList {
public:
    void addSource(SourceRange range)
    {
        auto* last = pieces_.empty() ? nullptr : std::get_if<SourceRange>(&pieces_.back());
        if (last && last->offset + last->length == range.offset)
            last->length += range.length;
        else
            pieces_.emplace_back(range);
    }

    void addOwn(Bytes bytes)
    {
        auto* last = pieces_.empty() ? nullptr : std::get_if<std::vector<std::uint8_t>>(&pieces_.back());
        if (!last)
            last = &std::get<std::vector<std::uint8_t>>(pieces_.emplace_back(std::vector<std::uint8_t>()));
        last->insert(last->end(), bytes.begin(), bytes.end());
    }

    std::vector<OutputPiece> take() { return std::move(pieces_); }

private:
    std::vector<OutputPiece> pieces_;
};

// The loudest sample of a stretch as a decoder gives it, frame after frame: the samples of
// frame k lie from k * samples per frame on, on the song's timeline, as the player places them.
class PeakMeter {
public:
    PeakMeter(std::unique_ptr<FrameDecoder> decoder, PositionMap::SampleRange stretch, std::uint64_t samplesPerFrame)
        : decoder_(std::move(decoder)), stretch_(stretch), samplesPerFrame_(samplesPerFrame)
    {
    }

    // Decodes `bytes`, frame k (and what follows it to the next frame); false once the decoder
    // has failed for good.
    bool decode(std::uint64_t frame, Bytes bytes)
    {
        const std::optional<mp3::FrameHeader> header = mp3::parseFrameHeader(bytes);
        const std::optional<DecodedFrame> sound =
            decoder_->decode(bytes.first(header ? std::min<std::size_t>(header->frameBytes, bytes.size()) : bytes.size()));
        if (!sound)
            return false;
        const auto channels = static_cast<std::size_t>(std::max(sound->format.channels, 1));
        const std::uint64_t start = frame * samplesPerFrame_;
        for (std::size_t i = 0; i < sound->samples.size(); ++i) {
            const std::uint64_t at = start + i / channels;
            if (at >= stretch_.begin && at < stretch_.end)
                peak_ = std::max(peak_, std::abs(static_cast<int>(sound->samples[i])));
        }
        return true;
    }

    int peak() const { return peak_; }

private:
    std::unique_ptr<FrameDecoder> decoder_;
    PositionMap::SampleRange stretch_;
    std::uint64_t samplesPerFrame_;
    int peak_ = 0;
};

// Whether a volume of `steps` makes a sample clip whose 16-bit value is `peak`: its exact value
// lies within half a step of it, and a decoder rounds it to the nearest 16-bit value.
bool clips(int peak, int steps)
{
    return std::exp2(steps / 4.0) * (peak + 0.5) > 32767.5;
}

int mostStepsWithoutClipping(int peak)
{
    int steps = 0;
    while (steps < highestGlobalGain && !clips(peak, steps + 1))
        ++steps;
    return steps;
}

// The volume nearest to `steps` that keeps every granule it moves within 0 to 255 and, louder,
// the loudest sample `peak` from clipping.
int volumeThatFits(int steps, const GainSpan& moved, std::optional<int> peak)
{
    if (steps < 0)
        return std::max(steps, -moved.lowest);
    const int most = std::min(highestGlobalGain - moved.highest, peak ? mostStepsWithoutClipping(*peak) : highestGlobalGain);
    return std::min(steps, most);
}

StretchCutResult refused(StretchCutResult::Outcome outcome, std::error_code cause = {}, int volumeThatFits = 0)
{
    StretchCutResult result{outcome, cause, nullptr};
    result.volumeThatFits = volumeThatFits;
    return result;
}

// The music CRC runs over every frame after the Xing frame: the silent warm-up frames come first.
std::uint16_t crcOfSilentFrames(const PositionMap& source, const WarmUp& warmUp)
{
    std::uint16_t crc = 0;
    if (warmUp.silentFrames == 0)
        return crc;
    const std::vector<std::uint8_t> silent = mp3::silentFrame(source.firstHeaderBytes);
    for (std::uint64_t n = 0; n < warmUp.silentFrames; ++n)
        crc = mp3::lameCrc(silent, crc);
    return crc;
}

} // namespace

std::variant<RewrittenFrames, StretchCutResult> rewriteFrames(SourceFile& file, const PositionMap& source,
                                                              std::uint64_t first, std::uint64_t end,
                                                              const WarmUp& warmUp, const StretchGain& gain,
                                                              const FrameDecoderFactory& decoders,
                                                              const std::atomic<bool>& cancelled)
{
    const GainPlan plan(source, first, end, gain);
    // Louder, the stretch is decoded with its fades at its own volume, to find its loudest sample.
    const GainPlan fadesAlone(source, first, end, {gain.fadeInSeconds, gain.fadeOutSeconds, 0});
    std::optional<PeakMeter> meter;
    if (gain.volumeSteps > 0) {
        std::unique_ptr<FrameDecoder> decoder = decoders ? decoders() : nullptr;
        if (!decoder)
            return refused(StretchCutResult::clippingUnchecked);
        meter.emplace(std::move(decoder), plan.stretchSamples(), source.firstFrame.samplesPerFrame);
    }

    const std::uint64_t from = first - warmUp.frames;
    RewrittenFrames rewritten{{}, crcOfSilentFrames(source, warmUp), gain.volumeSteps};
    PieceList pieces;
    GainSpan moved;
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> heard;
    for (std::uint64_t k = from; k < end;) {
        if (cancelled.load(std::memory_order_relaxed))
            return refused(StretchCutResult::cancelled);
        std::uint64_t blockEnd = k + 1;
        while (blockEnd < end && source.offsetOf(blockEnd + 1) - source.offsetOf(k) <= readBlockBytes)
            ++blockEnd;
        block.resize(source.offsetOf(blockEnd) - source.offsetOf(k));
        const std::optional<std::size_t> got = file.readAt(source.offsetOf(k), block);
        if (!got)
            return refused(StretchCutResult::sourceUnreadable, std::make_error_code(std::errc::io_error));
        if (*got != block.size())
            return refused(StretchCutResult::sourceUnreadable, sourceChanged());
        for (std::uint64_t j = k; j < blockEnd; ++j) {
            const SourceRange range{source.offsetOf(j), source.offsetOf(j + 1) - source.offsetOf(j)};
            const bool rebuilt = j == from && !warmUp.rebuiltFirst.empty();
            const Bytes original =
                rebuilt ? Bytes(warmUp.rebuiltFirst) : Bytes(block).subspan(range.offset - source.offsetOf(k), range.length);
            frame.assign(original.begin(), original.end());
            moved.take(plan.rewrite(j, frame));
            rewritten.musicCrc = mp3::lameCrc(frame, rewritten.musicCrc);
            if (rebuilt || !std::equal(frame.begin(), frame.end(), original.begin()))
                pieces.addOwn(frame);
            else
                pieces.addSource(range);
            if (meter) {
                heard.assign(original.begin(), original.end());
                fadesAlone.rewrite(j, heard);
                if (!meter->decode(j, heard))
                    return refused(StretchCutResult::clippingUnchecked);
            }
        }
        k = blockEnd;
    }

    const std::optional<int> peak = meter ? std::optional(meter->peak()) : std::nullopt;
    const int fits = volumeThatFits(gain.volumeSteps, moved, peak);
    if (fits != gain.volumeSteps) {
        const bool pastRange = gain.volumeSteps < 0 || gain.volumeSteps > highestGlobalGain - moved.highest;
        return refused(pastRange ? StretchCutResult::volumeOutOfRange : StretchCutResult::volumeClips, {}, fits);
    }
    rewritten.pieces = pieces.take();
    return rewritten;
}
