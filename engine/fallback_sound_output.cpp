// SPDX-License-Identifier: MIT
#include "engine/fallback_sound_output.h"

#include <cstddef>

// The device and the stand-in both follow the playback's begin, pause and cut-off, so that
// the stand-in takes over in whatever state the playback is; only the sound goes to one of
// them.

FallbackSoundOutput::FallbackSoundOutput(std::unique_ptr<SoundDevice> device, std::unique_ptr<SoundOutput> standIn)
    : device_(std::move(device)), standIn_(std::move(standIn))
{
}

void FallbackSoundOutput::begin()
{
    device_->begin();
    standIn_->begin();
    standingIn_ = false;
    writtenToDevice_ = 0;
}

void FallbackSoundOutput::write(std::span<const std::int16_t> samples, PcmFormat format)
{
    if (!standingIn_ && device_->write(samples, format)) {
        writtenToDevice_ += samples.size() / std::size_t(format.channels);
        return;
    }
    standingIn_ = true;
    standIn_->write(samples, format);
}

// The cues go where the sound goes; the device's own run when it fails.
void FallbackSoundOutput::cue(HeardCue cue)
{
    if (standingIn_)
        standIn_->cue(std::move(cue));
    else
        device_->cue(std::move(cue));
}

void FallbackSoundOutput::drain()
{
    if (standingIn_ || !device_->drain()) {
        standingIn_ = true;
        standIn_->drain();
    }
}

void FallbackSoundOutput::pause()
{
    device_->pause();
    standIn_->pause();
}

void FallbackSoundOutput::cutOff()
{
    device_->cutOff();
    standIn_->cutOff();
}

std::uint64_t FallbackSoundOutput::samplesHeard() const
{
    if (standingIn_)
        return writtenToDevice_ + standIn_->samplesHeard();
    return device_->samplesHeard();
}

bool FallbackSoundOutput::deviceMissing() const
{
    return standingIn_ && device_->unavailable();
}
