// SPDX-License-Identifier: MIT
// Measures the loudness of one file as the program does once its map is kept, through the
// program's POSIX file access and libmpg123, on the calling thread, and prints
// "FRAMES SECONDS MAP_MS FIRST_PART_MS MEASURE_MS MEASURE_CPU_MS": the frames of sound and the
// song's length, how long the map took to build, when the first part of the loudness was ready
// (what the window first draws of a long file), how long the whole measure took, and the
// processor time it took, which a busy machine does not stretch. Used by
// bench/loudness/loudness.sh.
//   loudness_driver FILE

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "engine/position_map.h"
#include "engine/song_loudness.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processorMillisecondsSince(std::clock_t start)
{
    return double(std::clock() - start) * 1000 / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: loudness_driver FILE\n";
        return 2;
    }
    PosixFileAccess files;
    const OpenedSource opened = files.openSource(argv[1]);
    if (!opened.file) {
        std::cerr << argv[1] << ": " << opened.cause.message() << "\n";
        return 1;
    }
    const Clock::time_point start = Clock::now();
    const std::shared_ptr<const PositionMap> map = buildPositionMap(*opened.file);
    const double mapped = millisecondsSince(start);
    const std::unique_ptr<FrameDecoder> decoder = makeMpg123Decoder();
    if (!map || !map->holdsAudio || !decoder) {
        std::cerr << "no MPEG audio measured\n";
        return 1;
    }
    const Clock::time_point measuring = Clock::now();
    const std::clock_t processorAtStart = std::clock();
    std::optional<double> firstPart;
    std::uint64_t frames = 0;
    const std::atomic<bool> cancelled{false};
    const auto count = [&](LoudnessPart part) {
        if (!firstPart)
            firstPart = millisecondsSince(measuring);
        frames += part.levels.size();
    };
    measureLoudness(*opened.file, *map, *decoder, {count, cancelled});
    const double measured = millisecondsSince(measuring);
    const double processor = processorMillisecondsSince(processorAtStart);
    if (frames != map->frameCount()) {
        std::cerr << "measured " << frames << " of " << map->frameCount() << " frames\n";
        return 1;
    }
    std::cout << frames << " " << map->lengthSeconds() << " " << mapped << " " << *firstPart << " " << measured << " "
              << processor << "\n";
    return 0;
}
