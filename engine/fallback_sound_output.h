// SPDX-License-Identifier: MIT
#pragma once

// The sound output of a player with a sound device: the device plays each playback's sound
// and, when it will not open or fails while it plays, a stand-in (the clock-paced output)
// takes over the rest of that playback, so that reports and seeking keep their pace. The next
// playback tries the device again.

#include "engine/sound_output.h"

#include <atomic>
#include <cstdint>
#include <memory>

class FallbackSoundOutput : public SoundOutput {
public:
    FallbackSoundOutput(std::unique_ptr<SoundDevice> device, std::unique_ptr<SoundOutput> standIn);

    void begin() override;
    void write(std::span<const std::int16_t> samples, PcmFormat format) override;
    void cue(HeardCue cue) override;
    void drain() override;
    void pause() override;
    void cutOff() override;
    // What the device played, then, once the stand-in took over, what the device was given
    // (what it had not yet played is never heard) and what the stand-in played.
    std::uint64_t samplesHeard() const override;
    // Whether the stand-in plays because the device would not open.
    bool deviceMissing() const override;

private:
    const std::unique_ptr<SoundDevice> device_;
    const std::unique_ptr<SoundOutput> standIn_;
    // Whether the stand-in plays the rest of the playback, and the sample frames the device
    // played before it. Set by begin() and then only by the playback's thread, which begin()
    // never overlaps; read by any thread.
    std::atomic<bool> standingIn_ = false;
    std::atomic<std::uint64_t> writtenToDevice_ = 0;
};
