// SPDX-License-Identifier: MIT
// libFuzzer target over the MP3 framing code: ID3v2 tag skipping, the lengths of tags read from
// either end, the search for a free-format stream, the search for the first
// frames (the input taken as a whole file and as the start of a file of any length up to
// 2^64 - 1), the position map of the input as a whole file with every start percentage and
// the resynchronisation after a start, the same map walked over the input spread out by long
// runs of zeros that the source tells as holes, the reported percentages, and what the cut
// writes between two marks. The input is also taken as a Xing/Info or VBRI frame to read, and
// as the header and fields of one to write and read back (xing_frame.h). Every result is checked against
// the contracts in the headers; a broken contract traps, so that libFuzzer keeps the input as
// a crash.

#include "engine/cut_plan.h"
#include "engine/mp3_framing.h"
#include "engine/position_map.h"
#include "engine/xing_frame.h"
#include "tests/fakes/memory_source.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint64_t u64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t id3v1Bytes = 128;
constexpr std::uint64_t largestTag = 10 + 0x0FFFFFFF + 10; // header, 28-bit body, footer

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool startsWith(Bytes bytes, std::string_view text)
{
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

bool allZero(Bytes bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool endsWithId3v1Tag(Bytes file)
{
    return file.size() >= id3v1Bytes && startsWith(file.last(id3v1Bytes), "TAG");
}

// How the file goes on past the input's bytes when the input is taken as its start, read
// from the input's last byte: its value mod 9 says how many of the bytes before it give the
// extra length, big-endian (none: the input is the whole file; eight: up to 2^64 - 1), and its
// top bit whether the file ends in an ID3v1 tag.
struct Continuation {
    std::uint64_t extraLength = 0;
    bool endsWithId3v1 = false;
};

Continuation continuationOf(Bytes data)
{
    if (data.empty())
        return {};
    const std::uint8_t last = data.back();
    const std::size_t lengthBytes = std::min<std::size_t>(last % 9, data.size() - 1);
    Continuation more;
    more.endsWithId3v1 = (last & 0x80) != 0;
    for (const std::uint8_t byte : data.first(data.size() - 1).last(lengthBytes))
        more.extraLength = more.extraLength << 8 | byte;
    return more;
}

void checkTagLength(Bytes data)
{
    const std::uint64_t length = mp3::id3v2TagLength(data);
    require(length == 0 || (startsWith(data, "ID3") && length >= 10 && length <= largestTag));
}

// The length of a tag read from its start is one that a tag after audio declares; the length of
// a tag read from its end never passes the room before it, nor is shorter than a Lyrics3 tag's
// own marks.
void checkTagLengths(Bytes data)
{
    const std::uint64_t declared = mp3::tagLengthAt(data);
    require(declared == 0 || (declared >= 10 && mp3::startsTagAfterAudio(data)));
    for (const bool followed : {false, true}) {
        for (const std::uint64_t room : {std::uint64_t{data.size()}, std::uint64_t{data.size() / 2}}) {
            const std::uint64_t ending = mp3::tagEndingAt(data, room, followed);
            require(ending <= room && (ending == 0 || ending >= 15));
        }
    }
}

// Whether `rest`, the bytes right after a frame, may follow it at the end of the audio: fewer
// than four bytes where the audio ends with them, or the start of a tag.
bool audioMayEndAt(Bytes rest, bool restEndsTheAudio)
{
    return (restEndsTheAudio && rest.size() < 4) || startsWith(rest, "TAG") || mp3::id3v2TagLength(rest) > 0 ||
           startsWith(rest, "APETAGEX") || startsWith(rest, "LYRICSBEGIN");
}

// The start-up search over the input taken as the start of a file of `fileLength` bytes: the
// frames it found lie past the tag and before the audio's limit, and are three consistent
// headers within reach of the tag, or one or two whole frames that the audio's end or a tag
// follows.
void checkLocated(Bytes data, std::uint64_t fileLength, bool endsWithId3v1)
{
    const std::uint64_t tagLength = mp3::id3v2TagLength(data);
    const std::uint64_t audioLimit = endsWithId3v1 && fileLength >= id3v1Bytes ? fileLength - id3v1Bytes : fileLength;
    if (tagLength >= data.size())
        return;
    const auto audio = mp3::locateAudio(data.subspan(static_cast<std::size_t>(tagLength)), tagLength, audioLimit);
    if (!audio)
        return;
    const std::uint64_t searchEnd = std::min({std::uint64_t{data.size()}, audioLimit, tagLength + mp3::searchReach});
    const bool searchEndsTheAudio = searchEnd == audioLimit;
    std::uint64_t at = audio->audioStart;
    require(at >= tagLength);
    for (int i = 0; i < 3; ++i) {
        require(at + 4 <= searchEnd || (i > 0 && at <= searchEnd));
        const Bytes rest = data.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(searchEnd - at));
        const auto header = mp3::parseFrameHeader(rest);
        if (!header || !mp3::consistentHeaders(*header, audio->firstFrame)) {
            require(i > 0 && audioMayEndAt(rest, searchEndsTheAudio));
            return;
        }
        at += header->frameBytes;
    }
}

// The frames of the map: each a header like the first, in order, none overlapping the next,
// all between the tag and the trailing tags.
void checkFrames(Bytes data, const PositionMap& map)
{
    const mp3::TrailingTags trailing =
        mp3::trailingTagsOf(data.last(std::min(data.size(), mp3::trailingTagReach)), data.size());
    require(map.leadingTagBytes == mp3::id3v2TagLength(data) && map.leadingTagBytes <= map.audioStart);
    require(map.endsWithId3v1 == trailing.id3v1);
    require(map.audioEnd <= data.size() - trailing.bytes);
    std::uint64_t previousEnd = map.audioStart;
    for (std::uint64_t k = 0; k < map.frameCount(); ++k) {
        const std::uint64_t offset = map.frameOffsets[k];
        require(offset >= previousEnd);
        const auto header = mp3::parseFrameHeader(data.subspan(static_cast<std::size_t>(offset)));
        require(header && mp3::consistentHeaders(*header, map.firstFrame));
        previousEnd = offset + header->frameBytes;
    }
    require(map.frameCount() == 0 || previousEnd == map.audioEnd);
    require(!map.xing || map.frameCount() == 0 || map.frameOffsets[0] > map.audioStart);
    // A gapless decoding keeps a part of the frames' samples, whatever the LAME extension says.
    const PositionMap::SampleRange kept = map.gaplessSamples();
    require(kept.begin <= kept.end && kept.end <= map.frameCount() * map.firstFrame.samplesPerFrame);
    require(!map.vbri || map.frameCount() == 0 || map.frameOffsets[0] > map.audioStart);
    require(!map.readError);
}

// Every start percentage -1..101 names a frame: floor(s * N / 100) of the clamped s, rising
// with s; the decoder's warm-up starts at or before it, and decoding at or before that; and
// for 100 frames or more the first report is s or s - 1 (99 for s = 100).
void checkPercentages(const PositionMap& map)
{
    const std::uint64_t n = map.frameCount();
    std::uint64_t previous = 0;
    for (std::int32_t percent = -1; percent <= 101; ++percent) {
        const std::int32_t s = std::clamp(percent, 0, 100);
        const std::uint64_t frame = map.frameAt(percent);
        require(frame == n * static_cast<std::uint64_t>(s) / 100 && frame >= previous);
        require(map.warmUpFrameFor(frame) <= frame && map.offsetOf(frame) <= map.audioEnd);
        require(map.decodingStartFor(frame) <= map.warmUpFrameFor(frame));
        const std::int32_t report = mp3::reportValue(frame, n);
        if (n >= 100)
            require(report == std::min(s, 99) || report == s - 1);
        previous = frame;
    }
}

// Reports stay within 0..99, never fall as k rises, and with N of 100 or more rise by at
// most one per frame, so that every percentage is reported in order. N here is any count.
void checkReports(std::uint64_t n)
{
    std::vector<std::uint64_t> ks{0, 1, n / 2, n - 1, n, n + 1, 2 * n, u64Max};
    std::sort(ks.begin(), ks.end());
    std::int32_t previous = 0;
    for (const std::uint64_t k : ks) {
        const std::int32_t report = mp3::reportValue(k, n);
        require(report >= previous && report <= 99);
        require(n == 0 ? report == 0 : (k < n || report == 99));
        previous = report;
    }
    if (n < 100 || n >= std::uint64_t{1} << 40)
        return;
    for (std::uint64_t k = n / 2; k + 1 < std::min(n, n / 2 + 300); ++k) {
        const std::int32_t step = mp3::reportValue(k + 1, n) - mp3::reportValue(k, n);
        require(step == 0 || step == 1);
    }
}

// The cut between two marks the input chooses: whole frames of the source between the frames
// the marks name and a few before them, the tags whole, and a Xing/Info frame that reads back to the counts of the
// frames it stands before; or, without audio, the bytes between the two percentages.
void checkCut(Bytes data, SourceFile& source, const PositionMap& map)
{
    const std::int32_t start = data.size() > 1 ? data[1] % 102 - 1 : 0;
    const std::int32_t end = data.size() > 2 ? data[2] % 102 - 1 : 100;
    const auto pieces = planCut(source, map, start, end);
    const std::uint64_t first = map.frameAt(start);
    const std::uint64_t last = map.frameAt(end);
    if (map.holdsAudio)
        require(pieces.has_value() == (first < last));
    // A free-format stream is never cut by its bytes.
    require(!map.freeFormat || (!map.holdsAudio && !pieces));
    if (!pieces)
        return;
    for (const OutputPiece& piece : *pieces)
        if (const auto* range = std::get_if<SourceRange>(&piece))
            require(range->length > 0 && range->offset <= data.size() && range->length <= data.size() - range->offset);
    if (!map.holdsAudio)
        return;
    // A few frames before the first warm the decoder up, never more than the delay field holds.
    const WarmUp warm = warmUpFor(source, map, first);
    const std::uint64_t warmUp = warm.frames;
    require(warmUp <= first && warmUp <= mostWarmUpFrames(map.firstFrame));
    // A rebuilt first warm-up frame is written in its place, as bytes of its own.
    const std::uint64_t copiedFrom = first - warmUp + (warm.rebuiltFirst.empty() ? 0 : 1);
    const SourceRange frames{map.offsetOf(copiedFrom), map.offsetOf(last) - map.offsetOf(copiedFrom)};
    require(std::count(pieces->begin(), pieces->end(), OutputPiece{frames}) == 1);
    // Silent frames only before a stretch from the first frame, each a header and zeros.
    require(warm.silentFrames == 0 || (first == 0 && warmUp == 0 && warm.silentFrames <= 4));
    const std::vector<std::uint8_t> silent =
        map.firstFrame.layer == 3 ? mp3::silentFrame(map.firstHeaderBytes) : std::vector<std::uint8_t>{};
    require(std::count(pieces->begin(), pieces->end(), OutputPiece{silent}) == static_cast<long>(warm.silentFrames));
    require(silent.empty() || allZero(Bytes(silent).subspan(4)));
    for (const OutputPiece& piece : *pieces) {
        const auto* written = std::get_if<std::vector<std::uint8_t>>(&piece);
        if (!written)
            continue;
        const auto header = mp3::parseFrameHeader(*written);
        require(header && header->frameBytes == written->size());
        if (*written == warm.rebuiltFirst || *written == silent)
            continue;
        const auto xing = mp3::readXingFrame(*written, *header);
        require(xing && xing->frameCount == last - first + warmUp + warm.silentFrames
                && xing->byteCount == written->size() + warm.rebuiltFirst.size() + frames.length
                                          + warm.silentFrames * silent.size());
    }
}

// A frame findFrame returns: at or after `from`, consistent with `like`, whole within `bytes`
// and followed by a consistent header, a tag or fewer than four bytes; and searching again
// from it finds it again.
void checkFoundFrame(Bytes bytes, std::size_t from, const mp3::FrameHeader& like)
{
    const auto found = mp3::findFrame(bytes, from, like);
    if (!found)
        return;
    require(*found >= from && *found < bytes.size());
    const auto header = mp3::parseFrameHeader(bytes.subspan(*found));
    require(header && mp3::consistentHeaders(*header, like));
    const std::size_t next = *found + header->frameBytes;
    require(next <= bytes.size());
    const auto following = mp3::parseFrameHeader(bytes.subspan(next));
    require((following && mp3::consistentHeaders(*following, like)) || audioMayEndAt(bytes.subspan(next), true));
    require(mp3::findFrame(bytes, *found, like) == found);
}

// findFrame over the audio's bytes from the frames playback would start at, and from a point
// chosen by the input.
void checkResync(Bytes data, const PositionMap& map)
{
    const Bytes audioBytes = data.first(static_cast<std::size_t>(map.audioEnd));
    for (const std::int32_t s : {1, 50, 99}) {
        const std::uint64_t offset = map.offsetOf(map.frameAt(s));
        if (offset < audioBytes.size())
            checkFoundFrame(audioBytes, static_cast<std::size_t>(offset), map.firstFrame);
    }
    checkFoundFrame(audioBytes, audioBytes.empty() ? 0 : data[0] * audioBytes.size() / 256, map.firstFrame);
}

// The input spread out: after each of its first two bytes past the fourth that are zero, so
// many zeros that the reader can pass them over as a hole (two of its lookaheads, and up to 63
// bytes more); `tellsHoles` says whether the source
// tells where its data lies, as a sparse file's system does.
class SpreadSource : public SourceFile {
public:
    SpreadSource(Bytes data, bool tellsHoles) : data_(data), tellsHoles_(tellsHoles)
    {
        constexpr std::uint64_t holeBytes = 2 * 5766;
        std::uint64_t at = 0;
        std::size_t from = 0;
        for (std::size_t i = 4; i < data.size() && pieces_.size() < 2; ++i) {
            if (data[i] != 0)
                continue;
            pieces_.push_back({at, from, i + 1 - from});
            at += i + 1 - from + holeBytes + data[(i + 1) % data.size()] % 64;
            from = i + 1;
        }
        pieces_.push_back({at, from, data.size() - from});
        identity_ = {1, 1, at + data.size() - from, 0};
    }
    const FileIdentity& identity() const override { return identity_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override
    {
        const std::uint64_t count = offset >= length() ? 0 : std::min<std::uint64_t>(into.size(), length() - offset);
        std::fill_n(into.begin(), count, 0);
        for (const Piece& piece : pieces_) {
            const std::uint64_t from = std::max(piece.at, offset);
            const std::uint64_t to = std::min(piece.at + piece.length, offset + count);
            if (from < to)
                std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(piece.from + (from - piece.at)), to - from,
                            into.begin() + static_cast<std::ptrdiff_t>(from - offset));
        }
        return static_cast<std::size_t>(count);
    }
    // The start of the next piece, or the offset itself within one: the holes' zeros are never
    // data, though a piece's own zeros are.
    std::uint64_t dataFrom(std::uint64_t offset) override
    {
        if (!tellsHoles_)
            return offset;
        for (const Piece& piece : pieces_)
            if (offset < piece.at + piece.length)
                return std::max(piece.at, offset);
        return std::max(offset, length());
    }
    bool isSameFileAs(const std::string&) const override { return false; }
    bool hasHoles() const { return pieces_.size() > 1; }

private:
    struct Piece {
        std::uint64_t at;     // where it lies in the file
        std::size_t from;     // where it lies in the input
        std::size_t length;
    };
    Bytes data_;
    bool tellsHoles_;
    std::vector<Piece> pieces_;
    FileIdentity identity_;
};

// Passing over the holes finds exactly the frames that reading their zeros finds.
void checkHolesPassedOver(Bytes data)
{
    SpreadSource read(data, false);
    if (!read.hasHoles())
        return;
    SpreadSource passed(data, true);
    const auto readMap = buildPositionMap(read);
    const auto passedMap = buildPositionMap(passed);
    require(readMap && passedMap && readMap->frameCount() == passedMap->frameCount());
    require(readMap->audioEnd == passedMap->audioEnd);
    for (std::uint64_t k = 0; k < readMap->frameCount(); ++k)
        require(readMap->frameOffsets[k] == passedMap->frameOffsets[k]);
}

void examineMap(Bytes data)
{
    MemorySource source({data.begin(), data.end()});
    const std::shared_ptr<const PositionMap> map = buildPositionMap(source);
    require(map && map->fileLength == data.size());
    if (map->holdsAudio) {
        checkFrames(data, *map);
        checkPercentages(*map);
        checkResync(data, *map);
    }
    checkCut(data, source, *map);
    if (map->holdsAudio)
        checkHolesPassedOver(data);
}

// Where no audio is found, findFrame still gets to search the bytes for frames like the
// header at their start, or like a common 128 kbit/s one.
void checkResyncWithoutLayout(Bytes data)
{
    constexpr std::uint8_t common[] = {0xFF, 0xFB, 0x90, 0x64};
    const auto like = mp3::parseFrameHeader(data);
    checkFoundFrame(data, 0, like ? *like : *mp3::parseFrameHeader(common));
}

// ---------------------------------------------------------------------------------------
// Xing/Info frames

using HeaderBytes = std::array<std::uint8_t, 4>;
constexpr HeaderBytes common128k{0xFF, 0xFB, 0x90, 0x64};
constexpr std::size_t xingFieldsBytes = 4 + 4 + 4 + 4 + 100 + 4; // identifier, flags, counts, table, quality
constexpr std::size_t tagCrcAt = 34;                            // within the LAME extension
constexpr std::array<std::string_view, 4> extensionWriters{"LAME", "Lavc", "Lavf", "GOGO"};

// The input's first four bytes when they are a layer III header, else a common one.
HeaderBytes layer3HeaderOf(Bytes data)
{
    const auto header = mp3::parseFrameHeader(data);
    if (!header || header->layer != 3)
        return common128k;
    return {data[0], data[1], data[2], data[3]};
}

// Where "Xing" or "Info" stands: after the header, its CRC and the layer III side information.
std::size_t identifierOffset(const mp3::FrameHeader& h)
{
    return 4 + (h.protectedByCrc ? 2 : 0) + mp3::sideInfoBytes(h);
}

// CRC-16/ARC, bit by bit: reflected polynomial 0xA001, initial value 0.
std::uint16_t crc16Arc(Bytes bytes)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1 ^ (feedback ? 0xA001 : 0));
        }
    }
    return crc;
}

