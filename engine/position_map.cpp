// SPDX-License-Identifier: MIT
#include "engine/position_map.h"

#include "engine/frame_reader.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t tagHeaderBytes = 10;

// Up to `count` bytes from `offset` on, fewer where the file ends; nullopt on a read error.
std::optional<std::vector<std::uint8_t>> readBytes(SourceFile& file, std::uint64_t offset, std::uint64_t count)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    const std::optional<std::size_t> got = file.readAt(offset, bytes);
    if (!got)
        return std::nullopt;
    bytes.resize(*got);
    return bytes;
}

// How far back a layer III frame may draw on the bytes of the frames before it (the largest
// main_data_begin); other layers have no bit reservoir.
std::uint64_t bitReservoirBytes(const mp3::FrameHeader& header)
{
    if (header.layer != 3)
        return 0;
    return header.mpegVersion == 1 ? 511 : 255;
}

// Appends the frames of sound that `frames` hands out to the map; false when cancelled.
bool walkFrames(FrameReader& frames, PositionMap& map, const std::atomic<bool>& cancelled)
{
    std::optional<int> firstBitRate;
    while (const std::optional<FrameReader::Frame> frame = frames.next()) {
        map.audioEnd = frame->offset + frame->bytes.size();
        if (!firstBitRate)
            firstBitRate = frame->header.bitrateKbps;
        map.variableBitRate = map.variableBitRate || frame->header.bitrateKbps != *firstBitRate;
        map.frameOffsets.push_back(frame->offset);
    }
    map.readError = frames.readError();
    return !cancelled.load(std::memory_order_relaxed);
}

// A whole Xing/Info or VBRI frame at the start of `bytes`, recognised by its own contents.
bool describesStream(std::span<const std::uint8_t> bytes, const mp3::FrameHeader& header)
{
    return bytes.size() >= header.frameBytes && (mp3::readXingFrame(bytes, header) || mp3::readVbriFrame(bytes, header));
}

std::uint64_t id3v1BytesOf(const mp3::TrailingTags& tags)
{
    return tags.id3v1 ? mp3::id3v1Bytes : 0;
}

// More tags than files carry at their end (an APEv2, a Lyrics3 and an ID3v1 tag at most): the
// search for them ends there, however many tiny tags a file stacks up.
constexpr int mostTrailingTags = 8;

// Where the audio ends: at `limit`, where the tags that trailingTagsOf() found begin, or before
// the tags that stand before those, found one by one from the last (mp3::tagEndingAt) and never
// into the leading tag, whose `leadingTagBytes` end where the audio may begin. `tagAtLimit`:
// whether a tag other than an ID3v1 one begins at `limit`, so that more may stand before it.
// nullopt when the file cannot be read.
std::optional<std::uint64_t> audioLimitBefore(SourceFile& file, std::uint64_t limit, std::uint64_t leadingTagBytes,
                                              bool tagAtLimit)
{
    for (int tags = 0; tagAtLimit && tags < mostTrailingTags && limit > leadingTagBytes; ++tags) {
        const std::uint64_t reach = std::min<std::uint64_t>(limit - leadingTagBytes, mp3::tagFooterReach);
        const auto end = readBytes(file, limit - reach, reach);
        if (!end)
            return std::nullopt;
        const std::uint64_t tag = mp3::tagEndingAt(*end, limit - leadingTagBytes, true);
        tagAtLimit = tag > 0;
        limit -= tag;
    }
    return limit;
}

// A map of a file that could not be read.
std::shared_ptr<const PositionMap> unreadable(std::shared_ptr<PositionMap> map)
{
    map->readError = std::make_error_code(std::errc::io_error);
    return map;
}

} // namespace

void FrameOffsets::push_back(std::uint64_t offset)
{
    while (offset >> 32 > wraps_.size())
        wraps_.push_back(low_.size());
    low_.push_back(static_cast<std::uint32_t>(offset));
}

std::uint64_t FrameOffsets::operator[](std::uint64_t frame) const
{
    const auto high = static_cast<std::uint64_t>(std::upper_bound(wraps_.begin(), wraps_.end(), frame) - wraps_.begin());
    return high << 32 | low_[static_cast<std::size_t>(frame)];
}

std::uint64_t PositionMap::frameAt(std::int32_t percent) const
{
    return frameCount() * static_cast<std::uint64_t>(std::clamp(percent, 0, 100)) / 100;
}

std::uint64_t PositionMap::offsetOf(std::uint64_t frame) const
{
    return frame < frameCount() ? frameOffsets[frame] : audioEnd;
}

std::uint64_t PositionMap::warmUpFrameFor(std::uint64_t frame) const
{
    std::uint64_t first = frame - std::min<std::uint64_t>(frame, 2);
    const std::uint64_t overhead = mp3::frameOverheadBytes(firstFrame);
    for (std::uint64_t held = 0; first > 0 && held < bitReservoirBytes(firstFrame);) {
        --first;
        const std::uint64_t frameBytes = offsetOf(first + 1) - offsetOf(first);
        held += frameBytes - std::min(frameBytes, overhead);
    }
    return first;
}

std::uint64_t PositionMap::decodingStartFor(std::uint64_t frame) const
{
    // The whole song's decoding begins at frame 0, in the phase of frame 0.
    const std::uint64_t warmUp = warmUpFrameFor(frame);
    return warmUp - warmUp % mp3::synthesisPhaseFrames(firstFrame);
}

