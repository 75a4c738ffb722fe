// SPDX-License-Identifier: MIT
#include "window/sdl_sound_output.h"

#include "window/library_messages.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

// Every SDL function the output calls.
#define FOR_EACH_SDL_FUNCTION(X)                                                               \
    X(SDL_AudioStreamAvailable)                                                                \
    X(SDL_AudioStreamFlush)                                                                    \
    X(SDL_AudioStreamGet)                                                                      \
    X(SDL_AudioStreamPut)                                                                      \
    X(SDL_CloseAudioDevice)                                                                    \
    X(SDL_FreeAudioStream)                                                                     \
    X(SDL_GetAudioDeviceStatus)                                                                \
    X(SDL_GetCurrentAudioDriver)                                                               \
    X(SDL_GetError)                                                                            \
    X(SDL_InitSubSystem)                                                                       \
    X(SDL_LogSetOutputFunction)                                                                \
    X(SDL_NewAudioStream)                                                                      \
    X(SDL_OpenAudioDevice)                                                                     \
    X(SDL_PauseAudioDevice)                                                                    \
    X(SDL_QuitSubSystem)                                                                       \
    X(SDL_SetHint)                                                                             \
    X(SDL_TLSCleanup)

// SDL's functions as loaded from the library, each under its own name and of the type SDL's
// headers declare.
struct SdlSoundOutput::Sdl {
#define DECLARE_POINTER(function) decltype(&::function) function = nullptr;
    FOR_EACH_SDL_FUNCTION(DECLARE_POINTER)
#undef DECLARE_POINTER

    // Loads the library and looks up every function; null when the library or one of them
    // is missing. Its symbols are all bound here, once, rather than later on SDL's audio
    // thread. A library that loaded is never unloaded: SDL and the libraries it brings may
    // leave threads and exit handlers behind, even once its audio subsystem has quit.
    static std::unique_ptr<const Sdl> load(const std::string& library)
    {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        auto sdl = std::make_unique<Sdl>();
        bool complete = true;
#define LOOK_UP(function) complete = complete && lookUp(handle, #function, sdl->function);
        FOR_EACH_SDL_FUNCTION(LOOK_UP)
#undef LOOK_UP
        if (!complete) {
            dlclose(handle); // nothing of it has been used
            return nullptr;
        }
        return sdl;
    }

    template <typename Function>
    static bool lookUp(void* handle, const char* name, Function*& function)
    {
        function = reinterpret_cast<Function*>(dlsym(handle, name));
        return function != nullptr;
    }
};

namespace {

// What the device is asked for. It may choose another rate, which the conversion follows;
// SDL converts to the hardware's channels and sample format itself.
constexpr int requestedRate = 44100;
constexpr int deviceChannels = 2;
// About 46 ms at 44.1 kHz, the longest a pause, a stop or a slider's move may take to be heard
// once the device has taken a block: SDL's thread, and the playback's that refills the ring
// after it, wake about 22 times a second each. Blocks of 93 ms would halve those wake-ups and
// leave Pause sounding for up to 93 ms; blocks of 23 ms would double them.
constexpr int deviceBufferFrames = 2048;

// SDL's drivers that write each block out as soon as it is filled, so that it is heard from
// that moment: the disk driver's file, the dummy driver's nowhere. A sound card's driver holds
// about one block ahead of the one filled (SDL asks ALSA for a buffer of two blocks), and a
// sound server is taken to hold as much.
bool writesBlocksAtOnce(const char* driver)
{
    const std::string name = driver ? driver : "";
    return name == "disk" || name == "dummy";
}

std::chrono::steady_clock::duration durationOf(std::uint64_t frames, int rate)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(frames) / rate));
}

} // namespace

SdlSoundOutput::SdlSoundOutput(std::string library) : library_(std::move(library)) {}

