#pragma once

#include "cutting/file_access.h"

// File access over POSIX calls (Linux).
class PosixFileAccess : public FileAccess {
public:
    std::unique_ptr<SourceFile> openSource(const std::string& path) override;
    bool replaceFile(const std::string& path, std::span<const std::byte> bytes) override;
};
