// SPDX-License-Identifier: MIT
#pragma once

// File access as the player and the cut need it: reading a source at any offset, and writing
// an output all or nothing. Paths are the platform's own bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

// Tells one state of a file from another: the same file (device and inode) with the same length
// and modification time. A file rewritten in place at its old length within one tick of the
// file system's clock reads as unchanged.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t length = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A source file opened for reading only, as raw bytes. Destroying it closes the file. Used by
// one thread at a time, any thread.
class SourceFile {
public:
    virtual ~SourceFile() = default;
    // The file as it was when it was opened.
    virtual const FileIdentity& identity() const = 0;
    std::uint64_t length() const { return identity().length; }
    // Fills `into` with the bytes from `offset` on. Gives how many were read: fewer only where
    // the file ends, none at or past its end; nullopt on a read error.
    virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    // The first offset at or after `offset` from which the file may hold bytes other than zero:
    // past a hole of a sparse file, the start of its next data, or its length when none
    // follows. `offset` itself where the system cannot tell, as here.
    virtual std::uint64_t dataFrom(std::uint64_t offset) { return offset; }
    // Whether `path` names this very file: the same path, or a symbolic or hard link to it.
    virtual bool isSameFileAs(const std::string& path) const = 0;
};

// A run of bytes of a source file.
struct SourceRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// A source opened for reading, or why it could not be.
struct OpenedSource {
    std::unique_ptr<SourceFile> file; // null when it could not be opened
    std::error_code cause;            // why not
};

// The cause openSource() gives for what exists but is no regular file (a folder, a named pipe,
// a device, a socket): it is refused unread, so that nothing can hold its reader.
inline constexpr std::errc notARegularFile = std::errc::not_supported;

// replaceFile() gives its causes in this category when it was the source that failed, not the
// output: a read of the source that the system failed keeps the system's code (an EIO compares
// equal to std::errc::io_error and reads as the system's message), and sourceChanged() is a
// source that was written to, shrank or was replaced while it was copied.
const std::error_category& sourceFailureCategory();
// A read of the source failed with the system's `systemCode`.
std::error_code sourceReadFailed(int systemCode);
// The source is no longer the file it was when it was opened: another length, another
// modification time, or its path names another file (or none).
std::error_code sourceChanged();

// Causes that replaceFile() gives where the system's own code would not tell what stands in the
// way of the replacement.
enum class OutputFault {
    // The folder may not be written: the new file is made there before it takes the old one's
    // place, even where the old file itself may be written.
    folderNotWritable = 1,
    // The file to replace belongs to an owner or a group that the new file may not be given
    // (only root gives a file to another user): its owner would lose it.
    ownershipNotKept,
    // An extended attribute of the file to replace, such as its access control list, may not be
    // given to the new file.
    attributesNotKept,
};
std::error_code make_error_code(OutputFault fault);
template <> struct std::is_error_code_enum<OutputFault> : std::true_type {};

// One piece of an output file: a run of the source's bytes, copied unchanged, or bytes of its
// own.
using OutputPiece = std::variant<SourceRange, std::vector<std::uint8_t>>;

// Follows a replacement as it writes, on the thread that called replaceFile(): asked before each
// step that reads the source or touches the new file's bytes or name (each block of at most a
// few MiB read, copied or written, the flush to the disk, each link and rename), with the bytes
// of the new file written so far. Answering false stops the replacement before that step: it
// then ends as a failed one with the cause operation_canceled, having begun nothing more.
using WriteProgress = std::function<bool(std::uint64_t written)>;

// Opening sources and replacing outputs. Called on the cut's thread and on the player's
// threads (openSource only); calls share no state.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    // Opens an existing regular file for reading only, letting others read and write it
    // meanwhile, without ever waiting for a writer (a named pipe is refused, not waited on).
    // No file, and the cause, for an empty path or a missing file (no_such_file_or_directory),
    // one that may not be read (permission_denied), anything but a regular file
    // (notARegularFile()), or whatever else the system says.
    virtual OpenedSource openSource(const std::string& path) = 0;
    // Makes the file at `path` (the target, when `path` is a symbolic link) hold exactly the
    // pieces, in order, all or nothing: the bytes go to a new file in the same folder, which
    // takes the target's place only once it is complete and flushed. The source's runs are
    // copied by the system where it can and otherwise through a small buffer, so no run is
    // ever held whole in memory; `source` was opened by this file access. Only a regular file
    // is replaced: anything else at the target (a folder, a named pipe, a device, a socket) is
    // refused (notARegularFile) before anything is written. The new file keeps what the file
    // it replaces has besides its bytes: its owner and group, its permissions and its extended
    // attributes (an access control list), where the file system keeps them; only what differs
    // is changed, and permissions that the file system cannot set are left as it gives them.
    // One that may not be written is refused. Gives the cause when nothing was replaced (an
    // empty path, a missing folder, no permission, a folder that may not be written, an owner,
    // group or attribute that may not be kept (OutputFault), a full disk or a file-size
    // limit, a source range past the source's end, a cause of sourceFailureCategory() when
    // the source failed to read or changed while it was copied, `progress` answering false);
    // any earlier file is then untouched and no partial file is left behind. An empty
    // `progress` follows nothing.
    virtual std::error_code replaceFile(const std::string& path, SourceFile& source,
                                        std::span<const OutputPiece> pieces, const WriteProgress& progress) = 0;
};
