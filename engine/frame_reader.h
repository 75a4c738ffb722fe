// SPDX-License-Identifier: MIT
#pragma once

#include "engine/file_access.h"
#include "engine/mp3_framing.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

// For a walk that nothing cancels.
inline const std::atomic<bool> neverCancelled{false};

// Hands out the frames of a file's audio one by one, from a byte offset on. It reads the file
// in blocks and never past the end of the audio, so a trailing tag is never taken for a frame.
// A tag right after a frame, or at `from` (where a frame begins or ends), is passed over by the
// length it declares (mp3::tagLengthAt), unread;
// junk between frames is skipped at the speed of memchr, and a hole of a sparse file without
// reading it: a frame counts only when what follows it may follow a frame (mp3::findFrame: a
// consistent header, a tag, or the end of the audio). Started at a frame, it hands out the same
// frames from there on, whatever comes before: the position map and the player agree frame for
// frame.
class FrameReader {
public:
    struct Frame {
        std::uint64_t offset = 0;             // where the frame starts in the file
        mp3::FrameHeader header;
        std::span<const std::uint8_t> bytes;  // the whole frame, valid until the next call
    };

    // `like` is a header of the audio: frames must be consistent with it. Once `cancelled` is
    // true, next() gives no more frames, however much junk it is searching.
    FrameReader(SourceFile& file, std::uint64_t from, std::uint64_t audioEnd, const mp3::FrameHeader& like,
                const std::atomic<bool>& cancelled = neverCancelled);

    // The next whole frame; nullopt at the end of the audio, once cancelled, or where the file
    // can no longer be read (readError() then says so).
    std::optional<Frame> next();

    // Set once a read of the file failed: the frames handed out end before the failed bytes.
    std::error_code readError() const { return readError_; }

private:
    bool atAudioEnd() const { return nextReadOffset_ >= audioEnd_; }
    void refill();
    std::size_t readUpToTheFailure(std::span<std::uint8_t> into);
    void skipHole();
    bool skipTagAtCursor();

    SourceFile& file_;
    const mp3::FrameHeader like_;
    const std::atomic<bool>& cancelled_;
    std::error_code readError_;
    std::uint64_t audioEnd_;
    std::uint64_t nextReadOffset_; // file offset of the byte after the buffered ones
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0; // bytes of buffer_ holding file data
    std::size_t cursor_ = 0; // where the search for the next frame begins
    // Whether the cursor stands where a frame or a tag ends, or at the start, where a tag may begin.
    bool atBoundary_ = true;
};
