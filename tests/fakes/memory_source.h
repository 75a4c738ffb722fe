// SPDX-License-Identifier: MIT
#pragma once

// A source file held in memory, which counts the bytes read from it.

#include "engine/file_access.h"

#include <algorithm>
#include <vector>

class MemorySource : public SourceFile {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes, std::uint64_t inode = 1)
        : bytes_(std::move(bytes)), identity_{1, inode, bytes_.size(), 0}
    {
    }

    const FileIdentity& identity() const override { return identity_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override
    {
        if (offset >= bytes_.size())
            return 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
        bytesRead += count;
        return count;
    }
    bool isSameFileAs(const std::string&) const override { return false; }

    // The file seems modified: its modification time moves on.
    void touch() { ++identity_.modifiedNanoseconds; }

    std::uint64_t bytesRead = 0;

private:
    std::vector<std::uint8_t> bytes_;
    FileIdentity identity_;
};
