// SPDX-License-Identifier: MIT
#pragma once

#include "window/posix_file_access.h"

#include <atomic>
#include <chrono>
#include <thread>

// File access on disk whose writes stall after their first block until released, as a slow
// network share's do. A stalled write keeps asking its progress whether to go on, so a
// cancelled cut still stops.
class StallingFileAccess : public FileAccess {
public:
    OpenedSource openSource(const std::string& path) override { return files.openSource(path); }
    std::error_code replaceFile(const std::string& path, SourceFile& source, std::span<const OutputPiece> pieces,
                                const WriteProgress& progress) override
    {
        const std::error_code cause = files.replaceFile(path, source, pieces, [&](std::uint64_t written) {
            stalled = written > 0;
            while (stalled && !released) {
                if (!progress(written))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return progress(written);
        });
        ++replacements;
        return cause;
    }

    PosixFileAccess files;
    std::atomic<bool> stalled = false;
    std::atomic<bool> released = false;
    std::atomic<int> replacements = 0; // ended, whichever way
};
