// SPDX-License-Identifier: MIT
#include "engine/decoding_preview_player.h"

#include "window/mpg123_decoder.h"
#include "window/mpg123_reference.h"
#include "engine/clock_paced_output.h"
#include "engine/mp3_framing.h"
#include "fakes/fake_files.h"
#include "fakes/manual_clock.h"
#include "engine/player_test_support.h"
#include "failing_mount.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Reports = std::vector<std::int32_t>;

// An output whose writes block until the playback is cut off, like a device that plays the
// start of the first sound and then stalls: a playback holds at its first frame, its first
// report heard, and everything it reported is known.
class HeldOutput : public SoundOutput {
public:
    void begin() override
    {
        std::lock_guard lock(mutex_);
        cut_ = false;
    }
    void write(std::span<const std::int16_t>, PcmFormat) override { waitForCut(); }
    void cue(HeardCue cue) override { cue(); }
    void drain() override { waitForCut(); }
    std::uint64_t samplesHeard() const override { return 0; }
    void pause() override {}
    void cutOff() override
    {
        {
            std::lock_guard lock(mutex_);
            cut_ = true;
        }
        cut_off_.notify_all();
    }

private:
    void waitForCut()
    {
        std::unique_lock lock(mutex_);
        cut_off_.wait(lock, [this] { return cut_; });
    }
    std::mutex mutex_;
    std::condition_variable cut_off_;
    bool cut_ = false;
};

// A decoder that fails for good at a given frame and puts out silence before it.
class FailingDecoder : public FrameDecoder {
public:
    explicit FailingDecoder(int failAt) : failAt_(failAt) {}
    std::optional<DecodedFrame> decode(std::span<const std::uint8_t>) override
    {
        if (decoded_++ == failAt_)
            return std::nullopt;
        return DecodedFrame{silence_, {44100, 2}};
    }

private:
    const int failAt_;
    int decoded_ = 0;
    std::vector<std::int16_t> silence_ = std::vector<std::int16_t>(2304);
};

Reports everyPercentFrom(std::int32_t first)
{
    Reports values(std::size_t(100 - first));
    std::iota(values.begin(), values.end(), first);
    values.push_back(100);
    return values;
}

// Whether this process holds the file open.
bool isOpenHere(const std::string& path)
{
    const auto file = std::filesystem::canonical(path);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error) == file)
            return true;
    }
    return false;
}

// Plays a file to its end on an unpaced output and returns what was reported.
Reports playToEnd(const std::string& file, std::int32_t start)
{
    PlayerWith<ClockPacedOutput> p(ClockPacedOutput::unpaced);
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath(file), start, target);
    EXPECT_TRUE(target->waitForEnd()) << file << " from " << start;
    return target->values();
}

// ---------------------------------------------------------------------------------------
// Reports

class EveryPercent : public testing::TestWithParam<const char*> {};

TEST_P(EveryPercent, FromTheStartReportsZeroToNinetyNineThenHundred)
{
    EXPECT_EQ(playToEnd(GetParam(), 0), everyPercentFrom(0));
}

// Every stream kind, tag and junk the player must get through, each with 100 frames or more.
INSTANTIATE_TEST_SUITE_P(Fixtures, EveryPercent,
                         testing::Values("cbr_128k.mp3", "cbr_no_xing.mp3", "vbr.mp3", "mono_22k_mpeg2.mp3",
                                         "id3v23.mp3", "id3v24_cover.mp3", "id3v23_cover.mp3",
                                         "vbr_id3v23_cover.mp3", "vbr_id3v24_cover.mp3", "id3v1.mp3",
                                         "junk_prefix.mp3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

struct StartCase {
    const char* file;
    std::int32_t start;
    std::int32_t firstAtLeast;
    std::int32_t firstAtMost;
};

class FromStart : public testing::TestWithParam<StartCase> {};

// The first report is the start or one less, then every percentage follows, then 100.
TEST_P(FromStart, FirstReportThenEveryPercentToTheEnd)
{
    const StartCase c = GetParam();
    const Reports values = playToEnd(c.file, c.start);
    ASSERT_GE(values.size(), 2u);
    EXPECT_GE(values.front(), c.firstAtLeast);
    EXPECT_LE(values.front(), c.firstAtMost);
    EXPECT_EQ(values, everyPercentFrom(values.front()));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FromStart,
    testing::Values(StartCase{"cbr_no_xing.mp3", 50, 49, 50}, StartCase{"cbr_128k.mp3", 50, 49, 50},
                    StartCase{"vbr.mp3", 50, 49, 50}, StartCase{"mono_22k_mpeg2.mp3", 50, 49, 50},
                    StartCase{"vbr_id3v24_cover.mp3", 50, 49, 50}, StartCase{"id3v23_cover.mp3", 37, 36, 37},
                    StartCase{"cbr_no_xing.mp3", 1, 0, 1}, StartCase{"vbr.mp3", 99, 98, 99},
                    StartCase{"cbr_no_xing.mp3", 100, 99, 99}, StartCase{"cbr_128k.mp3", 100, 99, 99},
                    StartCase{"vbr.mp3", 100, 99, 99},
                    // Starts outside 0..100 are clamped.
                    StartCase{"cbr_128k.mp3", -7, 0, 0}, StartCase{"cbr_128k.mp3", INT_MIN, 0, 0},
                    StartCase{"cbr_no_xing.mp3", 250, 99, 99}, StartCase{"vbr.mp3", INT_MAX, 99, 99}));

class FewFrames : public testing::TestWithParam<const char*> {};

// With fewer than 100 frames each frame moves the position by more than one percent.
TEST_P(FewFrames, ReportsRisingValuesWithGapsThenHundred)
{
    const Reports values = playToEnd(GetParam(), 0);
    const std::uint64_t frames = mapOfFixture(GetParam())->frameCount();
    ASSERT_LT(frames, 100u);
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 100);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end()) << "a value twice in a row";
    EXPECT_LT(values.size(), 101u);
}

