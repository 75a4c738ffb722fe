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
// About 93 ms at 44.1 kHz: SDL's thread, and the playback's that refills the ring after it,
// wake about 11 times a second each. Each wake-up costs more than the copying it does, so
// playing costs about a quarter of a percent of a core, where blocks of 23 ms cost twice that.
constexpr int deviceBufferFrames = 4096;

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
    if (state_ == Device::failed)
        state_ = Device::notOpened;
    std::lock_guard lock(mutex_);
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
    if (!deviceReady())
        return false;
    // Sound of another format follows what the conversion still holds of the former one.
    if (stream_ && format != streamFormat_ && !queueConverted(true))
        return false;
    return convert(samples, format) && queueConverted(false);
}

bool SdlSoundOutput::drain()
{
    if (!stream_) // nothing was written to the device in this playback
        return state_ != Device::failed;
    if (!queueConverted(true))
        return false;
    std::unique_lock lock(mutex_);
    if (waitUntil(lock, [this] { return ring_.size() == 0 && !blockHoldsSound_; }))
        return true;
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
    }
    played_.notify_all();
}

void SDLCALL SdlSoundOutput::fillBlock(void* output, Uint8* block, int bytes)
{
    // The device was opened for signed 16-bit samples.
    static_cast<SdlSoundOutput*>(output)->fill(
        {reinterpret_cast<std::int16_t*>(block), std::size_t(bytes) / sizeof(std::int16_t)});
}

void SdlSoundOutput::fill(std::span<std::int16_t> block)
{
    std::size_t taken = 0;
    {
        std::lock_guard lock(mutex_);
        if (!paused_)
            taken = ring_.pop(block);
        blockHoldsSound_ = taken > 0;
    }
    std::fill(block.begin() + long(taken), block.end(), std::int16_t{0}); // silence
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
    deviceRate_ = obtained.freq;
    {
        std::lock_guard lock(mutex_);
        // Room for a whole block at least, at whatever rate the device chose, so that each
        // block SDL asks for can be full.
        const auto frames = std::max(std::size_t(maxQueuedSeconds * deviceRate_), std::size_t(obtained.samples));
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
    closeDevice();
    state_ = Device::failed;
    return false;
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
        if (!waitUntil(lock, [this] { return ring_.room() > 0; })) {
            lock.unlock();
            return giveUpDevice();
        }
        if (cut_)
            return true;
        rest = rest.subspan(ring_.push(rest));
    }
    return true;
}

template <typename Ready>
bool SdlSoundOutput::waitUntil(std::unique_lock<std::mutex>& lock, Ready ready)
{
    played_.wait(lock, [&] { return cut_ || ready() || deviceFailed(); });
    return cut_ || !deviceFailed();
}