// The input as a frame under its own header (or a common one): only the frame's bytes are read,
// as an exact-size copy shows to AddressSanitizer, and a frame found stands where it should.
std::optional<mp3::XingFrame> checkXingReader(Bytes data, const mp3::FrameHeader& header)
{
    const auto found = mp3::readXingFrame(data, header);
    const Bytes frame = data.first(std::min<std::size_t>(data.size(), header.frameBytes));
    const std::vector<std::uint8_t> frameOnly(frame.begin(), frame.end());
    require(mp3::readXingFrame(frameOnly, header) == found);
    if (!found)
        return std::nullopt;
    const std::size_t at = identifierOffset(header);
    require(header.layer == 3 && at + 8 <= frameOnly.size());
    const Bytes identifier = Bytes(frameOnly).subspan(at, 4);
    require(startsWith(identifier, found->variableBitRate ? "Xing" : "Info"));
    if (found->lameExtension) {
        const Bytes name(found->lameExtension->data(), 4);
        require(std::any_of(extensionWriters.begin(), extensionWriters.end(),
                            [&](std::string_view writer) { return startsWith(name, writer); }));
    }
    return found;
}

// Bytes for the fields of a frame to write, taken one by one after the input's header; zero
// once the input runs out.
class FieldSource {
public:
    explicit FieldSource(Bytes data) : data_(data.size() > 4 ? data.subspan(4) : Bytes{}) {}
    std::uint8_t byte() { return at_ < data_.size() ? data_[at_++] : 0; }
    std::uint32_t bigEndian32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }

