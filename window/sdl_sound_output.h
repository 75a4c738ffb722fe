// SPDX-License-Identifier: MIT
#pragma once

// SoundDevice over SDL2's audio subsystem.
//
// libSDL2 is loaded, and the device opened, on the first write, not before: the library
// brings some thirty others (sound servers, codecs, display extensions) that would otherwise
// all be loaded before the window shows. Only SDL's headers are used at build time. The
// device is then kept for every later playback, so that restarting at once (a slider drag)
// stays fluid. Each playback's sound is converted to the device's format and queued in a
// ring of three blocks, from which SDL's audio thread takes each block the device asks for
// (about 46 ms), waking a writer that waits for room once two blocks are free; the device
// takes sound only once the ring holds a whole block (or the last of the playback's sound), so
// that no block is part sound, part silence. What is heard when is told from the blocks taken: a block taken
// at a moment is heard from then on, sample after sample, after what the device holds before
// it (see deviceDelay_). The writer runs each cue as its sample is heard. A device that fails
// is closed, and opened again for the next playback; one that would not open is not tried
// again. What SDL and ALSA say goes to the libraries' log (library_messages.h), not to the
// terminal.

#include "window/sample_ring.h"
#include "engine/sound_output.h"

#include <SDL.h>

#include "engine/heard_cues.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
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
    void cue(HeardCue cue) override;
    [[nodiscard]] bool drain() override;
    void pause() override;
    void cutOff() override;
    std::uint64_t samplesHeard() const override;
    bool unavailable() const override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Device {
        notOpened,  // not needed yet, or to be opened again after a failure
        open,       // in use
        failed,     // failed during this playback, and closed
        unavailable // would not open
    };
    struct Sdl; // the functions of SDL that the output calls
    using StreamPointer = std::unique_ptr<SDL_AudioStream, decltype(&SDL_FreeAudioStream)>;
    // A block the device took sound for: when, where that sound starts in the playback's
    // (counted in the device's sample frames since begin()), and how much of the block it fills.
    struct HandedBlock {
        Clock::time_point at;
        std::uint64_t first = 0;
        std::uint64_t frames = 0;
    };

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
    // Runs the cues still held: none of their sound will be heard from this device.
    void runEveryCue();
    // Whether the device has failed; SDL keeps calling back at its pace even then, so a
    // waiting writer sees it. Reads SDL's flags only: may be called with mutex_ held.
    bool deviceFailed() const;
    // Hands the samples to the playback's conversion to the device's format; false when SDL
    // cannot convert them.
    bool convert(std::span<const std::int16_t> samples, PcmFormat format);
    // Queues what the conversion has ready, and its very last samples when `finish`, waiting
    // for room in the ring; false when the device fails meanwhile.
    bool queueConverted(bool finish);
    // Waits with `lock` until `ready` holds at a moment or the playback is cut off, running
    // the cues that come due meanwhile; false when the device fails first.
    template <typename Ready>
    bool waitUntil(std::unique_lock<std::mutex>& lock, Ready ready);

    // What has been heard, from the blocks the device took; each with mutex_ held. The device's
    // sample frames heard by `now`.
    std::uint64_t heardAt(Clock::time_point now) const;
    // When the device's sample frame `place` starts to be heard, or the end of the sound once
    // drain() has had it all taken; nullopt while the device has not taken it.
    std::optional<Clock::time_point> heardTimeOf(std::uint64_t place) const;
    // When the last of the sound has been heard, once drain() has had it all taken.
    std::optional<Clock::time_point> soundEnd() const;
    // The playback's sample frames as the device's, and back: the conversion keeps their ratio.
    std::uint64_t toDevice(std::uint64_t frames) const;
    std::uint64_t toPlayback(std::uint64_t deviceFrames) const;
    // Runs the next cue when its sample is heard by `now`; whether it did.
    bool runHeardCue(std::unique_lock<std::mutex>& lock, Clock::time_point now);
    // When the writer must look again though nothing wakes it: the next cue's moment, or the
    // end of the sound while draining.
    std::optional<Clock::time_point> nextLook() const;

    const std::string library_;
    std::unique_ptr<const Sdl> sdl_; // null until the library is loaded
    Device state_ = Device::notOpened;
    bool audioInitialised_ = false;
    SDL_AudioDeviceID device_ = 0;
    StreamPointer stream_{nullptr, nullptr}; // the playback's conversion, from its first write
    PcmFormat streamFormat_;
    std::vector<std::int16_t> converted_;
    std::uint64_t written_ = 0; // the playback's sample frames written since begin()

    // Shared with SDL's audio thread and with those asking what was heard.
    mutable std::mutex mutex_;
    std::condition_variable played_; // the callback took a block, or cutOff() emptied the ring
    SampleRing ring_;
    std::uint64_t queued_ = 0; // the device's sample frames put in the ring since begin()
    std::uint64_t taken_ = 0;  // and taken out by the device
    std::array<HandedBlock, 2> handed_{}; // the last two blocks that took sound, the newest first
    HeardCues cues_;                      // at the playback's own sample frames
    int playbackRate_ = 0;                // the playback's sample rate, from its first write
    int deviceRate_ = 0;                  // set as the device opens
    // From the moment the device takes a block to the moment its first sample is heard.
    Clock::duration deviceDelay_{};
    bool finishing_ = false; // drain() waits: the device takes the last of the sound, however little
    bool paused_ = false;
    bool cut_ = false;
};
