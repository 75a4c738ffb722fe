#include "adapters/sdl_sound_output.h"

#include <dlfcn.h>

#include <chrono>
#include <utility>

// Every SDL function the output calls.
#define FOR_EACH_SDL_FUNCTION(X)                                                               \
    X(SDL_AudioStreamAvailable)                                                                \
    X(SDL_AudioStreamClear)                                                                    \
    X(SDL_AudioStreamFlush)                                                                    \
    X(SDL_AudioStreamGet)                                                                      \
    X(SDL_AudioStreamPut)                                                                      \
    X(SDL_ClearQueuedAudio)                                                                    \
    X(SDL_CloseAudioDevice)                                                                    \
    X(SDL_FreeAudioStream)                                                                     \
    X(SDL_GetAudioDeviceStatus)                                                                \
    X(SDL_GetQueuedAudioSize)                                                                  \
    X(SDL_InitSubSystem)                                                                       \
    X(SDL_NewAudioStream)                                                                      \
    X(SDL_OpenAudioDevice)                                                                     \
    X(SDL_PauseAudioDevice)                                                                    \
    X(SDL_QueueAudio)                                                                          \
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

// What the device is asked for; it may choose another rate, which the conversion follows.
constexpr int requestedRate = 44100;
constexpr int requestedChannels = 2;
constexpr int deviceBufferFrames = 1024; // about 23 ms at 44.1 kHz

// SDL tells of queue levels, not of their changes, so a waiting writer looks again this often.
constexpr auto queuePollInterval = std::chrono::milliseconds(5);

} // namespace

SdlSoundOutput::SdlSoundOutput(std::string library) : library_(std::move(library)) {}

SdlSoundOutput::~SdlSoundOutput()
{
    closeDevice();
    if (audioInitialised_)
        sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundOutput::begin()
{
    {
        std::lock_guard lock(mutex_);
        cut_ = false;
        paused_ = false;
        if (state_ == Device::failed)
            state_ = Device::notOpened;
        if (stream_)
            sdl_->SDL_AudioStreamClear(stream_.get());
        if (state_ == Device::open)
            sdl_->SDL_ClearQueuedAudio(device_);
    }
    clock_.begin();
}

void SdlSoundOutput::write(std::span<const std::int16_t> samples, PcmFormat format)
{
    std::unique_lock lock(mutex_);
    if (cut_)
        return;
    if (!deviceReady() || !queue(samples, format)) {
        lock.unlock();
        clock_.write(samples, format);
        return;
    }
    if (!paused_)
        sdl_->SDL_PauseAudioDevice(device_, 0);
    waitUntilQueuedAtMost(lock, maxQueuedSeconds);
}

void SdlSoundOutput::drain()
{
    std::unique_lock lock(mutex_);
    if (state_ == Device::open && stream_ && !cut_) {
        sdl_->SDL_AudioStreamFlush(stream_.get());
        queueConverted();
        waitUntilQueuedAtMost(lock, 0);
        // The last block taken from the queue is still in the device's buffer.
        const auto bufferTime = std::chrono::duration<double>(double(deviceSpec_.samples) / deviceSpec_.freq);
        cutOffSignal_.wait_for(lock, bufferTime, [this] { return cut_; });
    }
    lock.unlock();
    clock_.drain(); // what was written after the device failed
}

void SdlSoundOutput::pause()
{
    {
        std::lock_guard lock(mutex_);
        paused_ = true;
        if (state_ == Device::open)
            sdl_->SDL_PauseAudioDevice(device_, 1);
    }
    clock_.pause();
}

void SdlSoundOutput::cutOff()
{
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
        if (state_ == Device::open) {
            sdl_->SDL_PauseAudioDevice(device_, 1);
            sdl_->SDL_ClearQueuedAudio(device_);
        }
    }
    cutOffSignal_.notify_all();
    clock_.cutOff();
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
        audioInitialised_ = sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = requestedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = requestedChannels;
    wanted.samples = deviceBufferFrames;
    if (audioInitialised_)
        device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &wanted, &deviceSpec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    state_ = device_ != 0 ? Device::open : Device::unavailable;
    // SDL keeps its error text in storage of the calling thread and frees it only for the
    // threads it made itself, and this is a playback's thread.
    sdl_->SDL_TLSCleanup();
}

void SdlSoundOutput::closeDevice()
{
    stream_.reset();
    if (device_ != 0)
        sdl_->SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SdlSoundOutput::queue(std::span<const std::int16_t> samples, PcmFormat format)
{
    if (!stream_ || format != streamFormat_) {
        if (stream_) {
            sdl_->SDL_AudioStreamFlush(stream_.get());
            queueConverted();
        }
        stream_ = StreamPointer(sdl_->SDL_NewAudioStream(AUDIO_S16SYS, Uint8(format.channels), format.sampleRate,
                                                         deviceSpec_.format, deviceSpec_.channels, deviceSpec_.freq),
                                sdl_->SDL_FreeAudioStream);
        streamFormat_ = format;
    }
    if (!stream_ || sdl_->SDL_AudioStreamPut(stream_.get(), samples.data(), int(samples.size_bytes())) != 0)
        return false;
    queueConverted();
    return true;
}

void SdlSoundOutput::queueConverted()
{
    converted_.resize(std::size_t(sdl_->SDL_AudioStreamAvailable(stream_.get())));
    const int got = sdl_->SDL_AudioStreamGet(stream_.get(), converted_.data(), int(converted_.size()));
    if (got > 0)
        sdl_->SDL_QueueAudio(device_, converted_.data(), Uint32(got));
}

double SdlSoundOutput::queuedSeconds() const
{
    const int bytesPerSecond = deviceSpec_.freq * deviceSpec_.channels * int(SDL_AUDIO_BITSIZE(deviceSpec_.format)) / 8;
    return double(sdl_->SDL_GetQueuedAudioSize(device_)) / bytesPerSecond;
}

void SdlSoundOutput::waitUntilQueuedAtMost(std::unique_lock<std::mutex>& lock, double seconds)
{
    while (!cut_) {
        if (sdl_->SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
            closeDevice();
            state_ = Device::failed;
            return;
        }
        if (queuedSeconds() <= seconds)
            return;
        cutOffSignal_.wait_for(lock, queuePollInterval);
    }
}