private:
    Bytes data_;
    std::size_t at_ = 0;
};

// Fields chosen by the input: a first byte says which are present, the bytes after give them.
// An extension begins with the name of an encoder that writes one, as the reader's always do.
mp3::XingFrame fieldsFrom(Bytes data)
{
    FieldSource source(data);
    const std::uint8_t present = source.byte();
    mp3::XingFrame fields;
    fields.variableBitRate = present & 1;
    if (present & 2)
        fields.frameCount = source.bigEndian32();
    if (present & 4)
        fields.byteCount = source.bigEndian32();
    if (present & 8) {
        fields.toc.emplace();
        for (std::uint8_t& entry : *fields.toc)
            entry = source.byte();
    }
    if (present & 16)
        fields.quality = source.bigEndian32();
    if (present & 32) {
        fields.lameExtension.emplace();
        for (std::uint8_t& b : *fields.lameExtension)
            b = source.byte();
        const std::string_view name = extensionWriters[present >> 6];
        std::copy(name.begin(), name.end(), fields.lameExtension->begin());
    }
    return fields;
}

// What a frame written from `fields` reads back as: missing counts and quality 0, a missing
// table the even one, and the extension with the tag CRC in `written`.
mp3::XingFrame expectedReadBack(mp3::XingFrame fields, Bytes written, std::size_t crcAt)
{
    fields.frameCount = fields.frameCount.value_or(0);
    fields.byteCount = fields.byteCount.value_or(0);
    fields.quality = fields.quality.value_or(0);
    if (!fields.toc) {
        fields.toc.emplace();
        for (std::size_t i = 0; i < fields.toc->size(); ++i)
            (*fields.toc)[i] = static_cast<std::uint8_t>(256 * i / 100);
    }
    if (fields.lameExtension)
        std::copy_n(written.begin() + static_cast<std::ptrdiff_t>(crcAt), 2, fields.lameExtension->begin() + tagCrcAt);
    return fields;
}

