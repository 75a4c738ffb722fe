// SPDX-License-Identifier: MIT
#pragma once

// A cut checked as players see it: the output decoded by libmpg123 and compared with the
// source's own sound between the frames it should hold, and the length players read.

#include "window/mpg123_reference.h"
#include "engine/position_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// The length libmpg123 gives a file in samples: from its Xing frame's count when it has one,
// otherwise from a scan of its frames.
inline std::int64_t mpg123Length(const std::string& path, bool scan)
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET, 0);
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

// The duration ffprobe reads, in seconds; nullopt when ffprobe is not installed.
inline std::optional<double> ffprobeSeconds(const std::string& path)
{
    if (!std::filesystem::exists("/usr/bin/ffprobe"))
        return std::nullopt;
    const std::string command =
        "/usr/bin/ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    double seconds = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1)
            seconds = -1;
        ::pclose(pipe);
    }
    return seconds;
}

// The output decodes to exactly frames [first, end) of the source `map` describes, and to the
// source's own sound there once the bit reservoir that lay before the cut in the source is no
// longer drawn on: from as many frames in as the player decodes unheard before a start. The
// synthesis filter may round a step differently now and then, as it turns in another phase.
// Players read the stretch's own length. `soundOf` is the file whose decoding is the source's
// sound (libmpg123 takes frames planted in junk before the audio for sound; the map does not).
inline void expectSourceFrames(const std::string& output, const std::string& soundOf, const PositionMap& map,
                               std::uint64_t first, std::uint64_t end)
{
    const ReferenceSound whole = decodeWithMpg123(soundOf);
    const ReferenceSound stretch = decodeWithMpg123(output);
    ASSERT_EQ(stretch.format, whole.format);
    const std::uint64_t frameSamples = map.firstFrame.samplesPerFrame * std::uint64_t(whole.format.channels);
    ASSERT_EQ(stretch.samples.size(), (end - first) * frameSamples);
    const std::uint64_t settling = first - map.warmUpFrameFor(first);
    ASSERT_GT(end - first, settling);
    const auto roundingStep = [](std::int16_t a, std::int16_t b) { return std::abs(a - b) <= 1; };
    EXPECT_TRUE(std::equal(stretch.samples.begin() + long(settling * frameSamples), stretch.samples.end(),
                           whole.samples.begin() + long((first + settling) * frameSamples),
                           whole.samples.begin() + long(end * frameSamples), roundingStep))
        << "the sound differs from the source's between the marks";

    const std::int64_t samples = std::int64_t(end - first) * map.firstFrame.samplesPerFrame;
    EXPECT_EQ(mpg123Length(output, false), samples) << "the length read without a scan";
    EXPECT_EQ(mpg123Length(output, true), samples);
    if (const std::optional<double> seconds = ffprobeSeconds(output)) {
        // ffprobe leaves out the encoder delay and padding that the LAME extension keeps.
        const double frameSeconds = double(map.firstFrame.samplesPerFrame) / map.firstFrame.sampleRate;
        EXPECT_NEAR(*seconds, double(samples) / map.firstFrame.sampleRate, 1.5 * frameSeconds);
    }
}
