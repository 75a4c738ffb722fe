// SPDX-License-Identifier: MIT
#include "window/sdl_sound_output.h"

#include "window/mpg123_decoder.h"
#include "window/mpg123_reference.h"
#include "window/preview_player_factory.h"
#include "engine/decoding_preview_player.h"
#include "engine/mp3_framing.h"
#include "engine/player_test_support.h"
#include "engine/preview_player.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Samples = std::vector<std::int16_t>;

// Each test picks SDL's audio driver before the output opens the device; SDL reads these
// variables when its audio subsystem starts.
class SdlOutput : public testing::Test {
protected:
    PlayerSources sources;
    void useDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
    // SDL's disk driver writes what the device plays to a file. A short delay per device
    // buffer (1 ms for 23 ms of sound) plays faster than real time; the queue then often runs
    // dry and the driver writes silence, so comparisons drop silent sample frames.
    void useDiskDriver(const char* delayMs = "1")
    {
        useDriver("disk");
        setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", delayMs, 1);
    }
    void TearDown() override { std::filesystem::remove(diskFile); }

    static inline const std::string diskFile =
        (std::filesystem::temp_directory_path() / ("quorvel_sdl_disk_" + std::to_string(getpid()) + ".raw")).string();
};

// While it lives, every write to a regular file fails (a file-size limit of 0 bytes, with the
// signal that the limit raises ignored): SDL's disk driver still opens its file, as SDL 2.32 does
// only for a regular file or a pipe, and then loses its device as it plays.
class FileWritesFail {
public:
    FileWritesFail()
    {
        getrlimit(RLIMIT_FSIZE, &kept_);
        rlimit none = kept_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignored, &keptAction_);
    }
    ~FileWritesFail()
    {
        setrlimit(RLIMIT_FSIZE, &kept_);
        sigaction(SIGXFSZ, &keptAction_, nullptr);
    }
    FileWritesFail(const FileWritesFail&) = delete;
    FileWritesFail& operator=(const FileWritesFail&) = delete;

private:
    rlimit kept_{};
    struct sigaction keptAction_ {};
};

Samples readDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Samples samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The sample frames that are not all zero.
Samples withoutSilence(const Samples& samples, int channels)
{
    Samples kept;
    for (std::size_t i = 0; i + std::size_t(channels) <= samples.size(); i += std::size_t(channels)) {
        const auto frame = std::span(samples).subspan(i, std::size_t(channels));
        if (std::any_of(frame.begin(), frame.end(), [](std::int16_t s) { return s != 0; }))
            kept.insert(kept.end(), frame.begin(), frame.end());
    }
    return kept;
}

// The reference sound converted as SDL converts it for a 44.1 kHz stereo device, put in frame
// by frame as the player writes it: SDL's converter rounds a step differently in its vector
// and its scalar code, which share a block differently where it is cut elsewhere. The gapless
// sound's frames begin where the decoder's whole output has left out `delay` sample frames.
Samples convertedForDevice(const ReferenceSound& sound, std::size_t frameSamples = 0, std::size_t delay = 0)
{
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(sound.format.channels), sound.format.sampleRate,
                                                 AUDIO_S16SYS, 2, 44100);
    const auto channels = std::size_t(sound.format.channels);
    std::size_t at = 0;
    std::size_t piece = frameSamples ? frameSamples - delay % frameSamples : sound.samples.size();
    while (at < sound.samples.size()) {
        piece = std::min(piece * channels, sound.samples.size() - at) / channels;
        SDL_AudioStreamPut(stream, sound.samples.data() + at, int(piece * channels * 2));
        at += piece * channels;
        piece = frameSamples;
    }
    SDL_AudioStreamFlush(stream);
    Samples converted(std::size_t(SDL_AudioStreamAvailable(stream)) / 2);
    SDL_AudioStreamGet(stream, converted.data(), int(converted.size() * 2));
    SDL_FreeAudioStream(stream);
    return converted;
}

// Plays a file from the start to its end through the program's player; returns its reports.
std::vector<std::int32_t> playThrough(PreviewPlayer& player, const std::string& file)
{
    auto target = std::make_shared<RecordingTarget>();
    player.play(fixturePath(file), 0, target);
    EXPECT_TRUE(target->waitForEnd()) << file;
    return target->values();
}

