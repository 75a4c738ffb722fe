#pragma once

// SoundOutput over SDL2's audio subsystem.
//
// libSDL2 is loaded, and the device opened, on the first write, not before: the library
// brings some thirty others (sound servers, codecs, display extensions) that would otherwise
// all be loaded before the window shows. Only SDL's headers are used at build time. The
// device is then kept for every later playback: ending a playback pauses it and empties its
// queue instead of closing it, so that restarting at once (a slider drag) stays fluid. Each
// playback's sound is converted to the device's format. When there is no device (the library
// or one of its functions will not load, the audio subsystem or the device will not open) or
// the device fails while playing, the sound is dropped and a clock paces the playback
// instead, so reports and seeking keep working. A device that failed is opened again for the
// next playback; one that would not open is not tried again.

#include "preview/clock_paced_output.h"
#include "preview/sound_output.h"

#include <SDL.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The SDL2 library the output loads unless told another.
inline constexpr const char* sdlLibrary = "libSDL2-2.0.so.0";

class SdlSoundOutput : public SoundOutput {
public:
    // library: the file of SDL2 to load, found the way dlopen() finds it.
    explicit SdlSoundOutput(std::string library = sdlLibrary);
    // Closes the device. No playback may be using the output any more.
    ~SdlSoundOutput() override;

    void begin() override;
    void write(std::span<const std::int16_t> samples, PcmFormat format) override;
    void drain() override;
    void pause() override;
    void cutOff() override;

private:
    enum class Device {
        notOpened,  // not needed yet, or to be opened again after a failure
        open,       // in use
        failed,     // failed during this playback: the clock paces the rest of it
        unavailable // would not open: the clock paces every playback
    };
    struct Sdl; // the functions of SDL that the output calls
    using StreamPointer = std::unique_ptr<SDL_AudioStream, decltype(&SDL_FreeAudioStream)>;

    // All private members are called with mutex_ held.
    bool deviceReady();
    void openDevice();
    void closeDevice();
    // Converts the samples to the device's format and queues them on the device; false when
    // SDL cannot convert from their format.
    bool queue(std::span<const std::int16_t> samples, PcmFormat format);
    void queueConverted();
    double queuedSeconds() const;
    // Waits, unless cut off, until no more than `seconds` of sound is queued on the device;
    // notices a device that has failed.
    void waitUntilQueuedAtMost(std::unique_lock<std::mutex>& lock, double seconds);

    const std::string library_;
    ClockPacedOutput clock_; // stands in for the device when there is none
    std::mutex mutex_;
    std::condition_variable cutOffSignal_;
    std::unique_ptr<const Sdl> sdl_; // null until the library is loaded
    Device state_ = Device::notOpened;
    bool audioInitialised_ = false;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec deviceSpec_{};
    StreamPointer stream_{nullptr, nullptr};
    PcmFormat streamFormat_;
    std::vector<std::uint8_t> converted_;
    bool paused_ = false;
    bool cut_ = false;
};
