// SPDX-License-Identifier: MIT
// The play position told against the sound itself: the program's player plays through SDL's
// disk driver, paced in real time, into a FIFO that the test reads as it is written. A block is
// heard from the moment the driver writes it, sample after sample, so each report's time is
// compared with the time its first sample was written, both on the steady clock; so is the
// frame the player says is heard, and the moment Pause and a slider's move are heard.
#include "window/mpg123_reference.h"
#include "window/preview_player_factory.h"
#include "window/soundtouch_tempo_change.h"
#include "engine/mp3_framing.h"
#include "engine/player_test_support.h"
#include "engine/preview_player.h"
#include "engine/song_place.h"
#include "engine/stretch_cut.h"
#include "fakes/fake_files.h"
#include "fakes/poll_for.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <thread>
#include <tuple>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;
using Samples = std::vector<std::int16_t>;

constexpr int deviceRate = 44100;
constexpr std::size_t deviceChannels = 2;

// What the play position must keep to: the median of the reports' offsets from their sound,
// and each one's; Pause's silence and a slider's move heard, from the call. A loaded machine may
// hold a thread back for a scheduling period or two, so a few reports in twenty may be further
// off, and a report may come that late after the sound, none by as much as a report made as
// its frame is decoded (some 140 ms early).
constexpr Milliseconds medianLimit{20};
constexpr Milliseconds eachLimit{40};
constexpr double shareWithinEachLimit = 0.95;
constexpr Milliseconds outlierLimit{100};
constexpr Milliseconds pauseLimit{60};
constexpr Milliseconds moveLimit{80};

// Reports with the moment each was posted.
class TimedTarget : public RecordingTarget {
public:
    void post(std::int32_t value) override
    {
        {
            std::lock_guard lock(mutex_);
            times_.push_back(Clock::now());
        }
        RecordingTarget::post(value);
    }
    std::vector<Clock::time_point> times() const
    {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

// SDL's disk driver writing into a FIFO that a thread of the test reads as it is written: the
// sound the device played, and when each of its blocks was written, so when each sample frame
// was heard. The player must be destroyed, closing the device, before the tap ends.
class DeviceTap {
public:
    DeviceTap()
    {
        ::mkfifo(path_.c_str(), 0600);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY"); // the driver then waits a block's length after each
        reader_ = std::thread([this] { read(); });
    }
    DeviceTap(const DeviceTap&) = delete;
    DeviceTap& operator=(const DeviceTap&) = delete;
    ~DeviceTap()
    {
        finish();
        std::filesystem::remove(path_);
    }

    // Once the device is closed: waits until everything it played has been read. A reader still
    // waiting for the device to open is let go by an open of our own.
    void finish()
    {
        if (!reader_.joinable())
            return;
        const int unblock = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0)
            ::close(unblock);
        reader_.join();
    }

    // Once finished: what the device played, as stereo sample frames.
    const Samples& samples() const { return samples_; }
    std::size_t frames() const { return samples_.size() / deviceChannels; }

    // Once finished: when sample frame `frame` was heard. The driver writes a block,
    // then sleeps a block's length, so block m was written no later than the read of its first
    // byte nor than a block's length less than block m + 1's write: the earliest of those bounds
    // undoes the reader's own lateness.
    Clock::time_point heardAt(std::size_t frame) const
    {
        const std::size_t block = frame / blockFrames();
        Clock::time_point written = Clock::time_point::max();
        for (std::size_t later = 0; later < 4 && (block + later) * blockFrames() < frames(); ++later)
            written = std::min(written, readAt((block + later) * blockFrames()) - long(later) * minimumGap());
        return written + durationOf(frame - block * blockFrames());
    }

    // The sample frame heard at `moment`, as heardAt() tells it.
    std::size_t frameHeardAt(Clock::time_point moment) const
    {
        std::size_t low = 0;
        std::size_t high = frames();
        while (low + 1 < high) {
            const std::size_t middle = (low + high) / 2;
            (heardAt(middle) <= moment ? low : high) = middle;
        }
        return low;
    }

    static Clock::duration durationOf(std::size_t frames)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frames) / deviceRate));
    }

