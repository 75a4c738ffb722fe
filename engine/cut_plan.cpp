// SPDX-License-Identifier: MIT
#include "engine/cut_plan.h"

#include "engine/frame_reader.h"
#include "engine/reservoir_frame.h"

#include <algorithm>
#include <limits>
#include <string_view>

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

// The largest encoder delay or padding that the LAME extension's 12-bit fields hold.
constexpr std::uint64_t largestGap = 4095;

// The frames the output holds, warm-up included: `silent` frames of digital silence, then
// [from, end) of the source, the stretch proper beginning at `first`; frame `from` rebuilt when
// `rebuiltFrom` is not empty; the source's frames as `rewritten` has them, when it is given.
struct WrittenFrames {
    std::uint64_t from;
    std::uint64_t first;
    std::uint64_t end;
    std::span<const std::uint8_t> rebuiltFrom;
    std::uint64_t silent = 0;
    std::span<const std::uint8_t> silentFrame; // each of the silent frames
    const RewrittenFrames* rewritten = nullptr;

    std::uint64_t count() const { return silent + end - from; }
};

// Where the n-th frame written starts (n = count() for the end), in bytes from the first.
std::uint64_t writtenOffset(const PositionMap& source, const WrittenFrames& frames, std::uint64_t n)
{
    const std::uint64_t silentBytes = std::min(n, frames.silent) * frames.silentFrame.size();
    if (n <= frames.silent)
        return silentBytes;
    const std::uint64_t k = frames.from + (n - frames.silent);
    const std::uint64_t copied = silentBytes + source.offsetOf(k) - source.offsetOf(frames.from);
    if (frames.rebuiltFrom.empty() || k == frames.from)
        return copied;
    return copied - (source.offsetOf(frames.from + 1) - source.offsetOf(frames.from)) + frames.rebuiltFrom.size();
}

// The table of contents of the frames written: entry i is where the frame i percent of the way
// through them starts, in 256ths of their bytes, as LAME counts it (the Xing frame left out,
// so entry 0 is 0).
std::array<std::uint8_t, 100> tableOfContents(const PositionMap& source, const WrittenFrames& frames)
{
    const std::uint64_t count = frames.count();
    const std::uint64_t bytes = writtenOffset(source, frames, count);
    std::array<std::uint8_t, 100> toc{};
    for (std::uint64_t i = 0; i < toc.size(); ++i) {
        const std::uint64_t at = writtenOffset(source, frames, i * count / 100);
        toc[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, at * 256 / bytes));
    }
    return toc;
}

// A LAME extension for a source that has none: its name, so that decoders read the encoder
// delay and padding, and every other field zero (unknown).
mp3::LameExtension newLameExtension()
{
    mp3::LameExtension extension{};
    constexpr std::string_view name = "LAME";
    std::copy(name.begin(), name.end(), extension.begin());
    return extension;
}

// What gapless decoders drop from the output's decoded samples so that the rest are the
// stretch's: the source's own samples of frames [first, end), as a gapless decoding of the
// source gives them (clamped to what it gives). That decoding drops its encoder delay and the
// decoder's delay at the start, and its padding less the decoder's delay at the end; the
// output's starts `from` frames early, and as many more as it has silent frames. nullopt when
// nothing is to be dropped and the source has no extension: a decoder that finds none drops
// nothing.
std::optional<mp3::EncoderGaps> outputGaps(const PositionMap& source, const WrittenFrames& frames)
{
    const std::optional<mp3::LameExtension>& extension = source.xing ? source.xing->lameExtension : std::nullopt;
    const bool warmedUp = frames.from < frames.first || frames.silent > 0;
    if (!extension && !warmedUp)
        return std::nullopt;
    const mp3::EncoderGaps own = extension ? mp3::encoderGaps(*extension) : mp3::EncoderGaps{};
    const std::uint64_t samplesPerFrame = source.firstFrame.samplesPerFrame;
    // In samples of the source's decoding, from its first frame's first sample.
    const std::uint64_t stretchStart = std::max(frames.first * samplesPerFrame, source.gaplessSamples().begin);
    const std::uint64_t warmUpSamples = stretchStart + frames.silent * samplesPerFrame - frames.from * samplesPerFrame;
    const std::uint64_t dropped = std::clamp(warmUpSamples, mp3::decoderDelay, largestGap + mp3::decoderDelay);
    return mp3::EncoderGaps{
        warmedUp ? static_cast<std::uint16_t>(dropped - mp3::decoderDelay) : own.delay,
        frames.end == source.frameCount() ? own.padding : static_cast<std::uint16_t>(mp3::decoderDelay)};
}

