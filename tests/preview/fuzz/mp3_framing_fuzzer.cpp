// libFuzzer target over the MP3 framing code: ID3v2 tag skipping, the search for the first
// frames, the Xing header and its table, where every start percentage lands, the reported
// percentages and the resynchronisation after a seek. Each input is taken as a whole file
// and as the start of a file of any length up to 2^64 - 1, and every result is checked
// against the contracts in mp3_framing.h. The input is also taken as a Xing/Info frame to
// read, and as the header and fields of one to write and read back (xing_frame.h). A broken
// contract traps, so that libFuzzer keeps the input as a crash.

#include "preview/mp3_framing.h"
#include "preview/xing_frame.h"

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
using Wide = unsigned __int128;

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

// The three headers the layout was found from: where they lie and what they say.
void checkLayout(Bytes data, std::uint64_t fileLength, bool endsWithId3v1, const mp3::AudioLayout& audio)
{
    const std::uint64_t tagLength = mp3::id3v2TagLength(data);
    const std::uint64_t audioLength = endsWithId3v1 && fileLength >= id3v1Bytes ? fileLength - id3v1Bytes : fileLength;
    require(audio.audioLength == audioLength);
    require(audio.audioStart >= tagLength);
    require(audio.frameLength > 0);

    // All three headers lie in the searched bytes: within reach of the tag, before L.
    const std::uint64_t searchEnd = std::min({std::uint64_t{data.size()}, audioLength, tagLength + mp3::searchReach});
    std::uint64_t at = audio.audioStart;
    for (int i = 0; i < 3; ++i) {
        require(at + 4 <= searchEnd);
        const auto header = mp3::parseFrameHeader(data.subspan(static_cast<std::size_t>(at)));
        require(header && mp3::consistentHeaders(*header, audio.firstFrame));
        if (i == 0)
            require(header->frameBytes == audio.firstFrame.frameBytes && at + header->frameBytes <= data.size());
        if (i == 2)
            require(header->frameBytesUnpadded == audio.frameLength);
        at += header->frameBytes;
    }
    require(!audio.toc || audio.firstFrame.layer == 3);
}

// Whether N is L / F: there is no Xing frame count, or one that happens to agree.
bool countFromLength(const mp3::AudioLayout& audio)
{
    return audio.frameCount == audio.audioLength / audio.frameLength;
}

// The first report after a start at s, for 100 frames or more, is s or s - 1 (99 for s = 100).
// The report divides in doubles, which cannot tell k * 100 / N from the next integer below
// once N nears 2^45, so the check stops at counts no real file reaches.
void checkFirstReport(const mp3::AudioLayout& audio, std::uint64_t frameIndex, std::int32_t s)
{
    const std::int32_t report = mp3::reportValue(frameIndex, audio.frameCount);
    const bool comparable = audio.toc || countFromLength(audio);
    if (comparable && audio.frameCount >= 100 && audio.frameCount < std::uint64_t{1} << 40)
        require(report == std::min(s, 99) || report == s - 1);
}

// startPoint for every start percentage -1..101, against the same formulas in 128-bit
// arithmetic; the points come back indexed by percentage + 1.
std::vector<mp3::StartPoint> checkStartPoints(const mp3::AudioLayout& audio)
{
    std::vector<mp3::StartPoint> points;
    for (std::int32_t percent = -1; percent <= 101; ++percent) {
        const mp3::StartPoint p = mp3::startPoint(audio, percent);
        const std::int32_t s = std::clamp(percent, 0, 100);
        require(p.byteOffset >= audio.audioStart);
        require(p.byteOffset <= std::max(audio.audioStart, audio.audioLength));

        Wide frameIndex = 0;
        Wide byteOffset = audio.audioStart;
        if (s != 0 && audio.toc) {
            frameIndex = Wide{audio.frameCount} * s / 100;
            byteOffset = s == 100 ? audio.audioLength : Wide{audio.audioLength} * (*audio.toc)[s] / 256;
        } else if (s != 0) {
            frameIndex = Wide{audio.audioLength} * s / (Wide{100} * audio.frameLength);
            byteOffset = frameIndex * audio.frameLength;
        }
        require(p.frameIndex == frameIndex);
        require(p.byteOffset == std::max(byteOffset, Wide{audio.audioStart}));
        require(points.empty() || p.frameIndex >= points.back().frameIndex);
        checkFirstReport(audio, p.frameIndex, s);
        points.push_back(p);
    }
    return points;
}