// The frame written for a stream like `like`: like's stream in a header without CRC or
// padding, at the lowest bit rate from like's own that holds it; the fields read back as
// written, under a valid tag CRC; zero everywhere else.
void checkWrittenXingFrame(const HeaderBytes& like, const mp3::XingFrame& fields)
{
    const std::vector<std::uint8_t> written = mp3::writeXingFrame(like, fields);
    const mp3::FrameHeader source = *mp3::parseFrameHeader(like);
    const auto header = mp3::parseFrameHeader(written);
    require(header && header->frameBytes == written.size());
    require(header->layer == 3 && mp3::consistentHeaders(*header, source) && header->channels == source.channels);
    require(!header->protectedByCrc && !header->padding);
    require((written[2] & 0x01) == (like[2] & 0x01) && written[3] == like[3]);

    const std::size_t at = identifierOffset(*header);
    const std::size_t end = at + xingFieldsBytes + (fields.lameExtension ? mp3::lameExtensionBytes : 0);
    require(end <= written.size());
    const int likeIndex = like[2] >> 4;
    const int index = written[2] >> 4;
    require(index >= likeIndex);
    if (index > likeIndex) {
        const auto lowerRate = static_cast<std::uint8_t>((index - 1) << 4 | (written[2] & 0x0F));
        const HeaderBytes lower{written[0], written[1], lowerRate, written[3]};
        require(mp3::parseFrameHeader(lower)->frameBytes < end);
    }

    const Bytes frame(written);
    const std::size_t crcAt = at + xingFieldsBytes + tagCrcAt;
    if (fields.lameExtension)
        require((frame[crcAt] << 8 | frame[crcAt + 1]) == crc16Arc(frame.first(crcAt)));
    require(mp3::readXingFrame(frame, *header) == expectedReadBack(fields, frame, crcAt));
    require(allZero(frame.subspan(4, at - 4)) && allZero(frame.subspan(end)));
}