// The output's own Xing/Info frame, for the frames written. The source's LAME extension comes
// along, or a new one where warm-up samples are to be dropped, with the gaps the output needs.
std::vector<std::uint8_t> xingFrameFor(const PositionMap& source, const WrittenFrames& frames)
{
    mp3::XingFrame fields;
    fields.variableBitRate = source.variableBitRate || !frames.rebuiltFrom.empty() || frames.silent > 0;
    if (source.xing) {
        fields.quality = source.xing->quality;
        fields.lameExtension = source.xing->lameExtension;
    }
    const std::optional<mp3::EncoderGaps> gaps = outputGaps(source, frames);
    if (gaps && !fields.lameExtension)
        fields.lameExtension = newLameExtension();
    // The frame's size depends on what it holds, not on the values; the counts need the size.
    const std::uint64_t xingBytes = mp3::writeXingFrame(source.firstHeaderBytes, fields).size();
    const std::uint64_t bytes = xingBytes + writtenOffset(source, frames, frames.count());
    fields.frameCount = field32(frames.count());
    fields.byteCount = field32(bytes);
    fields.toc = tableOfContents(source, frames);
    if (gaps) {
        mp3::setEncoderGaps(*fields.lameExtension, *gaps);
        mp3::setMusicLength(*fields.lameExtension, field32(bytes));
    }
    if (frames.rewritten && fields.lameExtension) {
        mp3::setMusicCrc(*fields.lameExtension, frames.rewritten->musicCrc);
        mp3::setReplayGainForVolume(*fields.lameExtension, frames.rewritten->volumeSteps);
    }
    return mp3::writeXingFrame(source.firstHeaderBytes, fields);
}

std::vector<OutputPiece> framesWithTags(const PositionMap& source, const WrittenFrames& frames)
{
    std::vector<OutputPiece> pieces;
    if (source.leadingTagBytes > 0)
        pieces.emplace_back(SourceRange{0, source.leadingTagBytes});
    // Xing/Info frames exist for layer III only; its own frames are what players meet.
    if (source.firstFrame.layer == 3
        && (source.xing || source.variableBitRate || frames.from < frames.first || frames.silent > 0))
        pieces.emplace_back(xingFrameFor(source, frames));
    for (std::uint64_t k = 0; k < frames.silent; ++k)
        pieces.emplace_back(std::vector<std::uint8_t>(frames.silentFrame.begin(), frames.silentFrame.end()));
    if (frames.rewritten) {
        pieces.insert(pieces.end(), frames.rewritten->pieces.begin(), frames.rewritten->pieces.end());
    } else {
        if (!frames.rebuiltFrom.empty())
            pieces.emplace_back(std::vector<std::uint8_t>(frames.rebuiltFrom.begin(), frames.rebuiltFrom.end()));
        const std::uint64_t start = source.offsetOf(frames.rebuiltFrom.empty() ? frames.from : frames.from + 1);
        pieces.emplace_back(SourceRange{start, source.offsetOf(frames.end) - start});
    }
    if (source.endsWithId3v1)
        pieces.emplace_back(SourceRange{source.fileLength - mp3::id3v1Bytes, mp3::id3v1Bytes});
    return pieces;
}

