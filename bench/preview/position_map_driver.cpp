// SPDX-License-Identifier: MIT
// Builds the position map of one file as a first playback does, through the program's POSIX
// file access, and prints "FRAMES MILLISECONDS": the frames of sound mapped and how long the
// build took on the calling thread. With --open-only it opens the file and builds nothing,
// so that the peak memory of the two runs differs by what building the map costs. Used by
// bench/preview/position_map.sh.
//   position_map_driver [--open-only] FILE

#include "window/posix_file_access.h"
#include "engine/position_map.h"

#include <chrono>
#include <iostream>
#include <string_view>

namespace {

int buildAndReport(SourceFile& file)
{
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<const PositionMap> map = buildPositionMap(file);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!map || !map->holdsAudio) {
        std::cerr << "no MPEG audio mapped\n";
        return 1;
    }
    std::cout << map->frameCount() << " " << took.count() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool openOnly = argc == 3 && std::string_view(argv[1]) == "--open-only";
    if (argc != 2 && !openOnly) {
        std::cerr << "usage: position_map_driver [--open-only] FILE\n";
        return 2;
    }
    PosixFileAccess files;
    const OpenedSource opened = files.openSource(argv[argc - 1]);
    if (!opened.file) {
        std::cerr << argv[argc - 1] << ": " << opened.cause.message() << "\n";
        return 1;
    }
    return openOnly ? 0 : buildAndReport(*opened.file);
}
