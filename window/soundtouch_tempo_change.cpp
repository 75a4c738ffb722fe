// SPDX-License-Identifier: MIT
#include "window/soundtouch_tempo_change.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace {

using soundtouch::SAMPLETYPE;

// SoundTouch works on floats in Debian's build (on 16-bit integers in some others); floats are
// scaled to -1..1.
constexpr float fullScale = 32768.0f;

SAMPLETYPE toLibrary(std::int16_t sample)
{
    if constexpr (std::is_floating_point_v<SAMPLETYPE>)
        return SAMPLETYPE(sample) / fullScale;
    else
        return sample;
}

std::int16_t fromLibrary(SAMPLETYPE sample)
{
    if constexpr (std::is_floating_point_v<SAMPLETYPE>)
        return std::int16_t(std::lrint(std::clamp(sample * fullScale, -fullScale, fullScale - 1)));
    else
        return sample;
}

class SoundTouchTempoChange final : public TempoChange {
public:
    void begin(PcmFormat format, double speed) override
    {
        stretch.clear();
        stretch.setChannels(unsigned(format.channels));
        stretch.setSampleRate(unsigned(format.sampleRate));
        stretch.setTempo(speed);
        channels = std::size_t(format.channels);
    }

    void put(std::span<const std::int16_t> samples, std::vector<std::int16_t>& out) override
    {
        converted.resize(samples.size());
        std::transform(samples.begin(), samples.end(), converted.begin(), toLibrary);
        stretch.putSamples(converted.data(), unsigned(samples.size() / channels));
        receiveReady(out);
    }

    // SoundTouch's flush() feeds silence until the sound put has come out, then gives out just
    // as much as the tempo makes of it; clear() then forgets the little silence left inside and
    // its count of what came out, so that every pass is counted alone.
    void flush(std::vector<std::int16_t>& out) override
    {
        stretch.flush();
        receiveReady(out);
        stretch.clear();
    }

    std::int64_t latencyFrames() const override { return stretch.getSetting(SETTING_INITIAL_LATENCY); }

private:
    void receiveReady(std::vector<std::int16_t>& out)
    {
        converted.resize(stretch.numSamples() * channels);
        const unsigned received = stretch.receiveSamples(converted.data(), stretch.numSamples());
        std::transform(converted.begin(), converted.begin() + std::ptrdiff_t(received * channels),
                       std::back_inserter(out), fromLibrary);
    }

    soundtouch::SoundTouch stretch;
    std::size_t channels = 1;
    std::vector<SAMPLETYPE> converted; // in and out, reused
};

} // namespace

std::unique_ptr<TempoChange> makeSoundTouchTempoChange()
{
    return std::make_unique<SoundTouchTempoChange>();
}
