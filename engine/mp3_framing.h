// SPDX-License-Identifier: MIT
#pragma once

// MPEG audio framing: frame headers, the tags around the audio, where the audio starts, the
// frames that follow, and the whole percentage a frame reports. Pure computation over bytes
// the caller has read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace mp3 {

struct FrameHeader {
    int mpegVersion = 1;                  // 1, 2, or 25 for MPEG 2.5
    int layer = 3;                        // 1, 2 or 3
    int bitrateKbps = 0;
    int sampleRate = 0;                   // Hz
    int channels = 2;
    bool padding = false;
    bool protectedByCrc = false;          // a 16-bit CRC follows the four header bytes
    std::uint32_t samplesPerFrame = 0;
    std::uint32_t frameBytes = 0;         // the whole frame, padding byte included
    std::uint32_t frameBytesUnpadded = 0; // the same without the padding byte
};

// The header in the four bytes at the start of `bytes`; nullopt when they hold none (no
// sync, a reserved version, layer, bit rate or sample rate, or the free-format bit rate,
// whose frames are not framed here).
std::optional<FrameHeader> parseFrameHeader(std::span<const std::uint8_t> bytes);

// Whether `searched` (bytes where the audio may start) holds, within searchReach bytes of its
// start, a free-format stream: three consecutive frame headers of bit-rate index 0, consistent
// with each other, each the same distance from the next give or take the padding. Such a stream
// has no frame length in its headers: its frames are as long as the distance between them.
bool holdsFreeFormatStream(std::span<const std::uint8_t> searched);

// Whether two headers can belong to one stream: same version, layer and sample rate.
bool consistentHeaders(const FrameHeader& a, const FrameHeader& b);

// Length of a leading ID3v2 tag of major version 2, 3 or 4 (header, body and a version 4
// footer); 0 when the bytes do not begin with one.
std::uint64_t id3v2TagLength(std::span<const std::uint8_t> fileStart);

// Length of the layer III side information that follows a frame's header (and its CRC).
std::size_t sideInfoBytes(const FrameHeader& header);

// The bytes of a frame before its main data: the header, its CRC and, in layer III, the side
// information. What follows, to the frame's end, is its main data area.
std::size_t frameOverheadBytes(const FrameHeader& header);

// How far a layer III frame's main data begins before its own main data area, in bytes of the
// main data areas of the frames before it (the bit reservoir): main_data_begin, the first 9
// bits (MPEG 1) or 8 bits (MPEG 2 and 2.5) of the side information; 0 in other layers.
// Precondition: `frame` holds the header, CRC and side information that `header` describes.
std::uint32_t mainDataBegin(std::span<const std::uint8_t> frame, const FrameHeader& header);

// How far past a leading tag the search for the first frames looks.
inline constexpr std::uint64_t searchReach = 64 * 1024;

// The samples a layer III decoder outputs before the first sample it decodes from the stream,
// which gapless decoders drop together with the encoder delay: 528 of the synthesis filters,
// plus 1.
inline constexpr std::uint64_t decoderDelay = 529;

// How many frames libmpg123 (which the player, mpg123 and many players decode with) decodes
// before its synthesis filter stands again in the same phase: its sums round differently in
// each phase, so a stretch decoded from a frame in another phase than in the whole song's
// decoding comes out one step off in a few samples a second. The phase turns with each granule
// of each channel and returns after 4 of them: every frame of MPEG 1 stereo, every 2 of MPEG 1
// mono and of MPEG 2 and 2.5 stereo, every 4 of MPEG 2 and 2.5 mono. Layers I and II: every 4,
// the whole turn of the filter's window.
std::uint64_t synthesisPhaseFrames(const FrameHeader& header);

// Where the audio starts: the first of three consecutive, mutually consistent frames.
struct AudioLayout {
    std::uint64_t audioStart = 0; // offset from the file's start
    FrameHeader firstFrame;
};

// Whether a frame, by its own contents, describes the stream rather than holding sound (a
// Xing/Info or VBRI frame): such a frame starts the audio whatever follows it.
using DescribesStream = bool (*)(std::span<const std::uint8_t> frame, const FrameHeader& header);