private:
    struct Chunk {
        Clock::time_point at;
        std::size_t firstFrame;
    };

    void read()
    {
        const int fifo = ::open(path_.c_str(), O_RDONLY);
        std::array<char, 1 << 16> buffer;
        std::vector<char> bytes;
        for (;;) {
            const ssize_t got = ::read(fifo, buffer.data(), buffer.size());
            const Clock::time_point now = Clock::now();
            if (got <= 0)
                break;
            // A write larger than the pipe's page comes in several reads, at once.
            if (chunks_.empty() || now - chunks_.back().at > 2ms)
                writes_.push_back(0);
            writes_.back() += std::size_t(got);
            chunks_.push_back({now, bytes.size() / (deviceChannels * sizeof(std::int16_t))});
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
        }
        ::close(fifo);
        samples_.resize(bytes.size() / sizeof(std::int16_t));
        std::memcpy(samples_.data(), bytes.data(), samples_.size() * sizeof(std::int16_t));
    }

    // The size of SDL's blocks: what the driver most often writes at once.
    std::size_t blockFrames() const
    {
        if (blockFrames_ == 0) {
            std::vector<std::size_t> sizes = writes_;
            std::sort(sizes.begin(), sizes.end());
            std::size_t best = 0;
            std::size_t bestCount = 0;
            for (auto run = sizes.begin(); run != sizes.end();) {
                const auto end = std::upper_bound(run, sizes.end(), *run);
                if (std::size_t(end - run) > bestCount)
                    std::tie(best, bestCount) = std::pair(*run, std::size_t(end - run));
                run = end;
            }
            blockFrames_ = best / (deviceChannels * sizeof(std::int16_t));
        }
        return blockFrames_;
    }
    // The driver sleeps a block's length in whole milliseconds.
    Clock::duration minimumGap() const { return durationOf(blockFrames()) - 1ms; }

    Clock::time_point readAt(std::size_t frame) const
    {
        const auto chunk = std::upper_bound(chunks_.begin(), chunks_.end(), frame,
                                            [](std::size_t f, const Chunk& c) { return f < c.firstFrame; });
        return std::prev(chunk)->at;
    }

    const std::string path_ =
        (std::filesystem::temp_directory_path() / ("quorvel_heard_" + std::to_string(getpid()) + ".fifo")).string();
    std::thread reader_;
    std::vector<Chunk> chunks_;
    std::vector<std::size_t> writes_; // the bytes of each write, as the reads tell them
    Samples samples_;
    mutable std::size_t blockFrames_ = 0;
};

// Where `needle` first lies in `samples` at or after sample frame `from`, in sample frames.
std::optional<std::size_t> find(const Samples& samples, const Samples& needle, std::size_t from = 0)
{
    const auto at = std::search(samples.begin() + long(std::min(from * deviceChannels, samples.size())), samples.end(),
                                needle.begin(), needle.end());
    if (at == samples.end())
        return std::nullopt;
    return std::size_t(at - samples.begin()) / deviceChannels;
}

// A playback as heard: the sound it plays, and the report of each frame that changes the
// position shown, with where that frame's first sample lies in the sound, in sample frames.
struct HeardPlan {
    struct Report {
        std::int32_t value;
        std::uint64_t frame; // of the song; its frame count for 100
        std::size_t at;
    };
    Samples sound;
    std::vector<Report> reports;

    // Frames [first, end) of the song, played as one pass: its first frame reported, then
    // every frame that changes the position.
    void addPass(const GaplessSong& song, std::uint64_t first, std::uint64_t end)
    {
        std::optional<std::int32_t> last;
        for (std::uint64_t k = first; k < end; ++k) {
            const std::int32_t value = mp3::reportValue(k, song.map->frameCount());
            if (value != last)
                reports.push_back(
                    {value, k, sound.size() / deviceChannels + song.frames(first, k).size() / deviceChannels});
            last = value;
        }
        const Samples pass = song.frames(first, end);
        sound.insert(sound.end(), pass.begin(), pass.end());
    }
    // The end: 100, once the last sample has been heard.
    void addEnd(const GaplessSong& song) { reports.push_back({100, song.map->frameCount(), sound.size() / deviceChannels}); }
};

class HeardTiming : public testing::Test {
protected:
    // Starts the playback, with a player made after the tap, so that it is destroyed first.
    std::shared_ptr<TimedTarget> play(const std::string& file, const SongPlace& start,
                                      std::optional<LoopedStretch> loop = std::nullopt)
    {
        if (!player)
            player = makePreviewPlayer(sources.files, sources.maps);
        auto target = std::make_shared<TimedTarget>();
        player->play(fixturePath(file), start, target, loop);
        return target;
    }

