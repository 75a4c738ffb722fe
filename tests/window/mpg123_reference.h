// SPDX-License-Identifier: MIT
#pragma once

// The reference sound of a file: libmpg123 opening and decoding the whole file by itself,
// with the output settings of our decoder (signed 16-bit at the stream's own rate and
// channels), untrimmed as our decoder gives it, or gapless as a player gives it: the encoder
// delay and padding of a LAME extension left out.

#include "engine/audio_decoder.h"
#include "engine/player_test_support.h"
#include "engine/position_map.h"

#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

struct ReferenceSound {
    std::vector<std::int16_t> samples;
    PcmFormat format;
};

enum class Trimming { none, gapless };

inline ReferenceSound decodeWithMpg123(const std::string& path, Trimming trimming = Trimming::none)
{
    ReferenceSound sound;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | (trimming == Trimming::gapless ? MPG123_GAPLESS : 0), 0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
        std::vector<std::int16_t> block(8192);
        for (;;) {
            std::size_t bytes = 0;
            const int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(block.data()),
                                           block.size() * sizeof(std::int16_t), &bytes);
            sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + long(bytes / 2));
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(handle, &rate, &channels, &encoding);
        sound.format = {int(rate), channels};
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return sound;
}

// A fixture's song as libmpg123 decodes the whole file gaplessly, with its map.
struct GaplessSong {
    explicit GaplessSong(const std::string& file)
        : sound(decodeWithMpg123(fixturePath(file), Trimming::gapless)), map(mapOfFixture(file))
    {
    }

    // The samples of frames [first, end) that a gapless decoding keeps: the whole decoding's
    // samples from first * samples per frame on, counted after the delay it leaves out.
    std::vector<std::int16_t> frames(std::uint64_t first, std::uint64_t end) const
    {
        const auto channels = std::uint64_t(sound.format.channels);
        const std::uint64_t delay = map->gaplessSamples().begin;
        const auto at = [&](std::uint64_t frame) {
            const std::uint64_t sample = std::max(frame * map->firstFrame.samplesPerFrame, delay) - delay;
            return sound.samples.begin() + long(std::min(sample * channels, std::uint64_t(sound.samples.size())));
        };
        return {at(first), at(end)};
    }

    ReferenceSound sound;
    std::shared_ptr<const PositionMap> map;
};
