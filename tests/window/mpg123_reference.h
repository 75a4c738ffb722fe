// SPDX-License-Identifier: MIT
#pragma once

// The reference sound of a file: libmpg123 opening and decoding the whole file by itself,
// with the output settings of our decoder (signed 16-bit at the stream's own rate and
// channels, no gapless trimming), or, when `gapless`, as gapless players decode it: the
// encoder delay and padding of a LAME extension dropped, with libmpg123's other defaults.

#include "engine/audio_decoder.h"

#include <mpg123.h>

#include <string>
#include <vector>

struct ReferenceSound {
    std::vector<std::int16_t> samples;
    PcmFormat format;
};

inline ReferenceSound decodeWithMpg123(const std::string& path, bool gapless = false)
{
    ReferenceSound sound;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | (gapless ? MPG123_GAPLESS : 0), 0);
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