    // Closes the device: the tap then holds everything played.
    void closeDevice()
    {
        player.reset();
        tap.finish();
    }

    // Where each report's sound lies in what the device played, found by its samples, pass
    // after pass from `soundStart` on: a machine too loaded to keep the device fed puts silence
    // between them.
    std::vector<std::size_t> locate(const HeardPlan& plan, std::size_t soundStart) const
    {
        constexpr std::size_t needleFrames = 64;
        std::vector<std::size_t> places;
        std::size_t from = soundStart;
        for (const HeardPlan::Report& report : plan.reports) {
            // The end of the sound is found by its last samples.
            const std::size_t at = std::min(report.at, plan.sound.size() / deviceChannels - needleFrames);
            const auto needle = plan.sound.begin() + long(at * deviceChannels);
            const std::optional<std::size_t> found =
                find(tap.samples(), Samples(needle, needle + long(needleFrames * deviceChannels)), from);
            if (!found) {
                ADD_FAILURE() << "the sound of the report " << report.value << " is not played";
                break;
            }
            from = *found;
            places.push_back(*found + (report.at - at));
        }
        return places;
    }

    // Each report's offset from the moment its frame was heard.
    std::vector<Milliseconds> offsets(const TimedTarget& target, const HeardPlan& plan,
                                      const std::vector<std::size_t>& places) const
    {
        const std::vector<std::int32_t> values = target.values();
        const std::vector<Clock::time_point> times = target.times();
        const std::size_t compared = std::min(values.size(), places.size());
        std::vector<std::int32_t> planned;
        for (std::size_t i = 0; i < compared; ++i)
            planned.push_back(plan.reports[i].value);
        EXPECT_EQ(std::vector(values.begin(), values.begin() + long(compared)), planned) << "the reports, in order";
        std::vector<Milliseconds> result;
        for (std::size_t i = 0; i < compared; ++i)
            result.push_back(times[i] - tap.heardAt(places[i]));
        return result;
    }

    // The first half second of the sound is the plan's, whole: the device starts once it has a
    // block of it, so no silence comes between its first samples and the rest.
    void expectStartsWithoutAGap(const HeardPlan& plan, std::size_t soundStart) const
    {
        const std::size_t compared = std::min(plan.sound.size(), std::size_t(deviceRate / 2) * deviceChannels);
        ASSERT_GE(tap.samples().size(), soundStart * deviceChannels + compared);
        EXPECT_TRUE(std::equal(plan.sound.begin(), plan.sound.begin() + long(compared),
                               tap.samples().begin() + long(soundStart * deviceChannels)))
            << "the start of the sound, whole and without a gap";
    }

    DeviceTap tap;
    PlayerSources sources;
    std::unique_ptr<PreviewPlayer> player;
};