// The truncated file's Info frame counts the frames of the whole file, of which 71 remain.
INSTANTIATE_TEST_SUITE_P(Fixtures, FewFrames, testing::Values("short.mp3", "mpeg25_8k.mp3", "truncated.mp3"));

class NoAudio : public testing::TestWithParam<const char*> {};

TEST_P(NoAudio, ReportsOnlyHundredAtOnce)
{
    EXPECT_EQ(playToEnd(GetParam(), 0), Reports{100});
    EXPECT_EQ(playToEnd(GetParam(), 50), Reports{100});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NoAudio, testing::Values("empty.mp3", "random.mp3", "wav_renamed.mp3"));

TEST(Reports, MissingFileOrEmptyPathReportsNothing)
{
    PlayerWith<ClockPacedOutput> p(ClockPacedOutput::unpaced);
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("no_such_file.mp3"), 0, target);
    p.player->play("", 0, target);
    p.player->play("/no/such/folder/a.mp3", 50, target);
    p.player.reset(); // joins any thread a playback might have started
    EXPECT_EQ(target->values(), Reports{});
}

// Nothing but a regular file is read, so nothing can hold the player: the rest plays like a
// file without sound.
TEST(Reports, AnythingButARegularFileReportsOnlyHundredAtOnce)
{
    TempFolder folder;
    const std::string fifo = folder.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder.path(), fifo, std::string("/dev/null")}) {
        PlayerWith<ClockPacedOutput> p(ClockPacedOutput::unpaced);
        auto target = std::make_shared<RecordingTarget>();
        p.player->play(path, 0, target);
        ASSERT_TRUE(target->waitForEnd()) << path;
        EXPECT_EQ(target->values(), Reports{100}) << path;
    }
}

TEST(Reports, FailingDecoderEndsThePlaybackWithHundred)
{
    auto target = std::make_shared<RecordingTarget>();
    PlayerSources sources;
    DecodingPreviewPlayer player([] { return std::make_unique<FailingDecoder>(10); },
                                 std::make_unique<ClockPacedOutput>(ClockPacedOutput::unpaced), sources.files,
                                 sources.maps);
    player.play(fixturePath("cbr_no_xing.mp3"), 0, target);
    ASSERT_TRUE(target->waitForEnd());
    // Frames 0 to 10 were reported before decoding; frame 10 failed.
    const Reports values = target->values();
    EXPECT_EQ(values.back(), 100);
    EXPECT_LE(values[values.size() - 2], 10);
}

// The clock standing in for a device that would not open.
class DevicelessOutput : public ClockPacedOutput {
public:
    using ClockPacedOutput::ClockPacedOutput;
    bool deviceMissing() const override { return true; }
};

// A playback with sound and no device tells its target once and plays on as ever; one
// without sound has nothing to be heard, and tells nothing.
TEST(Reports, APlaybackWithoutDeviceTellsItsTargetOnceAndPlaysOn)
{
    PlayerWith<DevicelessOutput> p(ClockPacedOutput::unpaced);
    for (const auto& [file, news] : {std::pair{"cbr_128k.mp3", 1}, {"cbr_128k.mp3", 1}, {"empty.mp3", 0}}) {
        auto target = std::make_shared<RecordingTarget>();
        p.player->play(fixturePath(file), 0, target);
        ASSERT_TRUE(target->waitForEnd()) << file;
        EXPECT_EQ(target->values(), news ? everyPercentFrom(0) : Reports{100}) << file;
        EXPECT_EQ(target->unheardNews(), news) << file;
    }
}

// Frames whose bit reservoir is missing decode to nothing, before the decoder knows the
// format: nothing is written for them, and their reports come once the sound before them has
// been heard, here at once. A loop over such frames has nothing to pace it: after one pass it
// plays on to the end of the song instead of passing through the stretch as fast as it
// decodes.
TEST(Reports, FramesThatDecodeToNothingPlayNothingAndReportOn)
{
    class SilentDecoder : public FrameDecoder {
        std::optional<DecodedFrame> decode(std::span<const std::uint8_t>) override { return DecodedFrame{}; }
    };
    auto target = std::make_shared<RecordingTarget>();
    PlayerSources sources;
    auto output = std::make_unique<RecordingOutput>();
    const RecordingOutput& written = *output;
    DecodingPreviewPlayer player([] { return std::make_unique<SilentDecoder>(); }, std::move(output), sources.files,
                                 sources.maps);
    player.play(fixturePath("cbr_128k.mp3"), 50, target, LoopedStretch{50, 60});
    ASSERT_TRUE(target->waitForEnd());
    const Reports values = target->values();
    const auto secondPass = std::find(values.begin() + 1, values.end(), values.front());
    ASSERT_NE(secondPass, values.end()) << testing::PrintToString(values);
    EXPECT_TRUE(std::is_sorted(values.begin(), secondPass)) << testing::PrintToString(values);
    EXPECT_EQ(Reports(secondPass, values.end()), everyPercentFrom(values.front()));
    EXPECT_TRUE(written.samples().empty());
}

