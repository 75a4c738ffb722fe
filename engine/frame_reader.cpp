// SPDX-License-Identifier: MIT
#include "engine/frame_reader.h"

#include <algorithm>

namespace {

// The longest MPEG audio frame: layer II at 160 kbit/s and 8 kHz (MPEG 2.5), padded.
constexpr std::size_t maxFrameBytes = 2881;
// Enough bytes to hold any frame and the header of the one after it, which confirms it.
constexpr std::size_t frameLookahead = 2 * maxFrameBytes + 4;
// Large enough that reading a whole file costs few calls, small enough to stay in the cache.
constexpr std::size_t readBlockBytes = 256 * 1024;

} // namespace

FrameReader::FrameReader(SourceFile& file, std::uint64_t from, std::uint64_t audioEnd, const mp3::FrameHeader& like)
    : file_(file), like_(like), audioEnd_(audioEnd), nextReadOffset_(std::min(from, audioEnd)),
      // Audio shorter than a block is read whole at once.
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(readBlockBytes, audioEnd_ - nextReadOffset_)))
{
}

std::optional<FrameReader::Frame> FrameReader::next()
{
    for (;;) {
        if (filled_ - cursor_ <= frameLookahead && !atAudioEnd())
            refill();
        const std::span<const std::uint8_t> window(buffer_.data(), filled_);
        const std::optional<std::size_t> found = mp3::findFrame(window, cursor_, like_);
        // A frame is trusted once the header after it is in the window too, or when the audio
        // ends within the window.
        if (found && (filled_ - *found >= frameLookahead || atAudioEnd())) {
            const mp3::FrameHeader header = *mp3::parseFrameHeader(window.subspan(*found));
            cursor_ = *found + header.frameBytes;
            return Frame{nextReadOffset_ - filled_ + *found, header, window.subspan(*found, header.frameBytes)};
        }
        if (atAudioEnd())
            return std::nullopt;
        // Look again after reading more: from the frame that could not be confirmed, or from
        // where a frame might still begin whose end has not been read yet.
        cursor_ = found ? *found : filled_ - std::min(filled_, frameLookahead);
    }
}

// Keeps the bytes from the cursor on and fills the rest of the buffer from the file. A short
// read (the file shrank or cannot be read) ends the audio where the data ends.
void FrameReader::refill()
{
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(cursor_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
    filled_ -= cursor_;
    cursor_ = 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, audioEnd_ - nextReadOffset_));
    const std::size_t got = file_.readAt(nextReadOffset_, std::span(buffer_).subspan(filled_, wanted)).value_or(0);
    filled_ += got;
    nextReadOffset_ += got;
    if (got < wanted)
        audioEnd_ = nextReadOffset_;
}