Milliseconds medianOf(std::vector<Milliseconds> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void expectHeardInTime(const std::vector<Milliseconds>& offsets)
{
    ASSERT_FALSE(offsets.empty());
    std::string all;
    for (const Milliseconds& offset : offsets)
        all += std::to_string(int(offset.count())) + " ";
    const auto within = [&](Milliseconds limit) {
        return std::count_if(offsets.begin(), offsets.end(), [&](Milliseconds o) { return std::chrono::abs(o) <= limit; });
    };
    std::cout << "offsets (posted less heard): median " << medianOf(offsets).count() << " ms, " << within(eachLimit)
              << " of " << offsets.size() << " within " << eachLimit.count() << " ms\n";
    EXPECT_LE(std::chrono::abs(medianOf(offsets)), medianLimit) << "offsets in ms (posted less heard): " << all;
    EXPECT_GE(double(within(eachLimit)), shareWithinEachLimit * double(offsets.size()))
        << "offsets in ms (posted less heard): " << all;
    EXPECT_EQ(std::size_t(within(outlierLimit)), offsets.size()) << "offsets in ms (posted less heard): " << all;
}

struct WholeCase {
    const char* file;
    std::int32_t start;
};

class WholePlayback : public HeardTiming, public testing::WithParamInterface<WholeCase> {};

// Every report of a whole playback, 100 included, is posted as its frame starts to be heard;
// the sound is the song's from the start frame on, with no gap, from the device's first block;
// and the frame the player tells is heard is the one heard then.
TEST_P(WholePlayback, EachReportIsPostedAsItsFrameIsHeard)
{
    const WholeCase& c = GetParam();
    const GaplessSong song(c.file);
    ASSERT_TRUE(song.map);
    const std::uint64_t from = song.map->frameAt(c.start);
    HeardPlan plan;
    plan.addPass(song, from, song.map->frameCount());
    plan.addEnd(song);

    // What the player told, between two moments: the sound may move on while it is asked.
    struct Told {
        Clock::time_point before;
        Clock::time_point after;
        std::optional<std::uint64_t> frame;
    };
    std::vector<Told> told;
    const auto target = play(c.file, c.start);
    const Clock::time_point giveUp = Clock::now() + 60s;
    while ((target->values().empty() || target->values().back() != 100) && Clock::now() < giveUp) {
        std::this_thread::sleep_for(10ms);
        const Clock::time_point before = Clock::now();
        const std::optional<std::uint64_t> frame = player->heardFrame();
        told.push_back({before, Clock::now(), frame});
    }
    closeDevice();

    const std::optional<std::size_t> start = find(tap.samples(), Samples(plan.sound.begin(), plan.sound.begin() + 4096));
    ASSERT_TRUE(start) << "the song's sound is not played";
    expectStartsWithoutAGap(plan, *start);
    const std::vector<std::size_t> places = locate(plan, *start);
    expectHeardInTime(offsets(*target, plan, places));

    // Within a frame of the frame heard, once the song is heard, at the moments the sound
    // played can tell: near a report; the song's length at its end.
    const std::uint64_t samplesPerFrame = song.map->firstFrame.samplesPerFrame;
    const std::uint64_t delay = song.map->gaplessSamples().begin;
    for (const Told& t : told) {
        const std::size_t heard = tap.frameHeardAt(t.before);
        const auto next = std::upper_bound(places.begin(), places.end() - 1, heard);
        if (next == places.begin() || heard - *std::prev(next) > samplesPerFrame)
            continue;
        const std::size_t place = *std::prev(next);
        const HeardPlan::Report& report = plan.reports[std::size_t(std::prev(next) - places.begin())];
        const auto truth = [&](std::size_t frameHeard) {
            return (std::max(report.frame * samplesPerFrame, delay) + (frameHeard - place)) / samplesPerFrame;
        };
        const std::uint64_t earliest = truth(heard);
        const std::uint64_t latest = truth(std::max(heard, tap.frameHeardAt(t.after)));
        ASSERT_TRUE(t.frame) << "nothing told while the song is heard";
        EXPECT_TRUE(*t.frame + 1 >= earliest && *t.frame <= latest + 1)
            << "told " << *t.frame << ", heard " << earliest << " to " << latest;
    }
    EXPECT_EQ(told.back().frame, song.map->frameCount());
}

INSTANTIATE_TEST_SUITE_P(Songs, WholePlayback,
                         testing::Values(WholeCase{"cbr_128k.mp3", 0}, WholeCase{"vbr.mp3", 50}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.')) + "_from_" + std::to_string(info.param.start);
                         });

// At 75 % every report is posted as its frame's slowed sound starts to be heard, each frame at
// its place in the song over the speed: the sound played is the song's put through the same
// tempo change a decoded frame at a time, as the player puts it.
TEST_F(HeardTiming, AtASlowerSpeedEachReportIsPostedAsItsFrameIsHeard)
{
    constexpr double speed = 0.75;
    const GaplessSong song("vbr.mp3");
    ASSERT_TRUE(song.map);
    const std::unique_ptr<TempoChange> tempo = makeSoundTouchTempoChange();
    tempo->begin(song.sound.format, speed);
    HeardPlan plan;
    std::optional<std::int32_t> last;
    std::size_t songFrames = 0;
    for (std::uint64_t k = 0; k < song.map->frameCount(); ++k) {
        const std::int32_t value = mp3::reportValue(k, song.map->frameCount());
        if (value != last)
            plan.reports.push_back({value, k, std::size_t(std::llround(double(songFrames) / speed))});
        last = value;
        const Samples frame = song.frames(k, k + 1);
        tempo->put(frame, plan.sound);
        songFrames += frame.size() / deviceChannels;
    }
    tempo->flush(plan.sound);
    plan.reports.push_back({100, song.map->frameCount(), plan.sound.size() / deviceChannels});

    player = makePreviewPlayer(sources.files, sources.maps);
    player->setSpeed(speed);
    const auto target = play("vbr.mp3", 0);
    ASSERT_TRUE(target->waitForEnd());
    closeDevice();

    const std::optional<std::size_t> start = find(tap.samples(), Samples(plan.sound.begin(), plan.sound.begin() + 4096));
    ASSERT_TRUE(start) << "the slowed song is not played";
    expectHeardInTime(offsets(*target, plan, locate(plan, *start)));
}

// Three passes of a loop: each pass's first report as the pass is heard, the rest as their
// frames are.
TEST_F(HeardTiming, EachPassOfTheLoopIsReportedAsItIsHeard)
{
    const GaplessSong song("cbr_128k.mp3");
    ASSERT_TRUE(song.map);
    const LoopedStretch loop{30, 45};
    const std::uint64_t first = frameOrEnd(*song.map, loop.start);
    const std::uint64_t end = frameOrEnd(*song.map, loop.end);
    HeardPlan plan;
    for (int pass = 0; pass < 3; ++pass)
        plan.addPass(song, first, end);

    const auto target = play("cbr_128k.mp3", loop.start, loop);
    const std::int32_t passReport = plan.reports.front().value;
    ASSERT_TRUE(target->waitForReports([&](const std::vector<std::int32_t>& values) {
        return std::count(values.begin(), values.end(), passReport) >= 4; // the fourth pass is heard
    }));
    closeDevice();

    const std::optional<std::size_t> start = find(tap.samples(), Samples(plan.sound.begin(), plan.sound.begin() + 4096));
    ASSERT_TRUE(start);
    expectStartsWithoutAGap(plan, *start);
    expectHeardInTime(offsets(*target, plan, locate(plan, *start)));
}

// A loop for practice, three passes with a pause of a second: the device plays each pass's own
// samples followed by exactly a second of digital silence, during which the end is reported as
// the silence is heard; then the playback stops at the end.
TEST_F(HeardTiming, EachPassOfAPracticeLoopIsFollowedByItsPause)
{
    const GaplessSong song("cbr_128k.mp3");
    ASSERT_TRUE(song.map);
    LoopedStretch loop{30, 45};
    loop.pauseMilliseconds = 1000;
    loop.passes = 3;
    const std::uint64_t first = frameOrEnd(*song.map, loop.start);
    const std::uint64_t end = frameOrEnd(*song.map, loop.end);
    const Samples pass = song.frames(first, end);
    const std::int32_t endReport = mp3::reportValue(end, song.map->frameCount());
    const auto target = play("cbr_128k.mp3", loop.start, loop);
    ASSERT_TRUE(target->waitForReports([&](const std::vector<std::int32_t>& values) {
        return std::count(values.begin(), values.end(), endReport) == loop.passes;
    }));
    std::this_thread::sleep_for(1200ms); // the last pause heard whole
    EXPECT_EQ(player->heardFrame(), end);
    closeDevice();

    const std::optional<std::size_t> start = find(tap.samples(), Samples(pass.begin(), pass.begin() + 4096));
    ASSERT_TRUE(start) << "the stretch is not played";
    Samples expected;
    for (int i = 0; i < loop.passes; ++i) {
        expected.insert(expected.end(), pass.begin(), pass.end());
        expected.insert(expected.end(), std::size_t(deviceRate) * deviceChannels, 0);
    }
    ASSERT_GE(tap.samples().size(), *start * deviceChannels + expected.size());
    const auto played = tap.samples().begin() + long(*start * deviceChannels);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played)) << "passes and pauses";
    EXPECT_TRUE(std::all_of(played + long(expected.size()), tap.samples().end(), [](std::int16_t s) { return s == 0; }))
        << "nothing after the last pause";

    const std::vector<std::int32_t> values = target->values();
    const std::vector<Clock::time_point> times = target->times();
    std::size_t pauses = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] != endReport)
            continue;
        const std::size_t heard = *start + (pauses + 1) * (pass.size() / deviceChannels) + pauses * deviceRate;
        EXPECT_LE(std::chrono::abs(Milliseconds(times[i] - tap.heardAt(heard))), outlierLimit) << "pause " << pauses;
        ++pauses;
    }
    EXPECT_EQ(pauses, std::size_t(loop.passes));
}