SdlSoundOutput::~SdlSoundOutput()
{
    closeDevice();
    if (audioInitialised_)
        sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The ring is empty already: the previous playback's drain() played it out, or its cutOff()
// threw it away, or its device failed and is opened again with a new ring.
void SdlSoundOutput::begin()
{
    stream_.reset();
    written_ = 0;
    if (state_ == Device::failed)
        state_ = Device::notOpened;
    std::lock_guard lock(mutex_);
    queued_ = 0;
    taken_ = 0;
    handed_ = {};
    cues_.clear();
    playbackRate_ = 0;
    finishing_ = false;
    paused_ = false;
    cut_ = false;
}

bool SdlSoundOutput::write(std::span<const std::int16_t> samples, PcmFormat format)
{
    {
        std::lock_guard lock(mutex_);
        if (cut_)
            return true;
    }
    // Sound of another format follows what the conversion still holds of the former one.
    const bool played = deviceReady() && (!stream_ || format == streamFormat_ || queueConverted(true))
                        && convert(samples, format) && queueConverted(false);
    if (!played)
        runEveryCue();
    written_ += samples.size() / std::size_t(format.channels);
    return played;
}

void SdlSoundOutput::cue(HeardCue cue)
{
    std::unique_lock lock(mutex_);
    if (cut_)
        return;
    cues_.add(written_, std::move(cue));
    while (runHeardCue(lock, Clock::now())) {
    }
}

bool SdlSoundOutput::drain()
{
    if (!stream_) { // nothing was written to the device in this playback: nothing to hear
        runEveryCue();
        return state_ != Device::failed;
    }
    if (!queueConverted(true))
        return false;
    std::unique_lock lock(mutex_);
    finishing_ = true;
    if (waitUntil(lock, [this](Clock::time_point now) {
            const std::optional<Clock::time_point> end = soundEnd();
            return end && *end <= now;
        })) {
        // Every sample has been heard, so every cue is due, even one that a device taking its
        // blocks faster than they last (the disk driver, sped up) would place after the end.
        lock.unlock();
        runEveryCue();
        return true;
    }
    lock.unlock();
    return giveUpDevice();
}

void SdlSoundOutput::pause()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void SdlSoundOutput::cutOff()
{
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
        ring_.clear();
        cues_.clear();
    }
    played_.notify_all();
}

std::uint64_t SdlSoundOutput::samplesHeard() const
{
    std::lock_guard lock(mutex_);
    return toPlayback(heardAt(Clock::now()));
}

void SDLCALL SdlSoundOutput::fillBlock(void* output, Uint8* block, int bytes)
{
    // The device was opened for signed 16-bit samples.
    static_cast<SdlSoundOutput*>(output)->fill(
        {reinterpret_cast<std::int16_t*>(block), std::size_t(bytes) / sizeof(std::int16_t)});
}

// Sound only in whole blocks, but for the very last of a playback: a block that the ring could
// fill only in part would be heard as sound, then a gap of silence before the rest. The writer
// is woken only for what it waits for: room for two blocks, the last of the sound taken while
// it drains, or the sound of its next cue taken, whose moment it then knows; so it wakes about
// every other block.
void SdlSoundOutput::fill(std::span<std::int16_t> block)
{
    const Clock::time_point now = Clock::now();
    std::size_t taken = 0;
    bool wakeWriter = false;
    {
        std::lock_guard lock(mutex_);
        const bool soundReady = ring_.size() >= block.size() || (finishing_ && ring_.size() > 0);
        if (!paused_ && soundReady) {
            taken = ring_.pop(block);
            const std::uint64_t frames = taken / deviceChannels;
            handed_ = {HandedBlock{now, taken_, frames}, handed_[0]};
            taken_ += frames;
            const std::optional<std::uint64_t> cue = cues_.nextPlace();
            wakeWriter = ring_.room() >= 2 * block.size() || finishing_ || (cue && toDevice(*cue) < taken_);
        }
    }
    std::fill(block.begin() + long(taken), block.end(), std::int16_t{0}); // silence
    if (wakeWriter)
        played_.notify_all();
}