// A source whose reads fail past a point, as a bad sector makes them fail: the playback plays
// what it can read and ends there; a map cut short by the failure is played too but never
// kept, so a preparation tells nothing.
TEST(Reports, AReadThatFailsEndsThePlaybackWhereItFails)
{
    const TempFolder folder;
    std::filesystem::create_directory(folder.file("backing"));
    {
        std::ofstream song(folder.file("backing/song.mp3"), std::ios::binary);
        for (int i = 0; i < 8; ++i) // 928 frames, 387,864 bytes
            song << std::ifstream(fixturePath("cbr_no_xing.mp3"), std::ios::binary).rdbuf();
    }
    FailingMount mount(folder.file("backing"), folder.file("mount"));
    if (!mount.skipReason().empty())
        GTEST_SKIP() << mount.skipReason();
    const std::string path = mount.pathOf("song.mp3").string();
    PlayerWith<ClockPacedOutput> p(ClockPacedOutput::unpaced);

    // Mapped whole, then the disk fails past 300,000 bytes (77 % of the song).
    auto prepared = std::make_shared<RecordingTarget>();
    p.player->prepare(path, prepared);
    ASSERT_TRUE(prepared->waitForMapped());
    mount.failReads("song.mp3", 300'000, 1);
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(path, 0, target);
    ASSERT_TRUE(target->waitForEnd());
    Reports values = target->values();
    EXPECT_EQ(values.front(), 0);
    // Up to the frames just before the failed bytes: their successors are not read.
    EXPECT_GE(values[values.size() - 2], 75);
    EXPECT_LE(values[values.size() - 2], 77);

    // Mapped from scratch with the failure in place: nothing is kept, the readable part plays.
    auto other = std::make_shared<RecordingTarget>();
    PlayerWith<ClockPacedOutput> fresh(ClockPacedOutput::unpaced);
    fresh.player->prepare(path, other);
    fresh.player->stop(); // waits for the preparation's thread
    EXPECT_EQ(other->mappedNews(), 0);
    fresh.player->play(path, 0, other);
    ASSERT_TRUE(other->waitForEnd());
    values = other->values();
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values[values.size() - 2], 99);
}

TEST(Reports, NoDecoderEndsThePlaybackWithHundred)
{
    auto target = std::make_shared<RecordingTarget>();
    PlayerSources sources;
    DecodingPreviewPlayer player([] { return std::unique_ptr<FrameDecoder>(); },
                                 std::make_unique<ClockPacedOutput>(ClockPacedOutput::unpaced), sources.files,
                                 sources.maps);
    player.play(fixturePath("cbr_128k.mp3"), 0, target);
    ASSERT_TRUE(target->waitForEnd());
    EXPECT_EQ(target->values(), Reports{100});
}

TEST(Reports, TargetGoneMidwayGetsNothingMoreYetThePlaybackRunsOn)
{
    PlayerWith<RecordingOutput> p;
    auto target = std::make_shared<RecordingTarget>();
    target->destroy();
    p.player->play(fixturePath("cbr_128k.mp3"), 0, target);
    ASSERT_TRUE(p.output->waitForDrain());
    p.player->stop();
    EXPECT_EQ(target->values(), Reports{});
    EXPECT_EQ(p.output->samples(), decodeWithMpg123(fixturePath("cbr_128k.mp3"), Trimming::gapless).samples);
}

// ---------------------------------------------------------------------------------------
// The sound handed to the output

struct SoundCase {
    const char* file;
    const char* sameAudioAs; // the file without the tags or junk around the audio
};

class SoundFromStart : public testing::TestWithParam<SoundCase> {};