// Looks for where the audio starts within `searched`, the bytes of the file from offset
// `searchedFrom` on (the end of a leading tag), before `audioLimit`, where the audio ends and
// trailing tags begin: the first header within searchReach bytes of `searchedFrom` that begins
// three consecutive, mutually consistent frame headers; or one or two such frames followed by
// the end of the audio or a tag that may follow audio (a file of one or two whole frames is
// audio); or a frame that `describesStream`, when given, recognises whatever follows it.
// nullopt when there is none: the file holds no playable audio.
std::optional<AudioLayout> locateAudio(std::span<const std::uint8_t> searched, std::uint64_t searchedFrom,
                                       std::uint64_t audioLimit, DescribesStream describesStream = nullptr);

// The tags at the end of a file, after its audio.
struct TrailingTags {
    bool id3v1 = false;        // the last 128 bytes are an ID3v1 tag ("TAG")
    std::uint64_t bytes = 0;   // the ID3v1 tag and the tag before it (tagEndingAt), when there is one
};
// An ID3v1 tag: the last 128 bytes of a file, beginning with "TAG".
inline constexpr std::size_t id3v1Bytes = 128;
// How many bytes before its end tagEndingAt() needs to see: an APEv2 tag's footer.
inline constexpr std::size_t tagFooterReach = 32;
// The length of a tag that ends where `bytes` end: an APEv2 tag, found by its footer; an
// ID3v2 tag with a footer ("3DI", major version 4); or, where `followedByTag` (a Lyrics3 tag
// needs a tag after it), a Lyrics3 v2 tag, found by its size and "LYRICS200". 0 when there is
// none, or when it would be longer than the `room` before its end.
std::uint64_t tagEndingAt(std::span<const std::uint8_t> bytes, std::uint64_t room, bool followedByTag);
// How many of a file's last bytes trailingTagsOf() needs to see: an ID3v1 tag and the footer of
// a tag before it.
inline constexpr std::size_t trailingTagReach = id3v1Bytes + tagFooterReach;
// The last tags of a file of `fileLength` bytes, whose last bytes (trailingTagReach of them, or
// the whole file when it is shorter) are `fileEnd`: an ID3v1 tag, and before it (or at the very
// end) a tag that tagEndingAt() finds. More tags may stand before those: the caller looks for
// them with tagEndingAt(), each followed by a tag.
TrailingTags trailingTagsOf(std::span<const std::uint8_t> fileEnd, std::uint64_t fileLength);

// The length a tag that begins `bytes` declares, so that a walk of the frames passes over it
// whole: an ID3v2 tag (id3v2TagLength), an APEv2 tag that begins with its header (the header,
// then the items and the footer its size counts), an ID3v1 tag (128 bytes); 0 for anything
// else, a Lyrics3 tag among them, whose length stands only at its end. Needs at most the first
// 32 bytes.
std::uint64_t tagLengthAt(std::span<const std::uint8_t> bytes);

// The whole percentage reported before decoding frame k: k * 100 / N truncated, clamped to
// 0..99; 0 when N is 0.
std::int32_t reportValue(std::uint64_t frameIndex, std::uint64_t frameCount);

// Whether `bytes` begin with a tag that may follow audio: an ID3v1 tag ("TAG"), an ID3v2 tag
// (a header as id3v2TagLength() reads one), an APEv2 tag's header or footer ("APETAGEX") or a
// Lyrics3 tag ("LYRICSBEGIN"). Needs at most the first 11 bytes.
bool startsTagAfterAudio(std::span<const std::uint8_t> bytes);

// Offset of the first frame at or after `from` in `bytes`: a header consistent with `like`
// whose frame ends within `bytes` and is followed by what may follow a frame: another
// consistent header, a tag that may follow audio (startsTagAfterAudio), or fewer than four
// bytes, the end of the audio. So pass bytes up to the end of the audio, or enough to hold
// the frame and the 11 bytes after it. nullopt when there is no such frame in `bytes`.
// Bytes without a sync byte (0xFF) are passed over at the speed of memchr.
std::optional<std::size_t> findFrame(std::span<const std::uint8_t> bytes, std::size_t from, const FrameHeader& like);

} // namespace mp3
