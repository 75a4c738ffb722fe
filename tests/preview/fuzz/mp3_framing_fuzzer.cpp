// libFuzzer target over the MP3 framing code: ID3v2 tag skipping, the search for the first
// frames, the Xing header and its table, where every start percentage lands, the reported
// percentages and the resynchronisation after a seek. Each input is taken as a whole file
// and as the start of a file of any length up to 2^64 - 1, and every result is checked
// against the contracts in mp3_framing.h; a broken contract traps, so that libFuzzer keeps
// the input as a crash.

#include "preview/mp3_framing.h"

#include <algorithm>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const Bytes data(bytes, size);
    checkTagLength(data);
    examineFile(data, size, endsWithId3v1Tag(data));
    const Continuation more = continuationOf(data);
    examineFile(data, size + std::min(more.extraLength, u64Max - size), more.endsWithId3v1);
    checkResyncWithoutLayout(data);
    return 0;
}
