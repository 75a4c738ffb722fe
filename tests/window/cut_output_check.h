// SPDX-License-Identifier: MIT
#pragma once

// A cut checked as players see it: the output decoded by gapless decoders (libmpg123, and
// ffmpeg where it is installed) and compared sample for sample with the source's own samples
// of the frames it should hold, and the length players read.

#include "window/mpg123_reference.h"
#include "engine/position_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>

// The length libmpg123 gives a file in samples, gapless: from its Xing frame's count when it
// has one, otherwise from a scan of its frames, less the encoder delay and padding.
inline std::int64_t mpg123Length(const std::string& path, bool scan)
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    std::int64_t length = -1;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
        if (scan)
            mpg123_scan(handle);
        length = mpg123_length(handle);
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return length;
}

// The output of a command, read whole; nullopt when it cannot be run.
inline std::optional<std::string> commandOutput(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        output.append(block, got);
    ::pclose(pipe);
    return output;
}

// The seconds of sound ffprobe reads: the duration less the start time, which stands for the
// samples that gapless decoders drop at the start; nullopt when ffprobe is not installed.
inline std::optional<double> ffprobeSeconds(const std::string& path)
{
    if (!std::filesystem::exists("/usr/bin/ffprobe"))
        return std::nullopt;
    const std::optional<std::string> printed = commandOutput(
        "/usr/bin/ffprobe -v error -select_streams a:0 -show_entries stream=start_time:format=duration -of "
        "default=nw=1:nk=1 '" + path + "'");
    double start = -1;
    double duration = -1;
    if (!printed || std::sscanf(printed->c_str(), "%lf %lf", &start, &duration) != 2)
        return -1.0;
    return duration - start;
}

// ffmpeg's decoding of a file, gapless as ffmpeg decodes by default, as 16-bit samples;
// nullopt when ffmpeg is not installed.
inline std::optional<std::vector<std::int16_t>> decodeWithFfmpeg(const std::string& path)
{
    if (!std::filesystem::exists("/usr/bin/ffmpeg"))
        return std::nullopt;
    const std::optional<std::string> bytes =
        commandOutput("/usr/bin/ffmpeg -v error -i '" + path + "' -f s16le -");
    std::vector<std::int16_t> samples(bytes ? bytes->size() / 2 : 0);
    if (bytes)
        std::memcpy(samples.data(), bytes->data(), samples.size() * 2);
    return samples;
}

// The source's own samples of frames [first, end), from a gapless decoding of the whole
// source: samples [first * spf - lead, end * spf - lead) of it, clamped to it, where lead is
// the encoder delay of the source's LAME extension and the decoder's 529, or 0 without one
// (decoders then drop nothing).
inline std::vector<std::int16_t> stretchOf(const std::vector<std::int16_t>& whole, int channels, const PositionMap& map,
                                           std::uint64_t first, std::uint64_t end)
{
    const bool lame = map.xing && map.xing->lameExtension;
    const std::int64_t lead = lame ? mp3::encoderGaps(*map.xing->lameExtension).delay + 529 : 0;
    const std::int64_t spf = map.firstFrame.samplesPerFrame;
    const auto at = [&](std::uint64_t frame) {
        return std::clamp<std::int64_t>((std::int64_t(frame) * spf - lead) * channels, 0, std::int64_t(whole.size()));
    };
    return {whole.begin() + at(first), whole.begin() + at(end)};
}

// The samples a decoder gave for the cut are exactly the stretch's: as many, and each equal.
inline void expectSameSamples(const std::vector<std::int16_t>& cut, const std::vector<std::int16_t>& stretch,
                              const char* decoder)
{
    EXPECT_EQ(cut.size(), stretch.size()) << decoder << " decodes the cut to another count of samples";
    const std::size_t common = std::min(cut.size(), stretch.size());
    const auto differ = std::mismatch(cut.begin(), cut.begin() + long(common), stretch.begin());
    const long differing = std::inner_product(cut.begin(), cut.begin() + long(common), stretch.begin(), 0L,
                                              std::plus<>(), std::not_equal_to<>());
    EXPECT_EQ(differing, 0) << decoder << ": the first differing sample is sample " << differ.first - cut.begin()
                            << " of " << common;
}

// The output decodes, in libmpg123 and in ffmpeg, to exactly the source's own samples of
// frames [first, end) of the source `map` describes, and players read that length. `soundOf`
// is the file whose decoding is the source's sound (libmpg123 takes frames planted in junk
// before the audio for sound; the map does not).
inline void expectSourceFrames(const std::string& output, const std::string& soundOf, const PositionMap& map,
                               std::uint64_t first, std::uint64_t end)
{
    const ReferenceSound whole = decodeWithMpg123(soundOf, Trimming::gapless);
    const ReferenceSound cut = decodeWithMpg123(output, Trimming::gapless);
    ASSERT_EQ(cut.format, whole.format);
    const int channels = whole.format.channels;
    const std::vector<std::int16_t> stretch = stretchOf(whole.samples, channels, map, first, end);
    ASSERT_FALSE(stretch.empty());
    expectSameSamples(cut.samples, stretch, "libmpg123");
    if (const auto wholeByFfmpeg = decodeWithFfmpeg(soundOf))
        expectSameSamples(*decodeWithFfmpeg(output), stretchOf(*wholeByFfmpeg, channels, map, first, end), "ffmpeg");

    const auto samples = std::int64_t(stretch.size()) / channels;
    EXPECT_EQ(mpg123Length(output, false), samples) << "the length read without a scan";
    EXPECT_EQ(mpg123Length(output, true), samples);
    if (const std::optional<double> seconds = ffprobeSeconds(output)) {
        // ffprobe's duration leaves out the padding that the LAME extension keeps.
        const double frameSeconds = double(map.firstFrame.samplesPerFrame) / map.firstFrame.sampleRate;
        EXPECT_NEAR(*seconds, double(samples) / map.firstFrame.sampleRate, 1.5 * frameSeconds);
    }
}