bool SdlSoundOutput::deviceReady()
{
    if (state_ == Device::notOpened)
        openDevice();
    return state_ == Device::open;
}

void SdlSoundOutput::openDevice()
{
    if (!sdl_)
        sdl_ = Sdl::load(library_);
    if (!sdl_) {
        state_ = Device::unavailable;
        return;
    }
    if (!audioInitialised_) {
        // Ctrl+C and SIGTERM must keep ending the program.
        sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl_->SDL_LogSetOutputFunction(logSdlMessage, nullptr);
        quietenAlsa();
        audioInitialised_ = sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = requestedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = deviceChannels;
    wanted.samples = deviceBufferFrames;
    wanted.callback = &SdlSoundOutput::fillBlock;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    if (audioInitialised_)
        device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0)
        logLibraryMessage(std::string("no sound device: ") + sdl_->SDL_GetError());
    // SDL keeps its error text in storage of the calling thread and frees it only for the
    // threads it made itself, and this is a playback's thread.
    sdl_->SDL_TLSCleanup();
    if (device_ == 0) {
        state_ = Device::unavailable;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        deviceRate_ = obtained.freq;
        deviceDelay_ = writesBlocksAtOnce(sdl_->SDL_GetCurrentAudioDriver())
                           ? Clock::duration::zero()
                           : durationOf(obtained.samples, deviceRate_);
        // Room for three blocks at least, at whatever rate the device chose: the writer, woken
        // once two are free, has a block's time to fill them before the device runs short.
        const auto frames = std::max(std::size_t(maxQueuedSeconds * deviceRate_), 3 * std::size_t(obtained.samples));
        ring_ = SampleRing(frames * deviceChannels);
    }
    sdl_->SDL_PauseAudioDevice(device_, 0); // SDL calls fillBlock from now on
    state_ = Device::open;
}

void SdlSoundOutput::closeDevice()
{
    stream_.reset();
    if (device_ != 0)
        sdl_->SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SdlSoundOutput::giveUpDevice()
{
    runEveryCue();
    closeDevice();
    state_ = Device::failed;
    return false;
}

void SdlSoundOutput::runEveryCue()
{
    std::unique_lock lock(mutex_);
    while (HeardCue cue = cues_.takeNext())
        runUnlocked(std::move(cue), lock);
}

bool SdlSoundOutput::unavailable() const
{
    return state_ == Device::unavailable;
}

bool SdlSoundOutput::deviceFailed() const
{
    return sdl_->SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

bool SdlSoundOutput::convert(std::span<const std::int16_t> samples, PcmFormat format)
{
    if (!stream_ || format != streamFormat_) {
        stream_ = StreamPointer(sdl_->SDL_NewAudioStream(AUDIO_S16SYS, Uint8(format.channels), format.sampleRate,
                                                         AUDIO_S16SYS, deviceChannels, deviceRate_),
                                sdl_->SDL_FreeAudioStream);
        streamFormat_ = format;
        std::lock_guard lock(mutex_);
        playbackRate_ = format.sampleRate;
    }
    return stream_ && sdl_->SDL_AudioStreamPut(stream_.get(), samples.data(), int(samples.size_bytes())) == 0;
}

bool SdlSoundOutput::queueConverted(bool finish)
{
    if (finish)
        sdl_->SDL_AudioStreamFlush(stream_.get());
    converted_.resize(std::size_t(sdl_->SDL_AudioStreamAvailable(stream_.get())) / sizeof(std::int16_t));
    // Asked for nothing, SDL sets its error text, in storage of this thread that it never frees.
    if (converted_.empty())
        return true;
    const int got = sdl_->SDL_AudioStreamGet(stream_.get(), converted_.data(),
                                             int(converted_.size() * sizeof(std::int16_t)));
    // Whole sample frames, and the ring's room is always whole frames too.
    std::span<const std::int16_t> rest(converted_.data(), got > 0 ? std::size_t(got) / sizeof(std::int16_t) : 0);

    std::unique_lock lock(mutex_);
    while (!rest.empty()) {
        if (!waitUntil(lock, [this](Clock::time_point) { return ring_.room() > 0; })) {
            lock.unlock();
            return giveUpDevice();
        }
        if (cut_)
            return true;
        const std::size_t pushed = ring_.push(rest);
        queued_ += pushed / deviceChannels;
        rest = rest.subspan(pushed);
    }
    return true;
}

// The time is read once for each look, so that the cues run and the readiness agree: a
// drained sound has had every cue run.
template <typename Ready>
bool SdlSoundOutput::waitUntil(std::unique_lock<std::mutex>& lock, Ready ready)
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (cut_)
            return true;
        if (deviceFailed())
            return false;
        if (runHeardCue(lock, now))
            continue; // the lock was let go: look again
        if (ready(now))
            return true;
        if (const std::optional<Clock::time_point> look = nextLook())
            played_.wait_until(lock, *look);
        else
            played_.wait(lock);
    }
}