// The input as a VBRI frame: only the frame's bytes are read, and one found stands where it
// should.
void checkVbriReader(Bytes data, const mp3::FrameHeader& header)
{
    const auto found = mp3::readVbriFrame(data, header);
    const Bytes frame = data.first(std::min<std::size_t>(data.size(), header.frameBytes));
    const std::vector<std::uint8_t> frameOnly(frame.begin(), frame.end());
    require(mp3::readVbriFrame(frameOnly, header) == found);
    if (found)
        require(header.layer == 3 && frameOnly.size() >= 36 + 18 && startsWith(Bytes(frameOnly).subspan(36), "VBRI"));
}

// The input's Xing frame, if it holds one, written again; and a frame with fields chosen by
// the input.
void checkXingFrames(Bytes data)
{
    const HeaderBytes like = layer3HeaderOf(data);
    checkVbriReader(data, *mp3::parseFrameHeader(like));
    const auto read = checkXingReader(data, *mp3::parseFrameHeader(like));
    if (read)
        checkWrittenXingFrame(like, *read);
    checkWrittenXingFrame(like, fieldsFrom(data));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const Bytes data(bytes, size);
    checkTagLength(data);
    checkTagLengths(data);
    checkLocated(data, size, endsWithId3v1Tag(data));
    const Continuation more = continuationOf(data);
    checkLocated(data, size + std::min(more.extraLength, u64Max - size), more.endsWithId3v1);
    examineMap(data);
    checkReports(size == 0 ? 0 : more.extraLength);
    checkResyncWithoutLayout(data);
    checkXingFrames(data);
    return 0;
}