PositionMap::SampleRange PositionMap::gaplessSamples() const
{
    // Decoders that honour the LAME extension drop their own delay before its delay, and keep
    // as much after its padding.
    const std::uint64_t all = frameCount() * firstFrame.samplesPerFrame;
    if (!xing || !xing->lameExtension)
        return {0, all};
    const mp3::EncoderGaps gaps = mp3::encoderGaps(*xing->lameExtension);
    const std::uint64_t begin = std::min(all, gaps.delay + mp3::decoderDelay);
    // A padding shorter than the decoder's delay leaves nothing out at the end.
    const std::uint64_t end = all + mp3::decoderDelay - std::min<std::uint64_t>(all + mp3::decoderDelay, gaps.padding);
    return {begin, std::clamp(end, begin, all)};
}

PositionMap::SampleRange PositionMap::gaplessSamplesOf(std::uint64_t first, std::uint64_t end) const
{
    const SampleRange song = gaplessSamples();
    const std::uint64_t samplesPerFrame = firstFrame.samplesPerFrame;
    const std::uint64_t begin = std::clamp(first * samplesPerFrame, song.begin, song.end);
    return {begin, std::clamp(end * samplesPerFrame, begin, song.end)};
}

double PositionMap::secondsAt(std::uint64_t frame) const
{
    if (!holdsAudio)
        return 0;
    return static_cast<double>(frame) * firstFrame.samplesPerFrame / firstFrame.sampleRate;
}

std::uint64_t PositionMap::framesLasting(double seconds) const
{
    if (!holdsAudio)
        return 0;
    const double frames = seconds * firstFrame.sampleRate / firstFrame.samplesPerFrame;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(frames)));
}

std::optional<std::uint64_t> PositionMap::frameNearest(double seconds) const
{
    // In samples, where the length is a whole number. A thousandth of a sample past it is
    // still the length: lengthSeconds() itself, multiplied back, may round up by that much.
    const double samples = seconds * firstFrame.sampleRate;
    const auto lengthSamples = static_cast<double>(frameCount() * firstFrame.samplesPerFrame);
    if (!holdsAudio || !(samples >= 0) || samples > lengthSamples + 0.001)
        return std::nullopt;
    const auto frame = static_cast<std::uint64_t>(std::floor(samples / firstFrame.samplesPerFrame + 0.5));
    return std::min(frame, frameCount());
}

std::shared_ptr<const PositionMap> buildPositionMap(SourceFile& file, const std::atomic<bool>& cancelled)
{
    // Each read begins only while the walk is wanted: one held up by a stalled file system may
    // come back long after a cancel.
    const auto isCancelled = [&cancelled] { return cancelled.load(std::memory_order_relaxed); };
    auto map = std::make_shared<PositionMap>();
    map->fileLength = file.length();
    const std::uint64_t tailLength = std::min<std::uint64_t>(map->fileLength, mp3::trailingTagReach);
    if (isCancelled())
        return nullptr;
    const auto head = readBytes(file, 0, tagHeaderBytes);
    if (isCancelled())
        return nullptr;
    const auto tail = readBytes(file, map->fileLength - tailLength, tailLength);
    if (!head || !tail)
        return unreadable(map);
    const mp3::TrailingTags trailing = mp3::trailingTagsOf(*tail, map->fileLength);
    const std::uint64_t tagBytes = mp3::id3v2TagLength(*head);
    const std::optional<std::uint64_t> audioLimit =
        audioLimitBefore(file, map->fileLength - trailing.bytes, tagBytes, trailing.bytes > id3v1BytesOf(trailing));
    if (!audioLimit)
        return unreadable(map);
    if (tagBytes >= *audioLimit)
        return map;
    if (isCancelled())
        return nullptr;
    const auto searched = readBytes(file, tagBytes, std::min(mp3::searchReach, *audioLimit - tagBytes));
    if (!searched)
        return unreadable(map);
    const std::optional<mp3::AudioLayout> layout =
        mp3::locateAudio(*searched, tagBytes, *audioLimit, describesStream);
    if (!layout) {
        map->freeFormat = mp3::holdsFreeFormatStream(*searched);
        return map;
    }

    map->holdsAudio = true;
    map->leadingTagBytes = tagBytes;
    map->endsWithId3v1 = trailing.id3v1;
    map->audioStart = layout->audioStart;
    map->firstFrame = layout->firstFrame;
    const auto firstFrame = std::span(*searched).subspan(static_cast<std::size_t>(layout->audioStart - tagBytes));
    std::copy_n(firstFrame.begin(), map->firstHeaderBytes.size(), map->firstHeaderBytes.begin());
    // The first frame is no sound when it describes the stream; only the first can.
    map->audioEnd = layout->audioStart;
    if (describesStream(firstFrame, layout->firstFrame)) {
        map->xing = mp3::readXingFrame(firstFrame, layout->firstFrame);
        map->vbri = mp3::readVbriFrame(firstFrame, layout->firstFrame);
        map->audioEnd += layout->firstFrame.frameBytes;
    }
    FrameReader frames(file, map->audioEnd, *audioLimit, layout->firstFrame, cancelled);
    if (!walkFrames(frames, *map, cancelled))
        return nullptr;
    return map;
}

std::shared_ptr<const PositionMap> PositionMaps::mapOf(SourceFile& file, const std::atomic<bool>& cancelled)
{
    if (std::shared_ptr<const PositionMap> kept = keptMapOf(file))
        return kept;
    std::shared_ptr<const PositionMap> built = buildPositionMap(file, cancelled);
    if (built && !built->readError) {
        const std::lock_guard lock(mutex_);
        identity_ = file.identity();
        map_ = built;
    }
    return built;
}

std::shared_ptr<const PositionMap> PositionMaps::keptMapOf(const SourceFile& file)
{
    const std::lock_guard lock(mutex_);
    return map_ && identity_ == file.identity() ? map_ : nullptr;
}