// Whether a gapless libmpg123, given `frames` warm-up frames, synthesizes the stretch's first
// frame, `first`, in the same phase as in the whole song (mp3::synthesisPhaseFrames). It decodes
// at most 4 frames (its default count of frames decoded unheard after a seek) before the first
// sample it gives.
bool inSynthesisPhase(std::uint64_t frames, std::uint64_t first, const mp3::FrameHeader& header)
{
    constexpr std::uint64_t mostDecodedUnheard = 4;
    const std::uint64_t period = mp3::synthesisPhaseFrames(header);
    return std::min(frames, mostDecodedUnheard) % period == first % period;
}

// The frames of silence before a stretch from the first frame: none, but for a source without
// a Xing frame whose bit rate varies. Its cut gets a Xing frame, which tells the stretch's length,
// and libmpg123 drops its own delay of 529 samples from a stream with a Xing frame even without
// a LAME extension, which it does not from the source; other decoders do not. Silent frames
// ahead of the stretch give the Xing frame a LAME extension that makes every decoder drop
// exactly them: as many as bring libmpg123's synthesis back to its phase at the first frame.
std::uint64_t silentWarmUpFrames(const PositionMap& source)
{
    if (source.xing || !source.variableBitRate)
        return 0;
    return mp3::synthesisPhaseFrames(source.firstFrame);
}

// Whether the frames after frame `at` of `before` draw on no byte before where its own main data
// begins, as in any stream whose frames' main data follow one another: a frame rebuilt from
// it then holds all they draw on.
bool drawOnlyFromItsMainData(std::span<const ReservoirUse> before, std::size_t at)
{
    std::uint64_t held = before[at].reachBack;
    for (std::size_t k = at + 1; k < before.size(); ++k) {
        held += before[k - 1].mainDataBytes;
        if (before[k].reachBack > held)
            return false;
    }
    return true;
}

// The deepest reservoir spans at most ten of MPEG 1's smallest frames' main data areas (511
// bytes, 58 or more in each), but 255 of MPEG 2's and 2.5's (255 bytes, as few as one in each:
// 24-byte frames of 8 kbit/s at 24 kHz in stereo with a CRC).
constexpr std::uint64_t deepestReservoirFrames = 255;

// Frames [from, end) of the source as the file holds them; fewer where they cannot be read.
std::vector<std::vector<std::uint8_t>> framesOf(SourceFile& file, const PositionMap& source, std::uint64_t from,
                                                std::uint64_t end)
{
    FrameReader reader(file, source.offsetOf(from), source.offsetOf(end), source.firstFrame);
    std::vector<std::vector<std::uint8_t>> frames;
    while (const std::optional<FrameReader::Frame> frame = reader.next())
        frames.emplace_back(frame->bytes.begin(), frame->bytes.end());
    return frames;
}

// How a frame that the frame reader handed out draws on the bit reservoir and adds to it.
ReservoirUse reservoirUseOf(std::span<const std::uint8_t> frame)
{
    const mp3::FrameHeader header = *mp3::parseFrameHeader(frame);
    return {mp3::mainDataBegin(frame, header), static_cast<std::uint32_t>(frame.size() - mp3::frameOverheadBytes(header))};
}

// How many frames before a frame of sound its first samples overlap: the synthesis filters
// reach back 480 samples, into the granule before, whose samples the transform overlaps with
// the granule before that. A granule is half an MPEG 1 frame and a whole MPEG 2 or 2.5 frame.
std::uint64_t overlapFramesOf(const mp3::FrameHeader& header)
{
    return header.mpegVersion == 1 ? 1 : 2;
}

} // namespace

std::optional<std::vector<OutputPiece>> planCut(SourceFile& file, const PositionMap& source, std::int32_t startMark,
                                                std::int32_t endMark)
{
    if (source.freeFormat)
        return std::nullopt;
    if (!source.holdsAudio) {
        const std::optional<SourceRange> stretch = byteStretch(source.fileLength, startMark, endMark);
        if (!stretch)
            return std::nullopt;
        return std::vector<OutputPiece>{*stretch};
    }
    const std::uint64_t first = source.frameAt(startMark);
    const std::uint64_t end = source.frameAt(endMark);
    if (first >= end)
        return std::nullopt;
    return planFrameCut(source, first, end, warmUpFor(file, source, first));
}

