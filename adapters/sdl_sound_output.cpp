#include "adapters/sdl_sound_output.h"

#include <chrono>

namespace {

// What the device is asked for; it may choose another rate, which the conversion follows.
constexpr int requestedRate = 44100;
constexpr int requestedChannels = 2;
constexpr int deviceBufferFrames = 1024; // about 23 ms at 44.1 kHz

// SDL tells of queue levels, not of their changes, so a waiting writer looks again this often.
constexpr auto queuePollInterval = std::chrono::milliseconds(5);

} // namespace

SdlSoundOutput::SdlSoundOutput() = default;

SdlSoundOutput::~SdlSoundOutput()
{
    closeDevice();
    if (audioInitialised_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
            SDL_AudioStreamClear(stream_.get());
        if (state_ == Device::open)
            SDL_ClearQueuedAudio(device_);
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
        SDL_PauseAudioDevice(device_, 0);
    waitUntilQueuedAtMost(lock, maxQueuedSeconds);
}

void SdlSoundOutput::drain()
{
    std::unique_lock lock(mutex_);
    if (state_ == Device::open && stream_ && !cut_) {
        SDL_AudioStreamFlush(stream_.get());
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
            SDL_PauseAudioDevice(device_, 1);
    }
    clock_.pause();
}

void SdlSoundOutput::cutOff()
{
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
        if (state_ == Device::open) {
            SDL_PauseAudioDevice(device_, 1);
            SDL_ClearQueuedAudio(device_);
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
    if (!audioInitialised_) {
        // Ctrl+C and SIGTERM must keep ending the program.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        audioInitialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = requestedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = requestedChannels;
    wanted.samples = deviceBufferFrames;
    if (audioInitialised_)
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &deviceSpec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    state_ = device_ != 0 ? Device::open : Device::unavailable;
    // SDL keeps its error text in storage of the calling thread and frees it only for the
    // threads it made itself, and this is a playback's thread.
    SDL_TLSCleanup();
}

void SdlSoundOutput::closeDevice()
{
    stream_.reset();
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SdlSoundOutput::queue(std::span<const std::int16_t> samples, PcmFormat format)
{
    if (!stream_ || format != streamFormat_) {
        if (stream_) {
            SDL_AudioStreamFlush(stream_.get());
            queueConverted();
        }
        stream_.reset(SDL_NewAudioStream(AUDIO_S16SYS, Uint8(format.channels), format.sampleRate,
                                         deviceSpec_.format, deviceSpec_.channels, deviceSpec_.freq));
        streamFormat_ = format;
    }
    if (!stream_ || SDL_AudioStreamPut(stream_.get(), samples.data(), int(samples.size_bytes())) != 0)
        return false;
    queueConverted();
    return true;
}

void SdlSoundOutput::queueConverted()
{
    converted_.resize(std::size_t(SDL_AudioStreamAvailable(stream_.get())));
    const int got = SDL_AudioStreamGet(stream_.get(), converted_.data(), int(converted_.size()));
    if (got > 0)
        SDL_QueueAudio(device_, converted_.data(), Uint32(got));
}

double SdlSoundOutput::queuedSeconds() const
{
    const int bytesPerSecond = deviceSpec_.freq * deviceSpec_.channels * int(SDL_AUDIO_BITSIZE(deviceSpec_.format)) / 8;
    return double(SDL_GetQueuedAudioSize(device_)) / bytesPerSecond;
}

void SdlSoundOutput::waitUntilQueuedAtMost(std::unique_lock<std::mutex>& lock, double seconds)
{
    while (!cut_) {
        if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
            closeDevice();
            state_ = Device::failed;
            return;
        }
        if (queuedSeconds() <= seconds)
            return;
        cutOffSignal_.wait_for(lock, queuePollInterval);
    }
}