std::vector<std::int32_t> everyPercent()
{
    std::vector<std::int32_t> values(101);
    std::iota(values.begin(), values.end(), 0);
    return values;
}

TEST_F(SdlOutput, DevicePlaysExactlyWhatLibmpg123DecodesFromTheFile)
{
    useDiskDriver();
    const ReferenceSound reference = decodeWithMpg123(fixturePath("cbr_128k.mp3"), Trimming::gapless);
    ASSERT_EQ(reference.format, (PcmFormat{44100, 2})); // the device's own format: no conversion
    auto player = makePreviewPlayer(sources.files, sources.maps);
    EXPECT_EQ(playThrough(*player, "cbr_128k.mp3"), everyPercent());
    player.reset(); // closes the device: the driver has written everything
    EXPECT_EQ(withoutSilence(readDiskFile(diskFile), 2), withoutSilence(reference.samples, 2));
}

TEST_F(SdlOutput, OtherRatesAndChannelsAreConvertedToTheDevicesFormat)
{
    useDiskDriver();
    auto player = makePreviewPlayer(sources.files, sources.maps);
    EXPECT_EQ(playThrough(*player, "mono_22k_mpeg2.mp3"), everyPercent());
    player.reset();
    const GaplessSong song("mono_22k_mpeg2.mp3");
    const Samples expected = convertedForDevice(song.sound, song.map->firstFrame.samplesPerFrame,
                                                song.map->gaplessSamples().begin);
    EXPECT_EQ(withoutSilence(readDiskFile(diskFile), 2), withoutSilence(expected, 2));
}

// The device stays open from one playback to the next, and the next playback's sound
// follows the part of the ended one that was played.
TEST_F(SdlOutput, NextPlaybackFollowsTheEndedOneOnTheSameDevice)
{
    // Some 4 times real time, so that the first playback is still playing when it is ended.
    useDiskDriver("20");
    auto player = makePreviewPlayer(sources.files, sources.maps);
    auto first = std::make_shared<RecordingTarget>();
    player->play(fixturePath("cbr_128k.mp3"), 0, first);
    ASSERT_TRUE(first->waitForAtLeast(20));
    EXPECT_EQ(playThrough(*player, "cbr_no_xing.mp3"), everyPercent());
    player.reset();

    const Samples played = withoutSilence(readDiskFile(diskFile), 2);
    const Samples firstSound = withoutSilence(decodeWithMpg123(fixturePath("cbr_128k.mp3"), Trimming::gapless).samples, 2);
    const Samples secondSound = withoutSilence(decodeWithMpg123(fixturePath("cbr_no_xing.mp3"), Trimming::gapless).samples, 2);
    ASSERT_GE(played.size(), secondSound.size());
    const std::size_t firstPart = played.size() - secondSound.size();
    EXPECT_TRUE(std::equal(secondSound.begin(), secondSound.end(), played.begin() + long(firstPart)))
        << "the second playback's sound is not whole at the end";
    ASSERT_LT(firstPart, firstSound.size());
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + long(firstPart), firstSound.begin()))
        << "before it, only a beginning of the first playback's sound";
}

// The loop as the device plays it: pass after pass of the song's own samples of the stretch,
// each following the last with nothing dropped or added where they meet.
TEST_F(SdlOutput, LoopPlaysTheStretchPassAfterPassWithoutAGap)
{
    useDiskDriver();
    const GaplessSong song("cbr_128k.mp3");
    ASSERT_TRUE(song.map);
    ASSERT_EQ(song.sound.format, (PcmFormat{44100, 2})); // the device's own format: no conversion
    const LoopedStretch loop{30, 45};                    // about 0.45 s, several times the queue
    const std::uint64_t first = frameOrEnd(*song.map, loop.start);
    const Samples pass = withoutSilence(song.frames(first, frameOrEnd(*song.map, loop.end)), 2);

    auto player = makePreviewPlayer(sources.files, sources.maps);
    auto target = std::make_shared<RecordingTarget>();
    player->play(fixturePath("cbr_128k.mp3"), loop.start, target, loop);
    // Once the fifth pass reports, the fourth has been queued whole, so the device has played
    // the third.
    const std::int32_t passReport = mp3::reportValue(first, song.map->frameCount());
    ASSERT_TRUE(target->waitForReports([&](const std::vector<std::int32_t>& values) {
        return std::count(values.begin(), values.end(), passReport) >= 5;
    }));
    player.reset(); // closes the device: the driver has written everything it played

    const Samples played = withoutSilence(readDiskFile(diskFile), 2);
    ASSERT_GE(played.size(), 3 * pass.size());
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_TRUE(std::equal(pass.begin(), pass.end(), played.begin() + long(n * pass.size())))
            << "pass " << n + 1;
}