// Every frame is decoded exactly once, tags and junk around the audio add nothing, and the
// encoder delay and padding a LAME extension names are left out, as a gapless player does.
TEST_P(SoundFromStart, IsLibmpg123sGaplessDecodingOfTheBareAudio)
{
    const ReferenceSound reference = decodeWithMpg123(fixturePath(GetParam().sameAudioAs), Trimming::gapless);
    ASSERT_FALSE(reference.samples.empty());
    PlayerWith<RecordingOutput> p;
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath(GetParam().file), 0, target);
    ASSERT_TRUE(target->waitForEnd());
    EXPECT_EQ(p.output->samples(), reference.samples);
    for (const PcmFormat& format : p.output->formats())
        ASSERT_EQ(format, reference.format);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SoundFromStart,
                         testing::Values(SoundCase{"cbr_128k.mp3", "cbr_128k.mp3"},
                                         SoundCase{"cbr_no_xing.mp3", "cbr_no_xing.mp3"},
                                         SoundCase{"vbr.mp3", "vbr.mp3"},
                                         SoundCase{"mono_22k_mpeg2.mp3", "mono_22k_mpeg2.mp3"},
                                         SoundCase{"mpeg25_8k.mp3", "mpeg25_8k.mp3"},
                                         SoundCase{"short.mp3", "short.mp3"},
                                         SoundCase{"id3v23.mp3", "cbr_128k.mp3"},
                                         SoundCase{"id3v24_cover.mp3", "cbr_128k.mp3"},
                                         SoundCase{"id3v1.mp3", "cbr_128k.mp3"},
                                         SoundCase{"junk_prefix.mp3", "cbr_128k.mp3"}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

class SoundFromEveryStart : public testing::TestWithParam<const char*> {};

// Played from any whole percentage p, the sound is, sample for sample, the gapless decoding
// of the whole file from the frame the position map names for p on: the frames before it are
// decoded unheard, so the bit reservoir, the overlap and the synthesis filter's phase are as
// they would be had the whole file been decoded. For 100 frames or more the first report is
// p or p - 1.
TEST_P(SoundFromEveryStart, IsTheFilesOwnSoundFromTheMapsFrame)
{
    const GaplessSong song(GetParam());
    ASSERT_TRUE(song.map);
    for (std::int32_t start = 0; start <= 100; ++start) {
        PlayerWith<RecordingOutput> p;
        auto target = std::make_shared<RecordingTarget>();
        p.player->play(fixturePath(GetParam()), start, target);
        ASSERT_TRUE(target->waitForEnd());
        const std::int32_t first = target->values().front();
        if (song.map->frameCount() >= 100) {
            EXPECT_TRUE(first == std::min(start, 99) || first == start - 1) << "from " << start << ": " << first;
        }
        ASSERT_EQ(p.output->samples(), song.frames(song.map->frameAt(start), song.map->frameCount()))
            << "from " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SoundFromEveryStart,
                         testing::Values("cbr_no_xing.mp3", "cbr_128k.mp3", "vbr.mp3", "mono_22k_mpeg2.mp3",
                                         "mpeg25_8k.mp3", "vbr_id3v23_cover.mp3", "quiet_then_loud.mp3"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// ---------------------------------------------------------------------------------------
// The loop

struct LoopCase {
    const char* file;
    SongPlace from;
    LoopedStretch loop;
};

class Loop : public testing::TestWithParam<LoopCase> {};

// From its start the playback plays on to the loop's end, then the stretch pass after pass,
// each pass exactly the song's own samples of the stretch, with nothing lost or added where
// one pass meets the next. Once the loop ends, the pass under way plays on to the end of the
// song. Reports rise within each pass, which starts with the report of its first frame; the
// loop's end is never reported, nor 100 before the song's end.
TEST_P(Loop, PlaysTheStretchPassAfterPassUntilItEnds)
{
    const LoopCase& c = GetParam();
    const GaplessSong song(c.file);
    ASSERT_TRUE(song.map);
    const std::uint64_t from = frameOrEnd(*song.map, c.from);
    const std::uint64_t first = frameOrEnd(*song.map, c.loop.start);
    const std::uint64_t end = frameOrEnd(*song.map, c.loop.end);
    const std::vector<std::int16_t> lead = song.frames(from, end);
    const std::vector<std::int16_t> pass = song.frames(first, end);
    ASSERT_FALSE(pass.empty());

    PlayerWith<RecordingOutput> p;
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath(c.file), c.from, target, c.loop);
    const std::int32_t passReport = mp3::reportValue(first, song.map->frameCount());
    ASSERT_TRUE(target->waitForReports([&](const Reports& values) {
        return std::count(values.begin(), values.end(), passReport) >= 4;
    }));
    p.player->endLoop();
    ASSERT_TRUE(target->waitForEnd());

    const std::vector<std::int16_t> played = p.output->samples();
    const std::vector<std::int16_t> tail = song.frames(first, song.map->frameCount());
    ASSERT_GE(played.size(), lead.size() + 2 * pass.size() + tail.size());
    ASSERT_TRUE(std::equal(lead.begin(), lead.end(), played.begin())) << "the way to the loop's end";
    const std::size_t passesEnd = played.size() - tail.size();
    ASSERT_EQ((passesEnd - lead.size()) % pass.size(), 0u) << "whole passes only";
    for (std::size_t at = lead.size(); at < passesEnd; at += pass.size())
        ASSERT_TRUE(std::equal(pass.begin(), pass.end(), played.begin() + long(at))) << "pass at sample " << at;
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), played.begin() + long(passesEnd))) << "the last pass";

    const Reports values = target->values();
    EXPECT_EQ(values.front(), mp3::reportValue(from, song.map->frameCount()));
    EXPECT_EQ(values.back(), 100);
    for (std::size_t i = 1; i + 1 < values.size(); ++i)
        EXPECT_TRUE(values[i] > values[i - 1] || values[i] == passReport) << testing::PrintToString(values);
    const auto lastPass = std::find(values.rbegin(), values.rend(), passReport).base();
    EXPECT_LT(*std::max_element(values.begin(), lastPass), percentOf(*song.map, c.loop.end))
        << testing::PrintToString(values);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, Loop,
    testing::Values(LoopCase{"cbr_128k.mp3", 33, {33, 35}}, LoopCase{"cbr_no_xing.mp3", 40, {40, 47}},
                    LoopCase{"vbr.mp3", 5, {10, 20}}, LoopCase{"mono_22k_mpeg2.mp3", 61, {61, 63}},
                    LoopCase{"mpeg25_8k.mp3", 0, {0, 30}}, LoopCase{"quiet_then_loud.mp3", 66, {66, 70}},
                    // the whole song, its encoder delay and padding left out of every pass
                    LoopCase{"cbr_128k.mp3", 0, {0, 100}},
                    // the end of the song, its padding left out
                    LoopCase{"vbr.mp3", 90, {95, 100}},
                    // frames between whole percentages (cbr_128k.mp3: 116 frames, 36 % is 41)
                    LoopCase{"cbr_128k.mp3", SongFrame{40}, {SongFrame{40}, SongFrame{43}}},
                    LoopCase{"vbr.mp3", 30, {SongFrame{37}, Percent{40}}},
                    LoopCase{"cbr_128k.mp3", SongFrame{100}, {Percent{50}, SongFrame{116}}}),
    [](const testing::TestParamInfo<LoopCase>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.')) + "_" + nameOf(info.param.from) + "_" + nameOf(info.param.loop.start) +
               "_" + nameOf(info.param.loop.end);
    });