// A loop with fades and a volume: the device plays the cut's own sound, pass after pass.
TEST_F(HeardTiming, ALoopWithFadesAndAVolumeSoundsAsTheCut)
{
    TempFolder folder;
    const std::string cut = folder.file("cut.mp3");
    LoopedStretch loop{20, 60};
    loop.gain = {0.5, 1, -2};
    loop.passes = 2;
    PosixFileAccess files;
    PositionMaps maps;
    ASSERT_EQ(cutStretch(files, maps, makeMpg123Decoder,
                         {fixturePath("cbr_128k.mp3"), cut, loop.start, loop.end, loop.gain})
                  .outcome,
              StretchCutResult::written);
    const Samples pass = decodeWithMpg123(cut, Trimming::gapless).samples;
    ASSERT_EQ(pass.size() % deviceChannels, 0u);
    const auto target = play("cbr_128k.mp3", loop.start, loop);
    ASSERT_TRUE(pollFor([&] { return player->heardFrame() == frameOrEnd(*mapOfFixture("cbr_128k.mp3"), loop.end); }));
    closeDevice();

    // The fade-in starts in silence: the pass is found by a stretch of sound from its middle.
    const std::size_t middle = pass.size() / 2 / deviceChannels * deviceChannels;
    const std::optional<std::size_t> found =
        find(tap.samples(), Samples(pass.begin() + long(middle), pass.begin() + long(middle + 4096)));
    ASSERT_TRUE(found) << "the stretch is not played";
    const std::size_t start = *found - middle / deviceChannels;
    ASSERT_GE(tap.samples().size(), (start * deviceChannels + 2 * pass.size()));
    const auto played = tap.samples().begin() + long(start * deviceChannels);
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), played)) << "the first pass";
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), played + long(pass.size()))) << "the second pass";
}