std::optional<std::vector<OutputPiece>> planFrameCut(const PositionMap& source, std::uint64_t first,
                                                     std::uint64_t end, const WarmUp& warmUp,
                                                     const RewrittenFrames* rewritten)
{
    if (first >= end)
        return std::nullopt;
    const std::vector<std::uint8_t> silent =
        warmUp.silentFrames > 0 ? mp3::silentFrame(source.firstHeaderBytes) : std::vector<std::uint8_t>{};
    return framesWithTags(
        source, {first - warmUp.frames, first, end, warmUp.rebuiltFirst, warmUp.silentFrames, silent, rewritten});
}

std::uint64_t mostWarmUpFrames(const mp3::FrameHeader& header)
{
    return (largestGap + mp3::decoderDelay) / header.samplesPerFrame;
}

std::optional<std::uint64_t> warmUpFrames(std::span<const ReservoirUse> before, std::uint64_t overlapFrames)
{
    if (before.empty())
        return 0;
    const std::size_t last = before.size() - 1;
    std::size_t earliest = last;
    for (std::size_t k = last - std::min<std::size_t>(last, overlapFrames); k <= last; ++k) {
        std::size_t from = k;
        for (std::uint64_t needed = before[k].reachBack; needed > 0 && from > 0;) {
            --from;
            needed -= std::min<std::uint64_t>(needed, before[from].mainDataBytes);
            if (needed > 0 && from == 0)
                return std::nullopt;
        }
        earliest = std::min(earliest, from);
    }
    return last - earliest;
}

WarmUp warmUpFor(SourceFile& file, const PositionMap& source, std::uint64_t first)
{
    if (!source.holdsAudio || source.firstFrame.layer != 3)
        return {};
    if (first == 0)
        return {0, {}, silentWarmUpFrames(source)};
    const std::uint64_t most = std::min(first, mostWarmUpFrames(source.firstFrame));
    const std::uint64_t from = first - most;
    // Read once: the frames up to the stretch's first, from the deepest reservoir that the
    // first warm-up frame, rebuilt, may have to hold.
    const std::uint64_t readFrom = from - std::min(from, deepestReservoirFrames);
    const std::vector<std::vector<std::uint8_t>> frames = framesOf(file, source, readFrom, first + 1);
    if (frames.size() != first + 1 - readFrom)
        return {most, {}};
    std::vector<ReservoirUse> before;
    for (const std::vector<std::uint8_t>& frame : std::span(frames).subspan(from - readFrom))
        before.push_back(reservoirUseOf(frame));
    const std::uint64_t overlap = overlapFramesOf(source.firstFrame);
    const std::optional<std::uint64_t> needed = warmUpFrames(before, overlap);
    // A warm-up of w frames, from the overlap's to the most: the frames as they are where they
    // hold the reservoir drawn on, else the first of them rebuilt to hold it, where it can be.
    std::vector<std::optional<WarmUp>> candidates;
    for (std::uint64_t w = overlap; w <= most; ++w) {
        std::optional<WarmUp>& candidate = candidates.emplace_back();
        if (needed && w >= *needed)
            candidate = WarmUp{w, {}};
        else if (drawOnlyFromItsMainData(before, before.size() - 1 - w))
            if (std::optional<std::vector<std::uint8_t>> rebuilt =
                    mp3::selfContainedFrame(std::span(frames).first(first - w - readFrom + 1)))
                candidate = WarmUp{w, std::move(*rebuilt)};
    }
    // The shortest in libmpg123's phase, else the shortest.
    for (std::uint64_t w = overlap; w <= most; ++w)
        if (candidates[w - overlap] && inSynthesisPhase(w, first, source.firstFrame))
            return std::move(*candidates[w - overlap]);
    for (std::optional<WarmUp>& candidate : candidates)
        if (candidate)
            return std::move(*candidate);
    return {most, {}};
}
