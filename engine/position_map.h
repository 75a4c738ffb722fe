// SPDX-License-Identifier: MIT
#pragma once

// The position map of a source: where its audio lies between its tags and where each of its
// frames starts. A whole percentage names one frame of it, so that the reports, every start of
// playback, the audition loop and the cut all mean the same place in the song.

#include "engine/file_access.h"
#include "engine/frame_reader.h"
#include "engine/mp3_framing.h"
#include "engine/xing_frame.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

// Where each frame of sound starts, in four bytes a frame whatever the file's length: the low
// 32 bits of each offset, and the frames at which the offsets pass each further 4 GiB.
class FrameOffsets {
public:
    // Offsets come in rising order.
    void push_back(std::uint64_t offset);
    std::uint64_t operator[](std::uint64_t frame) const;
    std::uint64_t size() const { return low_.size(); }

private:
    std::vector<std::uint32_t> low_;
    std::vector<std::uint64_t> wraps_; // wraps_[i]: the first frame at (i + 1) * 4 GiB or beyond
};

struct PositionMap {
    std::uint64_t fileLength = 0;
    // Whether the file holds MPEG audio at all; everything below is empty when it does not.
    bool holdsAudio = false;
    // Set, without holdsAudio, when its audio is a free-format stream (mp3::holdsFreeFormatStream),
    // which is not framed: it is neither played nor cut.
    bool freeFormat = false;
    std::uint64_t leadingTagBytes = 0; // a leading ID3v2 tag; junk after it is not counted
    bool endsWithId3v1 = false;
    std::uint64_t audioStart = 0;                 // the first frame, a Xing/Info frame included
    std::array<std::uint8_t, 4> firstHeaderBytes{}; // that frame's header, as it stands in the file
    mp3::FrameHeader firstFrame;                  // and as it reads
    std::optional<mp3::XingFrame> xing;           // the source's own Xing/Info frame
    std::optional<mp3::VbriFrame> vbri;           // or its VBRI frame, which stands in the same place
    bool variableBitRate = false;                 // whether the sound frames' bit rates differ
    FrameOffsets frameOffsets;                    // where each sound frame starts, in order
    std::uint64_t audioEnd = 0;                   // the byte after the last sound frame
    // Set when a read of the file failed: the map then holds only the frames before the
    // failed bytes, which a playback may play, but it is no map of the song, and a cut refuses
    // it with this cause.
    std::error_code readError;

    // N: the frames of sound, the Xing/Info frame not counted.
    std::uint64_t frameCount() const { return frameOffsets.size(); }
    // The frame a whole percentage names: floor(p * N / 100), p clamped to 0..100; so 100 names
    // N, the end of the audio. Frames last equally long, so this is p percent of the song.
    std::uint64_t frameAt(std::int32_t percent) const;
    // Where frame k starts; audioEnd for k = N.
    std::uint64_t offsetOf(std::uint64_t frame) const;
    // The frame at which decoding must begin for frame k to sound right: the two frames before
    // it, and before those enough frames to hold the bit reservoir they draw on.
    std::uint64_t warmUpFrameFor(std::uint64_t frame) const;
    // The frame at which a fresh decoder begins for frame k to decode to exactly the samples
    // that decoding the whole song gives: warmUpFrameFor(k), or the frame before it at which
    // the synthesis filter stands in the same phase as in the whole song's decoding
    // (mp3::synthesisPhaseFrames); begun elsewhere, some samples come out a step off.
    std::uint64_t decodingStartFor(std::uint64_t frame) const;
    // The part of the song a gapless decoder gives, as sample frames of the decoder's whole
    // output counted from the start of frame 0: after a LAME extension's encoder delay and the
    // decoder's own delay of 529 samples, and before its padding, less that delay; the whole
    // output without a LAME extension, which decoders take as no delay nor padding.
    struct SampleRange {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    SampleRange gaplessSamples() const;
    // The part of frames [first, end) that a gapless decoder gives, on the same count: from the
    // first frame's start (not before gaplessSamples() begins) to the end frame's (not after it
    // ends).
    SampleRange gaplessSamplesOf(std::uint64_t first, std::uint64_t end) const;
    // When frame k starts, in seconds from the first frame of sound; for k = N, the length of
    // the song. Every frame of a stream lasts as long as the first. 0 without audio.
    double secondsAt(std::uint64_t frame) const;
    double lengthSeconds() const { return secondsAt(frameCount()); }
    // The whole number of frames whose length is nearest to `seconds`, and at least one: 4
    // frames of 1152 samples at 44.1 kHz for a tenth of a second. 0 without audio.
    std::uint64_t framesLasting(double seconds) const;
    // The frame boundary nearest to a time in seconds from the first frame of sound (frame k
    // starts at secondsAt(k)); a time halfway between two names the later. The length itself
    // names N, the end of the audio. nullopt without audio, and for a time before 0 or past
    // the length.
    std::optional<std::uint64_t> frameNearest(double seconds) const;
};

// Walks the frames of `file` from one end of its audio to the other. Null when the walk was
// cancelled (`cancelled` became true), after which it begins no read; a map with its readError
// when a read failed. Reads the
// file once, in blocks, and never reads a leading tag's body, however long it claims to be,
// nor a hole of a sparse file. Its memory grows with the frames found, whatever the file's
// length or its tags claim.
std::shared_ptr<const PositionMap> buildPositionMap(SourceFile& file,
                                                    const std::atomic<bool>& cancelled = neverCancelled);

// The map of the source last asked for, kept while that file stays unchanged, so that it is
// built once per source. Shared by the player's threads and the GUI thread.
class PositionMaps {
public:
    // The map of `file`: the one kept, when it was built from this same file unchanged since
    // (same identity), or else one built now and kept unless a read failed, so that the next
    // use reads the file again. Null as buildPositionMap() gives it.
    // Called on any thread; two threads asking for a new file's map at once may both build it.
    std::shared_ptr<const PositionMap> mapOf(SourceFile& file, const std::atomic<bool>& cancelled = neverCancelled);
    // The map kept, when it was built from this same file unchanged since; else null. Never
    // builds, so it costs no more than the lock. Called on any thread.
    std::shared_ptr<const PositionMap> keptMapOf(const SourceFile& file);

private:
    std::mutex mutex_;
    FileIdentity identity_;
    std::shared_ptr<const PositionMap> map_;
};