// Paused, the sound stops within a pause's allowance, no report comes for sound not heard,
// and the frame told is the one heard last.
TEST_F(HeardTiming, PauseSilencesTheSoundAndTheReports)
{
    const GaplessSong song("cbr_128k.mp3");
    const auto target = play("cbr_128k.mp3", 0);
    ASSERT_TRUE(song.map && target->waitForAtLeast(30));
    const Clock::time_point paused = Clock::now();
    player->pause();
    std::this_thread::sleep_for(300ms);
    const std::optional<std::uint64_t> told = player->heardFrame();
    closeDevice();

    const Samples& played = tap.samples();
    const std::optional<std::size_t> start = find(played, song.frames(0, 4));
    ASSERT_TRUE(start);
    std::size_t end = tap.frames();
    while (end > *start && played[(end - 1) * deviceChannels] == 0 && played[(end - 1) * deviceChannels + 1] == 0)
        --end;
    const Clock::time_point silent = tap.heardAt(end - 1) + DeviceTap::durationOf(1);
    EXPECT_LE(Milliseconds(silent - paused), pauseLimit);
    for (const Clock::time_point posted : target->times())
        EXPECT_LE(posted, silent + outlierLimit) << "a report for sound never heard";
    ASSERT_TRUE(told);
    const std::uint64_t samplesPerFrame = song.map->firstFrame.samplesPerFrame;
    const std::uint64_t lastHeard = (song.map->gaplessSamples().begin + (end - 1 - *start)) / samplesPerFrame;
    EXPECT_LE(std::max(*told, lastHeard) - std::min(*told, lastHeard), 1u);
}

// A slider's move, a new playback from another place, is heard there within a move's allowance,
// and its first report with it.
TEST_F(HeardTiming, AMoveIsHeardAtItsNewPlace)
{
    const GaplessSong song("cbr_128k.mp3");
    ASSERT_TRUE(song.map && play("cbr_128k.mp3", 0)->waitForAtLeast(20));
    const Clock::time_point moved = Clock::now();
    const auto after = play("cbr_128k.mp3", 70);
    ASSERT_TRUE(after->waitForCount(1));
    std::this_thread::sleep_for(100ms);
    closeDevice();

    const std::uint64_t newPlace = song.map->frameAt(70);
    const std::optional<std::size_t> heardThere = find(tap.samples(), song.frames(newPlace, newPlace + 2));
    ASSERT_TRUE(heardThere);
    EXPECT_LE(Milliseconds(tap.heardAt(*heardThere) - moved), moveLimit);
    EXPECT_LE(std::chrono::abs(Milliseconds(after->times().front() - tap.heardAt(*heardThere))), outlierLimit);
}

} // namespace