// A device that failed is opened again for the next playback, which it then plays.
TEST_F(SdlOutput, DeviceThatFailedIsOpenedAgainForTheNextPlayback)
{
    useDiskDriver();
    auto player = makePreviewPlayer(sources.files, sources.maps);
    {
        const FileWritesFail failing;
        EXPECT_EQ(playThrough(*player, "short.mp3").back(), 100);
    }
    EXPECT_EQ(playThrough(*player, "cbr_128k.mp3"), everyPercent());
    player.reset();
    const Samples expected = decodeWithMpg123(fixturePath("cbr_128k.mp3"), Trimming::gapless).samples;
    EXPECT_EQ(withoutSilence(readDiskFile(diskFile), 2), withoutSilence(expected, 2));
}

Samples tone(std::int16_t level, std::chrono::milliseconds length)
{
    return Samples(std::size_t(44100 * length.count() / 1000 * 2), level);
}

// Ending a playback throws away what it had queued: none of it plays before the next one.
TEST_F(SdlOutput, CutOffDropsWhatIsQueued)
{
    useDiskDriver();
    constexpr PcmFormat stereo44{44100, 2};
    {
        SdlSoundOutput output;
        output.begin();
        // Returns with at most the ring queued: 100 ms, or three of the device's blocks of 2048
        // sample frames where they are more (139 ms here).
        EXPECT_TRUE(output.write(tone(1000, 1000ms), stereo44));
        output.pause();
        // Held in the queue, or finding the playback ended: either way none of it plays.
        std::thread writer([&] { EXPECT_TRUE(output.write(tone(1000, 300ms), stereo44)); });
        output.cutOff();
        writer.join();
        output.begin();
        EXPECT_TRUE(output.write(tone(2000, 200ms), stereo44));
        EXPECT_TRUE(output.drain());
    }
    const Samples played = withoutSilence(readDiskFile(diskFile), 2);
    const auto firstOfSecond = std::find(played.begin(), played.end(), 2000);
    const auto firstPlayback = std::count(played.begin(), firstOfSecond, 1000);
    EXPECT_EQ(firstPlayback, firstOfSecond - played.begin()) << "only the first tone before the second";
    constexpr long ringSamples = 3 * 2048 * 2;
    EXPECT_GE(firstPlayback, long(tone(1000, 1000ms).size()) - ringSamples) << "only the ring's sound may be dropped";
    EXPECT_LE(firstPlayback, 44100 * 2 * 11 / 10) << "the 300 ms queued while paused must not play";
    EXPECT_EQ(std::count(firstOfSecond, played.end(), 2000), played.end() - firstOfSecond);
    EXPECT_EQ(played.end() - firstOfSecond, long(tone(2000, 200ms).size())) << "drain plays all of it";
}

// A paused device plays nothing of its queue, and ending the playback throws it all away.
TEST_F(SdlOutput, NothingQueuedWhilePausedEverPlays)
{
    useDiskDriver();
    constexpr PcmFormat stereo44{44100, 2};
    {
        SdlSoundOutput output;
        output.begin();
        output.pause();
        EXPECT_TRUE(output.write(tone(1000, 50ms), stereo44)); // fits in the queue
        output.cutOff();
        output.begin();
        EXPECT_TRUE(output.write(tone(2000, 200ms), stereo44));
        EXPECT_TRUE(output.drain());
    }
    EXPECT_EQ(withoutSilence(readDiskFile(diskFile), 2), tone(2000, 200ms));
}

// The file SDL's disk driver writes, as it grows: the device's own clock, since the driver
// writes every block the device plays, sound or silence, at the device's pace.
class GrowingFile {
public:
    explicit GrowingFile(std::string path) : path_(std::move(path))
    {
        std::ofstream{path_}; // made before it is watched; the driver empties it
        inotify_add_watch(watch_, path_.c_str(), IN_MODIFY);
    }
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;
    ~GrowingFile() { close(watch_); }