struct IgnoredLoopCase {
    const char* name;
    std::int32_t from;
    LoopedStretch loop;
};

class IgnoredLoop : public testing::TestWithParam<IgnoredLoopCase> {};

// A loop the playback never reaches the end of, and one with no frames between its ends, are
// ignored: the playback plays on to the end of the song.
TEST_P(IgnoredLoop, PlaysOnToTheEnd)
{
    const IgnoredLoopCase& c = GetParam();
    PlayerWith<RecordingOutput> p;
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_128k.mp3"), c.from, target, c.loop);
    ASSERT_TRUE(target->waitForEnd());
    const GaplessSong song("cbr_128k.mp3");
    EXPECT_EQ(p.output->samples(), song.frames(song.map->frameAt(c.from), song.map->frameCount()));
    const Reports values = target->values();
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << testing::PrintToString(values);
}

INSTANTIATE_TEST_SUITE_P(Loops, IgnoredLoop,
                         testing::Values(IgnoredLoopCase{"FromTheLoopsEnd", 60, {50, 60}},
                                         IgnoredLoopCase{"FromPastTheLoopsEnd", 80, {50, 60}},
                                         IgnoredLoopCase{"EndsTheWrongWayRound", 40, {60, 50}},
                                         IgnoredLoopCase{"NoFramesBetweenItsEnds", 40, {50, 50}}),
                         [](const testing::TestParamInfo<IgnoredLoopCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Pause, stop and replacing a playback

// About the sound of one MPEG-1 layer III frame at 44.1 kHz.
constexpr auto frameSound = 26ms;

// Waits until the playback waits for the clock, then moves the clock on by a frame's sound;
// false if the playback stops waiting for the clock.
bool stepClock(ManualClock& clock)
{
    const bool waiting = clock.waitUntilWaiting(1);
    if (waiting)
        clock.advance(frameSound);
    return waiting;
}

TEST(Pause, StopsReportsAndSoundUntilStop)
{
    ManualClock clock;
    PlayerWith<ClockPacedOutput> p(1.0, clock);
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_128k.mp3"), 0, target);
    while (target->values().empty() || target->values().back() < 10)
        ASSERT_TRUE(stepClock(clock));
    p.player->pause();
    p.player->pause();
    // As long as the 3 s file, a frame at a time: a playback that went on would reach its end.
    for (auto moved = 0ms; moved < 3s; moved += frameSound)
        ASSERT_TRUE(stepClock(clock)) << "the paused playback went on";
    ASSERT_TRUE(clock.waitUntilWaiting(1));
    const Reports paused = target->values();
    EXPECT_NE(paused.back(), 100);
    // Only what fits in the output's queue may still have been decoded and reported.
    EXPECT_LT(paused.back(), 30);
    p.player->stop();
    EXPECT_EQ(target->values(), paused) << "stop never reports";
}

// The frame heard: none without a playback; while it plays, a frame of what it plays; the
// song's frame count once it has played out; none once stopped. (How closely it follows the
// sound is the output's affair.)
TEST(HeardFrame, FollowsThePlaybackWithinTheSong)
{
    ManualClock clock;
    PlayerWith<ClockPacedOutput> p(1.0, clock);
    EXPECT_EQ(p.player->heardFrame(), std::nullopt);
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_128k.mp3"), SongFrame{40}, target);
    while (target->values().empty() || target->values().back() < 40)
        ASSERT_TRUE(stepClock(clock));
    const std::optional<std::uint64_t> heard = p.player->heardFrame();
    ASSERT_TRUE(heard);
    EXPECT_GE(*heard, 40u);
    EXPECT_LT(*heard, 116u);
    p.player->stop();
    EXPECT_EQ(p.player->heardFrame(), std::nullopt);

    auto played = std::make_shared<RecordingTarget>();
    PlayerWith<ClockPacedOutput> unpaced(ClockPacedOutput::unpaced);
    unpaced.player->play(fixturePath("cbr_128k.mp3"), 90, played);
    ASSERT_TRUE(played->waitForEnd());
    EXPECT_EQ(unpaced.player->heardFrame(), 116u);
}

TEST(Pause, ThenPlayStartsAFreshPlaybackFromTheNewStart)
{
    PlayerWith<ClockPacedOutput> p(8.0);
    auto first = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_128k.mp3"), 0, first);
    ASSERT_TRUE(first->waitForAtLeast(5));
    p.player->pause();
    auto second = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_no_xing.mp3"), 80, second);
    ASSERT_TRUE(second->waitForEnd());
    EXPECT_EQ(second->values(), everyPercentFrom(second->values().front()));
    EXPECT_GE(second->values().front(), 79);
}

TEST(Pause, AfterTheEndOrWithoutPlaybackChangesNothing)
{
    PlayerWith<ClockPacedOutput> p(ClockPacedOutput::unpaced);
    p.player->pause(); // nothing playing
    auto first = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("short.mp3"), 0, first);
    ASSERT_TRUE(first->waitForEnd());
    p.player->pause();
    EXPECT_EQ(first->values().back(), 100);
    auto second = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_128k.mp3"), 0, second);
    ASSERT_TRUE(second->waitForEnd());
    EXPECT_EQ(second->values(), everyPercentFrom(0));
}

TEST(Stop, EndsThePlaybackAtOnceClosesItsFileAndNeverReports)
{
    const std::string path = fixturePath("cbr_128k.mp3");
    PlayerWith<ClockPacedOutput> p(1.0);
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(path, 0, target);
    ASSERT_TRUE(target->waitForAtLeast(3));
    EXPECT_TRUE(isOpenHere(path));
    p.player->stop();
    const Reports atStop = target->values();
    EXPECT_FALSE(isOpenHere(path));
    EXPECT_NE(atStop.back(), 100);
    p.player->stop(); // nothing to stop any more
    EXPECT_EQ(target.use_count(), 1) << "the playback still holds its target, so it may report";
    EXPECT_EQ(target->values(), atStop);
}

// File access whose opens of one path the system holds, as a stalled network mount does,
// until released; other paths open at once.
class HeldOpens : public FileAccess {
public:
    explicit HeldOpens(std::string heldPath) : heldPath_(std::move(heldPath)) {}

    OpenedSource openSource(const std::string& path) override
    {
        if (path == heldPath_) {
            std::unique_lock lock(mutex_);
            ++held_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        OpenedSource opened = files_.openSource(path);
        if (path == heldPath_) {
            std::lock_guard lock(mutex_);
            ++returned_;
            changed_.notify_all();
        }
        return opened;
    }
    std::error_code replaceFile(const std::string& path, SourceFile& source, std::span<const OutputPiece> pieces,
                                const WriteProgress& progress) override
    {
        return files_.replaceFile(path, source, pieces, progress);
    }

    // Until `count` opens have been held.
    bool waitUntilHeld(int count) { return waitUntil([&] { return held_ >= count; }); }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool waitUntilAllReturned() { return waitUntil([this] { return returned_ == held_; }); }

private:
    template <typename Done>
    bool waitUntil(Done done)
    {
        std::unique_lock lock(mutex_);
        return waitFor(changed_, lock, done);
    }

    const std::string heldPath_;
    PosixFileAccess files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
    int returned_ = 0;
};

// play() and stop() never wait for an open the system holds: the next playback plays at once,
// and the held one, once its open returns, neither sounds nor reports.
TEST(Stop, DoesNotWaitForAnOpenTheSystemHolds)
{
    const std::string held = fixturePath("cbr_128k.mp3");
    auto files = std::make_shared<HeldOpens>(held);
    PositionMaps maps;
    auto owned = std::make_unique<RecordingOutput>();
    RecordingOutput& output = *owned;
    DecodingPreviewPlayer player(makeMpg123Decoder, std::move(owned), files, maps);
    // A player that waited for the held open would be freed only by this, after 3 s.
    std::thread safetyNet([&] {
        std::this_thread::sleep_for(3s);
        files->release();
    });

    auto heldTarget = std::make_shared<RecordingTarget>();
    player.play(held, 0, heldTarget);
    ASSERT_TRUE(files->waitUntilHeld(1));
    auto before = Clock::now();
    auto next = std::make_shared<RecordingTarget>();
    player.play(fixturePath("short.mp3"), 0, next);
    EXPECT_LT(Clock::now() - before, 1s) << "play() waited for the held open";
    ASSERT_TRUE(next->waitForEnd());

    player.play(held, 0, heldTarget);
    ASSERT_TRUE(files->waitUntilHeld(2));
    before = Clock::now();
    player.stop();
    EXPECT_LT(Clock::now() - before, 1s) << "stop() waited for the held open";
    const std::size_t samplesAtStop = output.samples().size();

    files->release();
    ASSERT_TRUE(files->waitUntilAllReturned());
    auto last = std::make_shared<RecordingTarget>();
    player.play(fixturePath("short.mp3"), 0, last);
    ASSERT_TRUE(last->waitForEnd());
    EXPECT_EQ(heldTarget->values(), Reports{});
    EXPECT_EQ(output.samples().size() - samplesAtStop, decodeWithMpg123(fixturePath("short.mp3"), Trimming::gapless).samples.size())
        << "only the last playback's sound";
    safetyNet.join();
}

// While it lives, the process can map little beyond what it has mapped now, so that no new
// thread gets its stack: std::thread then throws. Root is held to this limit too.
class AddressSpaceNearlyFull {
public:
    AddressSpaceNearlyFull()
    {
        ::getrlimit(RLIMIT_AS, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = mappedBytes() + 2 * 1024 * 1024;
        ::setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceNearlyFull() { ::setrlimit(RLIMIT_AS, &saved_); }

private:
    static rlim_t mappedBytes()
    {
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    }
    rlimit saved_{};
};

// A play whose thread cannot start throws and leaves no playback behind: stop() then does
// nothing, and the next play plays. Exits with 0 when all of that holds, telling on standard
// error what did not.
[[noreturn]] void playAfterAThreadThatCouldNotStart()
{
    PlayerWith<ClockPacedOutput> p(ClockPacedOutput::unpaced);
    const std::string path = fixturePath("cbr_128k.mp3");
    bool threw = false;
    {
        AddressSpaceNearlyFull limit;
        try {
            p.player->play(path, 0, std::make_shared<RecordingTarget>());
        } catch (const std::system_error&) {
            threw = true;
        }
    }
    if (!threw) {
        std::fputs("the thread started all the same\n", stderr);
        std::exit(2);
    }
    try {
        p.player->stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stop() threw: %s\n", e.what());
        std::exit(1);
    }
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(path, 0, target);
    const bool played = target->waitForEnd() && target->values() == everyPercentFrom(0);
    if (!played)
        std::fputs("the next play did not play the file through\n", stderr);
    std::exit(played ? 0 : 1);
}

// Run in a process of its own, started afresh: a process that has run threads before keeps
// their stacks for new ones, which then start whatever the limit.
TEST(Stop, AfterAPlaybackWhoseThreadCouldNotStartDoesNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(playAfterAThreadThatCouldNotStart(), testing::ExitedWithCode(0), "");
}

TEST(Stop, WithoutPlaybackDoesNothing)
{
    PlayerWith<RecordingOutput> p;
    p.player->stop();
    p.player->stop();
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("short.mp3"), 0, target);
    ASSERT_TRUE(target->waitForEnd());
    EXPECT_EQ(target->values().front(), 0);
}

TEST(Stop, FinishedPlaybackHasClosedItsFile)
{
    const std::string path = fixturePath("short.mp3");
    PlayerWith<ClockPacedOutput> p(ClockPacedOutput::unpaced);
    auto target = std::make_shared<RecordingTarget>();
    p.player->play(path, 0, target);
    ASSERT_TRUE(target->waitForEnd());
    EXPECT_FALSE(isOpenHere(path));
}

TEST(Replace, NewPlaybacksFirstReportArrivesEvenWhenEqualToTheLastShown)
{
    PlayerWith<HeldOutput> p; // each playback holds at its first frame
    auto target = std::make_shared<RecordingTarget>();
    const std::string path = fixturePath("cbr_128k.mp3");
    p.player->play(path, 50, target);
    ASSERT_TRUE(target->waitForCount(1));
    p.player->play(path, 50, target);
    ASSERT_TRUE(target->waitForCount(2));
    p.player->stop();
    const Reports values = target->values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], values[1]);
}

TEST(Replace, OldPlaybackEndsBeforePlayReturns)
{
    PlayerWith<ClockPacedOutput> p(1.0);
    auto old = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_128k.mp3"), 0, old);
    ASSERT_TRUE(old->waitForAtLeast(2));
    auto next = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("short.mp3"), 0, next);
    const Reports oldAtReplace = old->values();
    ASSERT_TRUE(next->waitForEnd());
    EXPECT_EQ(old->values(), oldAtReplace);
    EXPECT_NE(oldAtReplace.back(), 100);
}

