#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Bytes read from a file, held once, in one piece of memory that lives as long as this.
class ByteBlock {
public:
    virtual ~ByteBlock() = default;
    virtual std::span<const std::byte> bytes() const = 0;
};

// A source file opened for reading only, as raw bytes. Destroying it closes the file.
class SourceFile {
public:
    virtual ~SourceFile() = default;
    // The length in bytes when the file was opened.
    virtual std::int64_t length() const = 0;
    // Reads `count` bytes from `offset` on into new memory, fewer only where the file ends.
    // Null when that is no byte at all (an offset at or past the end, or negative; a count of
    // 0 or less) or the bytes cannot be had (out of memory, a read error).
    virtual std::unique_ptr<ByteBlock> read(std::int64_t offset, std::int64_t count) = 0;
    // Whether `path` names this very file: the same path, or a symbolic or hard link to it.
    virtual bool isSameFileAs(const std::string& path) const = 0;
};

// File access as the cut needs it. Paths are the platform's own text (UTF-8).
class FileAccess {
public:
    virtual ~FileAccess() = default;
    // Opens an existing regular file for reading only, letting others read and write it
    // meanwhile. Null for an empty path, a missing file, anything but a regular file, or a
    // file that cannot be read.
    virtual std::unique_ptr<SourceFile> openSource(const std::string& path) = 0;
    // Makes the file at `path` (the target, when `path` is a symbolic link) hold exactly
    // `bytes`, all or nothing: the bytes go to a new file in the same folder, which replaces
    // the old one only once it is complete and flushed. An existing file keeps its
    // permissions; one that may not be written is refused. False when nothing was replaced
    // (an empty path, a missing folder, no permission, a full disk); any earlier file is then
    // untouched and no partial file is left behind.
    virtual bool replaceFile(const std::string& path, std::span<const std::byte> bytes) = 0;
};