    std::uintmax_t size() const { return std::filesystem::file_size(path_); }

    // Waits until the file holds at least `bytes`; false if it stops growing for a minute.
    bool waitForSize(std::uintmax_t bytes) const
    {
        while (size() < bytes) {
            pollfd modified{watch_, POLLIN, 0};
            std::array<char, 4096> events;
            if (poll(&modified, 1, 60'000) != 1 || read(watch_, events.data(), events.size()) <= 0)
                return false;
        }
        return true;
    }

private:
    const std::string path_;
    const int watch_ = inotify_init1(IN_CLOEXEC);
};

TEST_F(SdlOutput, PausedDeviceHoldsThePlaybackUntilStop)
{
    useDiskDriver("5"); // about four times real time: the file lasts some 650 ms
    const GrowingFile played(diskFile);
    auto player = makePreviewPlayer(sources.files, sources.maps);
    auto target = std::make_shared<RecordingTarget>();
    player->play(fixturePath("cbr_no_xing.mp3"), 0, target);
    ASSERT_TRUE(target->waitForAtLeast(3));
    player->pause();
    const std::int32_t atPause = target->values().back();
    // 600 ms more of the device, 20 % of the file had it kept playing.
    constexpr std::uintmax_t bytesPerSecond = 44100 * 2 * sizeof(std::int16_t);
    ASSERT_TRUE(played.waitForSize(played.size() + bytesPerSecond * 6 / 10));
    // What the device queue still took after the pause: at most 100 ms, under 4 %.
    EXPECT_LE(target->values().back(), atPause + 5);
    player->stop();
    EXPECT_NE(target->values().back(), 100);
}

struct NoDeviceCase {
    const char* name;
    const char* driver;
    bool writesFail; // the disk driver, whose every write fails
    bool missing; // no device would open, rather than one failed while it played
    const char* library = sdlLibrary;
};

class WithoutDevice : public SdlOutput, public testing::WithParamInterface<NoDeviceCase> {
protected:
    void TearDown() override
    {
        unsetenv("AUDIODEV");
        SdlOutput::TearDown();
    }
};

// Without a working device the clock paces the playback at the audio's own speed: the
// reports come as they would with sound, and the next playback works too. Each playback
// tells its target once when no device would open.
TEST_P(WithoutDevice, PlaybackIsPacedByTheClock)
{
    useDriver(GetParam().driver);
    std::optional<FileWritesFail> failing;
    if (GetParam().writesFail) {
        useDiskDriver();
        failing.emplace();
    }
    setenv("AUDIODEV", "quorvel_no_such_device", 1); // the device ALSA opens
    auto player = std::make_unique<DecodingPreviewPlayer>(makeMpg123Decoder, makeSoundOutput(GetParam().library),
                                                          sources.files, sources.maps);
    for (int playback = 0; playback < 2; ++playback) {
        const auto start = Clock::now();
        auto target = std::make_shared<RecordingTarget>();
        player->play(fixturePath("short.mp3"), 0, target);
        EXPECT_TRUE(target->waitForEnd());
        // A device that fails may have taken up to its 100 ms queue before it failed.
        EXPECT_GE(Clock::now() - start, 350ms) << "short.mp3 holds 0.5 s of sound";
        EXPECT_EQ(target->unheardNews(), GetParam().missing ? 1 : 0) << "playback " << playback;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, WithoutDevice,
    testing::Values(NoDeviceCase{"NoSuchDriver", "no_such_driver", false, true},
                    NoDeviceCase{"AlsaWithoutDevice", "alsa", false, true},
                    // The device is lost while it plays.
                    NoDeviceCase{"DeviceFailsWhilePlaying", "disk", true, false},
                    NoDeviceCase{"NoSdlLibrary", "dummy", false, true, "libSDL2-no-such-version.so.0"},
                    // A library that loads but lacks SDL's functions.
                    NoDeviceCase{"LibraryWithoutSdl", "dummy", false, true, "libm.so.6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlOutput, LeavesSignalHandlingToTheProgram)
{
    useDriver("dummy");
    auto player = makePreviewPlayer(sources.files, sources.maps);
    playThrough(*player, "short.mp3"); // the device is open now
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal;
    }
}

} // namespace