// A slider drag: hundreds of restarts in a row, then a playback that runs to its end.
TEST(Replace, RapidRestartsNeitherHangNorLeak)
{
    const std::string path = fixturePath("cbr_128k.mp3");
    PlayerWith<ClockPacedOutput> p(1.0);
    auto target = std::make_shared<RecordingTarget>();
    for (int i = 0; i < 300; ++i) {
        p.player->play(path, i % 101, target);
        if (i % 3 == 0)
            p.player->pause();
        if (i % 7 == 0)
            p.player->stop();
    }
    auto last = std::make_shared<RecordingTarget>();
    p.player->play(fixturePath("cbr_no_xing.mp3"), 97, last);
    ASSERT_TRUE(last->waitForEnd());
    EXPECT_EQ(last->values(), everyPercentFrom(last->values().front()));
    EXPECT_FALSE(isOpenHere(path));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------
// Preparing a source

struct PrepareCase {
    const char* file;
    bool holdsAudio;
};

class Prepare : public testing::TestWithParam<PrepareCase> {};

// A file without MPEG audio is mapped too: its map says so.
TEST_P(Prepare, KeepsTheMapAndTellsOnceWithoutSoundOrReport)
{
    PlayerWith<RecordingOutput> p;
    auto target = std::make_shared<RecordingTarget>();
    const std::string path = fixturePath(GetParam().file);
    p.player->prepare(path, target);
    ASSERT_TRUE(target->waitForMapped());
    p.player->stop();
    EXPECT_EQ(target->mappedNews(), 1);
    EXPECT_EQ(target->values(), Reports{});
    EXPECT_TRUE(p.output->samples().empty());
    EXPECT_FALSE(isOpenHere(path));
    const OpenedSource source = p.sources.files->openSource(path);
    ASSERT_TRUE(source.file);
    const std::shared_ptr<const PositionMap> kept = p.sources.maps.keptMapOf(*source.file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->holdsAudio, GetParam().holdsAudio);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Prepare,
                         testing::Values(PrepareCase{"vbr_id3v24_cover.mp3", true}, PrepareCase{"random.mp3", false},
                                         PrepareCase{"empty.mp3", false}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(Prepare, WhatCannotBeOpenedOrIsNoRegularFileTellsNothing)
{
    TempFolder folder;
    const std::string fifo = folder.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PlayerWith<RecordingOutput> p;
    auto target = std::make_shared<RecordingTarget>();
    for (const std::string& path :
         {fixturePath("no_such_file.mp3"), std::string("/no/such/folder/a.mp3"), std::string(), folder.path(), fifo,
          std::string("/dev/null")}) {
        p.player->prepare(path, target);
        p.player->stop(); // joins the preparation's thread
    }
    EXPECT_EQ(target->mappedNews(), 0);
    EXPECT_EQ(target->values(), Reports{});
}

// The playback after a finished preparation plays on the map it kept; one that cuts a
// preparation short maps the file itself. Either plays the whole file.
TEST(Prepare, ThenPlayPlaysAsEver)
{
    const std::string path = fixturePath("cbr_128k.mp3");
    for (const bool waitForTheMap : {true, false}) {
        SCOPED_TRACE(waitForTheMap ? "after the map" : "during the preparation");
        PlayerWith<RecordingOutput> p;
        auto prepared = std::make_shared<RecordingTarget>();
        p.player->prepare(path, prepared);
        std::shared_ptr<const PositionMap> mapBeforePlay;
        if (waitForTheMap) {
            ASSERT_TRUE(prepared->waitForMapped());
            mapBeforePlay = p.sources.maps.keptMapOf(*p.sources.files->openSource(path).file);
            ASSERT_TRUE(mapBeforePlay);
        }
        auto played = std::make_shared<RecordingTarget>();
        p.player->play(path, 0, played);
        ASSERT_TRUE(played->waitForEnd());
        EXPECT_EQ(played->values(), everyPercentFrom(0));
        EXPECT_EQ(p.output->samples(), decodeWithMpg123(path, Trimming::gapless).samples);
        EXPECT_EQ(prepared->values(), Reports{});
        if (waitForTheMap) {
            EXPECT_EQ(p.sources.maps.keptMapOf(*p.sources.files->openSource(path).file), mapBeforePlay)
                << "the playback walked the file again";
        }
    }
}

// A CBR stream made up as it is read: the same silent 128 kb/s frame, 417 bytes, over and
// over, with no tags. Every file it opens is that stream, as one file; it counts the bytes read.
class MadeUpStreams : public FileAccess {
public:
    explicit MadeUpStreams(std::uint64_t length) : identity_{1, 1, length, 0} {}

    OpenedSource openSource(const std::string&) override { return {std::make_unique<Stream>(*this), {}}; }
    std::error_code replaceFile(const std::string&, SourceFile&, std::span<const OutputPiece>,
                                const WriteProgress&) override
    {
        return std::make_error_code(std::errc::read_only_file_system);
    }

    std::uint64_t bytesRead() const { return bytesRead_; }
    // Until `bytes` have been read.
    bool waitUntilRead(std::uint64_t bytes)
    {
        std::unique_lock lock(mutex_);
        return waitFor(read_, lock, [&] { return bytesRead_ >= bytes; });
    }

private:
    class Stream : public SourceFile {
    public:
        explicit Stream(MadeUpStreams& streams) : streams_(streams) {}
        const FileIdentity& identity() const override { return streams_.identity_; }
        std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override
        {
            constexpr std::uint64_t frameBytes = 417;
            constexpr std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
            const std::uint64_t count = offset < length() ? std::min<std::uint64_t>(into.size(), length() - offset) : 0;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t inFrame = (offset + i) % frameBytes;
                into[i] = inFrame < sizeof header ? header[inFrame] : 0;
            }
            streams_.noteRead(count);
            return static_cast<std::size_t>(count);
        }
        bool isSameFileAs(const std::string&) const override { return false; }

    private:
        MadeUpStreams& streams_;
    };

    void noteRead(std::uint64_t bytes)
    {
        {
            std::lock_guard lock(mutex_);
            bytesRead_ += bytes;
        }
        read_.notify_all();
    }

    const FileIdentity identity_;
    mutable std::mutex mutex_;
    std::condition_variable read_;
    std::uint64_t bytesRead_ = 0;
};

// A map still being built is abandoned: a gigabyte would take the preparation seconds to walk.
TEST(Prepare, StopDuringTheWalkAbandonsItAndTellsNothing)
{
    constexpr std::uint64_t length = std::uint64_t{1} << 30;
    auto streams = std::make_shared<MadeUpStreams>(length);
    PositionMaps maps;
    DecodingPreviewPlayer player(makeMpg123Decoder, std::make_unique<RecordingOutput>(), streams, maps);
    auto target = std::make_shared<RecordingTarget>();
    player.prepare("long.mp3", target);
    ASSERT_TRUE(streams->waitUntilRead(std::uint64_t{1} << 20));
    player.stop();
    EXPECT_LT(streams->bytesRead(), length / 2);
    EXPECT_EQ(target->mappedNews(), 0);
    EXPECT_FALSE(maps.keptMapOf(*streams->openSource("long.mp3").file));
}

// A preparation held in its open is left behind as a playback is; once the open returns it
// maps nothing and tells nothing.
TEST(Prepare, StopDoesNotWaitForAnOpenTheSystemHolds)
{
    const std::string held = fixturePath("cbr_128k.mp3");
    auto files = std::make_shared<HeldOpens>(held);
    PositionMaps maps;
    DecodingPreviewPlayer player(makeMpg123Decoder, std::make_unique<RecordingOutput>(), files, maps);
    // A player that waited for the held open would be freed only by this, after 3 s.
    std::thread safetyNet([&] {
        std::this_thread::sleep_for(3s);
        files->release();
    });
    auto target = std::make_shared<RecordingTarget>();
    player.prepare(held, target);
    ASSERT_TRUE(files->waitUntilHeld(1));
    const auto before = Clock::now();
    player.stop();
    EXPECT_LT(Clock::now() - before, 1s) << "stop() waited for the held open";
    files->release();
    ASSERT_TRUE(files->waitUntilAllReturned());
    safetyNet.join();
    EXPECT_EQ(target->mappedNews(), 0);
    EXPECT_FALSE(maps.keptMapOf(*files->openSource(held).file));
}

} // namespace
