// SPDX-License-Identifier: MIT
#pragma once

// SoundDevice over SDL2's audio subsystem.
//
// libSDL2 is loaded, and the device opened, on the first write, not before: the library
// brings some thirty others (sound servers, codecs, display extensions) that would otherwise
// all be loaded before the window shows. Only SDL's headers are used at build time. The
// device is then kept for every later playback, so that restarting at once (a slider drag)
// stays fluid. Each playback's sound is converted to the device's format and queued in a
// ring of about 100 ms, from which SDL's audio thread takes each block the device asks for
// (about 93 ms: few wake-ups while playing), waking a writer that waits for room. A device
// that fails is closed, and opened again for the next playback; one that would not open is
// not tried again. What SDL and ALSA say goes to the libraries' log (library_messages.h), not
// to the terminal.

#include "window/sample_ring.h"
#include "engine/sound_output.h"

#include <SDL.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The SDL2 library the output loads unless told another.
inline constexpr const char* sdlLibrary = "libSDL2-2.0.so.0";

class SdlSoundOutput : public SoundDevice {
public:
    // library: the file of SDL2 to load, found the way dlopen() finds it.
    explicit SdlSoundOutput(std::string library = sdlLibrary);
    // Closes the device. No playback may be using the output any more.
    ~SdlSoundOutput() override;

    void begin() override;
    [[nodiscard]] bool write(std::span<const std::int16_t> samples, PcmFormat format) override;
    [[nodiscard]] bool drain() override;
    void pause() override;
    void cutOff() override;
    bool unavailable() const override;

private:
    enum class Device {
        notOpened,  // not needed yet, or to be opened again after a failure
        open,       // in use
        failed,     // failed during this playback, and closed
        unavailable // would not open
    };
    struct Sdl; // the functions of SDL that the output calls
    using StreamPointer = std::unique_ptr<SDL_AudioStream, decltype(&SDL_FreeAudioStream)>;

    // SDL's audio thread: fills the device's next block from the ring.
    static void SDLCALL fillBlock(void* output, Uint8* block, int bytes);
    void fill(std::span<std::int16_t> block);

    // The device and the conversion belong to the playback's thread, and to begin() and the
    // destructor, which no playback overlaps. mutex_ is never held across an SDL call that
    // takes the device's lock (open, unpause, close): SDL holds that lock around the
    // callback, which takes mutex_.
    bool deviceReady();
    void openDevice();
    void closeDevice();
    // Closes a device that failed, for the rest of the playback; gives false.
    bool giveUpDevice();
    // Whether the device has failed; SDL keeps calling back at its pace even then, so a
    // waiting writer sees it. Reads SDL's flags only: may be called with mutex_ held.
    bool deviceFailed() const;
    // Hands the samples to the playback's conversion to the device's format; false when SDL
    // cannot convert them.
    bool convert(std::span<const std::int16_t> samples, PcmFormat format);
    // Queues what the conversion has ready, and its very last samples when `finish`, waiting
    // for room in the ring; false when the device fails meanwhile.
    bool queueConverted(bool finish);
    // Waits with `lock` until `ready` holds or the playback is cut off; false when the
    // device fails first.
    template <typename Ready>
    bool waitUntil(std::unique_lock<std::mutex>& lock, Ready ready);

    const std::string library_;
    std::unique_ptr<const Sdl> sdl_; // null until the library is loaded
    Device state_ = Device::notOpened;
    bool audioInitialised_ = false;
    SDL_AudioDeviceID device_ = 0;
    int deviceRate_ = 0;
    StreamPointer stream_{nullptr, nullptr}; // the playback's conversion, from its first write
    PcmFormat streamFormat_;
    std::vector<std::int16_t> converted_;

    // Shared with SDL's audio thread.
    std::mutex mutex_;
    std::condition_variable played_; // the callback took a block, or cutOff() emptied the ring
    SampleRing ring_;
    bool blockHoldsSound_ = false; // the block last handed to the device, still playing
    bool paused_ = false;
    bool cut_ = false;
};
