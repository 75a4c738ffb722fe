// SPDX-License-Identifier: MIT
#pragma once

#include "engine/file_access.h"
#include "engine/mp3_framing.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Hands out the frames of a file's audio one by one, from a byte offset on. It reads the file
// in blocks and never past the end of the audio, so a trailing tag is never taken for a frame.
// Junk between frames is skipped: a frame counts only when the header after it is consistent
// too (or the audio ends right after it). Started at a frame, it hands out the same frames from
// there on, whatever comes before: the position map and the player agree frame for frame.
class FrameReader {
public:
    struct Frame {
        std::uint64_t offset = 0;             // where the frame starts in the file
        mp3::FrameHeader header;
        std::span<const std::uint8_t> bytes;  // the whole frame, valid until the next call
    };

    // `like` is a header of the audio: frames must be consistent with it.
    FrameReader(SourceFile& file, std::uint64_t from, std::uint64_t audioEnd, const mp3::FrameHeader& like);

    // The next whole frame; nullopt at the end of the audio, or where the file can no longer be
    // read.
    std::optional<Frame> next();

private:
    bool atAudioEnd() const { return nextReadOffset_ >= audioEnd_; }
    void refill();

    SourceFile& file_;
    const mp3::FrameHeader like_;
    std::uint64_t audioEnd_;
    std::uint64_t nextReadOffset_; // file offset of the byte after the buffered ones
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0; // bytes of buffer_ holding file data
    std::size_t cursor_ = 0; // where the search for the next frame begins
};
