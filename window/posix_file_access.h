// SPDX-License-Identifier: MIT
#pragma once

#include "engine/file_access.h"

// File access over POSIX calls (Linux).
class PosixFileAccess : public FileAccess {
public:
    OpenedSource openSource(const std::string& path) override;
    std::error_code replaceFile(const std::string& path, SourceFile& source,
                                std::span<const OutputPiece> pieces, const WriteProgress& progress) override;
};