// The newest block whose sound has begun to be heard tells how far it has got; before either
// has begun, all that came before the older one has been heard.
std::uint64_t SdlSoundOutput::heardAt(Clock::time_point now) const
{
    for (const HandedBlock& block : handed_) {
        const Clock::time_point heardFrom = block.at + deviceDelay_;
        if (block.frames > 0 && now >= heardFrom) {
            const auto since = std::chrono::duration<double>(now - heardFrom).count();
            return block.first + std::min(block.frames, std::uint64_t(since * deviceRate_));
        }
    }
    return handed_[1].first;
}

std::optional<SdlSoundOutput::Clock::time_point> SdlSoundOutput::heardTimeOf(std::uint64_t place) const
{
    for (const HandedBlock& block : handed_) {
        if (block.frames > 0 && place >= block.first && place < block.first + block.frames)
            return block.at + deviceDelay_ + durationOf(place - block.first, deviceRate_);
    }
    if (place < handed_[1].first)
        return Clock::time_point::min(); // heard long ago
    if (place >= taken_)
        return soundEnd();
    return std::nullopt;
}

std::optional<SdlSoundOutput::Clock::time_point> SdlSoundOutput::soundEnd() const
{
    if (!finishing_ || taken_ < queued_)
        return std::nullopt;
    const HandedBlock& last = handed_[0];
    if (last.frames == 0)
        return Clock::time_point::min(); // no sound at all
    return last.at + deviceDelay_ + durationOf(last.frames, deviceRate_);
}

std::uint64_t SdlSoundOutput::toDevice(std::uint64_t frames) const
{
    if (playbackRate_ == 0)
        return frames; // nothing written: no sound but at the start
    return (frames * std::uint64_t(deviceRate_) + std::uint64_t(playbackRate_) - 1) / std::uint64_t(playbackRate_);
}

std::uint64_t SdlSoundOutput::toPlayback(std::uint64_t deviceFrames) const
{
    if (deviceRate_ == 0)
        return 0;
    return deviceFrames * std::uint64_t(playbackRate_) / std::uint64_t(deviceRate_);
}

bool SdlSoundOutput::runHeardCue(std::unique_lock<std::mutex>& lock, Clock::time_point now)
{
    const std::optional<std::uint64_t> place = cues_.nextPlace();
    if (!place)
        return false;
    const std::optional<Clock::time_point> heard = heardTimeOf(toDevice(*place));
    if (!heard || *heard > now)
        return false;
    runUnlocked(cues_.takeNext(), lock);
    return true;
}

std::optional<SdlSoundOutput::Clock::time_point> SdlSoundOutput::nextLook() const
{
    std::optional<Clock::time_point> look = soundEnd();
    if (const std::optional<std::uint64_t> place = cues_.nextPlace()) {
        if (const std::optional<Clock::time_point> heard = heardTimeOf(toDevice(*place)))
            look = std::min(look.value_or(*heard), *heard);
    }
    return look;
}
