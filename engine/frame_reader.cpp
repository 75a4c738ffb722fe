// SPDX-License-Identifier: MIT
#include "engine/frame_reader.h"

#include <algorithm>
#include <utility>

namespace {

// The longest MPEG audio frame: layer II at 160 kbit/s and 8 kHz (MPEG 2.5), padded.
constexpr std::size_t maxFrameBytes = 2881;
// Enough bytes to hold any frame and the header of the one after it, which confirms it.
constexpr std::size_t frameLookahead = 2 * maxFrameBytes + 4;
// Large enough that reading a whole file costs few calls, small enough to stay in the cache.
constexpr std::size_t readBlockBytes = 256 * 1024;
// What a block that fails to be read is read again in: a page of the system's cache.
constexpr std::size_t pageBytes = 4096;

} // namespace

FrameReader::FrameReader(SourceFile& file, std::uint64_t from, std::uint64_t audioEnd, const mp3::FrameHeader& like,
                         const std::atomic<bool>& cancelled)
    : file_(file), like_(like), cancelled_(cancelled), audioEnd_(audioEnd), nextReadOffset_(std::min(from, audioEnd)),
      // Audio shorter than a block is read whole at once.
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(readBlockBytes, audioEnd_ - nextReadOffset_)))
{
}

std::optional<FrameReader::Frame> FrameReader::next()
{
    while (!cancelled_.load(std::memory_order_relaxed)) {
        if (filled_ - cursor_ <= frameLookahead && !atAudioEnd() && !readError_)
            refill();
        if (std::exchange(atBoundary_, false) && skipTagAtCursor())
            continue;
        const std::span<const std::uint8_t> window(buffer_.data(), filled_);
        const std::optional<std::size_t> found = mp3::findFrame(window, cursor_, like_);
        // A frame is trusted once what follows it is in the window too, or when the audio ends
        // within the window.
        if (found && (filled_ - *found >= frameLookahead || atAudioEnd())) {
            const mp3::FrameHeader header = *mp3::parseFrameHeader(window.subspan(*found));
            cursor_ = *found + header.frameBytes;
            atBoundary_ = true;
            return Frame{nextReadOffset_ - filled_ + *found, header, window.subspan(*found, header.frameBytes)};
        }
        if (atAudioEnd() || readError_)
            return std::nullopt;
        // Look again after reading more, from where a frame might still begin that could not be
        // confirmed within what has been read.
        cursor_ = filled_ - std::min(filled_, frameLookahead);
        if (!found)
            skipHole();
    }
    return std::nullopt;
}

// Passes over a tag that begins at the cursor, by the length it declares, as if its bytes were
// read; whether there was one. Another tag may follow it.
bool FrameReader::skipTagAtCursor()
{
    const std::uint64_t length = mp3::tagLengthAt(std::span<const std::uint8_t>(buffer_.data(), filled_).subspan(cursor_));
    if (length == 0)
        return false;
    atBoundary_ = true;
    if (length <= filled_ - cursor_) {
        cursor_ += static_cast<std::size_t>(length);
        return true;
    }
    const std::uint64_t tagEnd = nextReadOffset_ - (filled_ - cursor_) + length;
    nextReadOffset_ = std::min(tagEnd, audioEnd_);
    filled_ = 0;
    cursor_ = 0;
    return true;
}

// Keeps the bytes from the cursor on and fills the rest of the buffer from the file. A short
// read (the file shrank) ends the audio where the data ends; a failed one ends it with the
// error.
void FrameReader::refill()
{
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(cursor_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
    filled_ -= cursor_;
    cursor_ = 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, audioEnd_ - nextReadOffset_));
    const std::span<std::uint8_t> into = std::span(buffer_).subspan(filled_, wanted);
    std::optional<std::size_t> got = file_.readAt(nextReadOffset_, into);
    if (!got) {
        readError_ = std::make_error_code(std::errc::io_error);
        got = readUpToTheFailure(into);
    }
    filled_ += *got;
    nextReadOffset_ += *got;
    if (*got < wanted && !readError_)
        audioEnd_ = nextReadOffset_;
}

// Reads a block that failed again a page at a time, up to the page that fails, so that the
// frames before the failed bytes are still handed out; gives how many bytes were read. A cancel
// ends it before the next page.
std::size_t FrameReader::readUpToTheFailure(std::span<std::uint8_t> into)
{
    std::size_t read = 0;
    while (read < into.size() && !cancelled_.load(std::memory_order_relaxed)) {
        const std::size_t wanted = std::min(pageBytes, into.size() - read);
        const std::optional<std::size_t> got = file_.readAt(nextReadOffset_ + read, into.subspan(read, wanted));
        read += got.value_or(0);
        if (got != wanted)
            break;
    }
    return read;
}

// Moves on past a hole of a sparse file that the search has reached, as if it had read the
// hole's zeros, which hold no sync byte: resumes a lookahead before the data that follows, so
// that no frame can begin in the bytes dropped, nor end close enough before the data to be
// confirmed by it. A hole of less than two lookaheads is read as it is.
void FrameReader::skipHole()
{
    const std::uint64_t dataAt = std::min(file_.dataFrom(nextReadOffset_), audioEnd_);
    if (dataAt <= nextReadOffset_ || dataAt - nextReadOffset_ < 2 * frameLookahead)
        return;
    filled_ = 0;
    cursor_ = 0;
    nextReadOffset_ = dataAt - frameLookahead;
}