// Reports stay within 0..99, never fall as k rises, and with N of 100 or more rise by at
// most one per frame, so that every percentage is reported in order.
void checkReports(const mp3::AudioLayout& audio, const std::vector<mp3::StartPoint>& points)
{
    const std::uint64_t n = audio.frameCount;
    std::vector<std::uint64_t> ks{0, 1, n / 2, n - 1, n, n + 1, 2 * n, u64Max};
    for (const mp3::StartPoint& p : points)
        ks.push_back(p.frameIndex);
    std::sort(ks.begin(), ks.end());
    std::int32_t previous = 0;
    for (const std::uint64_t k : ks) {
        const std::int32_t report = mp3::reportValue(k, n);
        require(report >= previous && report <= 99);
        require(n == 0 ? report == 0 : (k < n || report == 99));
        previous = report;
    }

    if (n < 100)
        return;
    const std::uint64_t from = points[50 + 1].frameIndex;
    const std::uint64_t to = std::min(n, from + 300);
    for (std::uint64_t k = from; k + 1 < to; ++k) {
        const std::int32_t step = mp3::reportValue(k + 1, n) - mp3::reportValue(k, n);
        require(step == 0 || step == 1);
    }
}

// A frame findFrame returns: at or after `from`, consistent with `like`, whole within `bytes`
// and followed by a consistent header or by fewer than four bytes; and searching again from
// it finds it again.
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
    if (bytes.size() - next >= 4) {
        const auto following = mp3::parseFrameHeader(bytes.subspan(next));
        require(following && mp3::consistentHeaders(*following, like));
    }
    require(mp3::findFrame(bytes, *found, like) == found);
}

// findFrame over the audio's bytes from where playback would resume, and from a point
// chosen by the input.
void checkResync(Bytes data, const mp3::AudioLayout& audio, const std::vector<mp3::StartPoint>& points)
{
    const Bytes audioBytes = data.first(static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), audio.audioLength)));
    for (const std::int32_t s : {1, 50, 99, 100}) {
        const std::uint64_t offset = points[static_cast<std::size_t>(s) + 1].byteOffset;
        if (offset < audioBytes.size())
            checkFoundFrame(audioBytes, static_cast<std::size_t>(offset), audio.firstFrame);
    }
    checkFoundFrame(audioBytes, audioBytes.empty() ? 0 : data[0] * audioBytes.size() / 256, audio.firstFrame);
}

void examineFile(Bytes data, std::uint64_t fileLength, bool endsWithId3v1)
{
    const auto audio = mp3::locateAudio(data, fileLength, endsWithId3v1);
    if (!audio)
        return;
    checkLayout(data, fileLength, endsWithId3v1, *audio);
    const std::vector<mp3::StartPoint> points = checkStartPoints(*audio);
    checkReports(*audio, points);
    checkResync(data, *audio, points);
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
    const std::size_t sideInfo = h.mpegVersion == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    return 4 + (h.protectedByCrc ? 2 : 0) + sideInfo;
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

bool allZero(Bytes bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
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

// The input's Xing frame, if it holds one, written again; and a frame with fields chosen by
// the input.
void checkXingFrames(Bytes data)
{
    const HeaderBytes like = layer3HeaderOf(data);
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
    examineFile(data, size, endsWithId3v1Tag(data));
    const Continuation more = continuationOf(data);
    examineFile(data, size + std::min(more.extraLength, u64Max - size), more.endsWithId3v1);
    checkResyncWithoutLayout(data);
    checkXingFrames(data);
    return 0;
}
