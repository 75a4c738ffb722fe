// SPDX-License-Identifier: MIT
#include "window/posix_file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The visitor of a variant, one lambda per alternative.
template <typename... Lambdas>
struct Overloaded : Lambdas... {
    using Lambdas::operator()...;
};

// Linux moves at most this many bytes in one read, write or copy call.
constexpr std::size_t largestTransfer = 0x7ffff000;
// The buffer of a copy the kernel cannot make itself.
constexpr std::size_t copyBufferBytes = 1 << 20;
// The most the kernel copies between two reports of progress, so that a stop is heard within a
// few milliseconds on a local disk.
constexpr std::size_t kernelCopyBlockBytes = 8 << 20;
// A longer chain of symbolic links is taken for a loop, as the kernel does.
constexpr int symlinkHopLimit = 40;
// Names tried for a new file before giving up on a folder full of leftovers.
constexpr int pendingNameAttempts = 100;

// Owns an open file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd, other.fd); // the old descriptor is closed with `other`
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }

private:
    int fd;
};

// Fills `into` from `offset` on, stopping early only at the end of the file. Gives the number
// of bytes read, or nullopt on a read error.
std::optional<std::size_t> readFully(int fd, std::uint64_t offset, std::span<std::uint8_t> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        const std::size_t wanted = std::min(into.size() - done, largestTransfer);
        const ssize_t got = ::pread(fd, into.data() + done, wanted, static_cast<off_t>(offset + done));
        if (got == 0)
            break; // end of file
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        done += static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    }
    return done;
}

FileIdentity identityOf(const struct stat& status)
{
    constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            std::int64_t{status.st_mtim.tv_sec} * nanosecondsPerSecond + status.st_mtim.tv_nsec};
}

class PosixSourceFile : public SourceFile {
public:
    PosixSourceFile(Descriptor file, const struct stat& status, std::string path)
        : file(std::move(file)), id(identityOf(status)), path(std::move(path))
    {
    }

    const FileIdentity& identity() const override { return id; }

    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override
    {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - into.size())
            return 0; // beyond any file's end
        return readFully(file.get(), offset, into);
    }

    std::uint64_t dataFrom(std::uint64_t offset) override
    {
        if (offset >= id.length)
            return offset;
        const off_t data = ::lseek(file.get(), static_cast<off_t>(offset), SEEK_DATA);
        if (data >= 0)
            return static_cast<std::uint64_t>(data);
        // ENXIO: nothing but a hole from here to the end; any other error tells nothing.
        return errno == ENXIO ? id.length : offset;
    }

    bool isSameFileAs(const std::string& other) const override
    {
        struct stat status {};
        return ::stat(other.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_dev) == id.device &&
               static_cast<std::uint64_t>(status.st_ino) == id.inode;
    }

    // Whether the file is no longer what it was when it was opened: written to since (its
    // length or modification time moved on), or its path names another file now, or none.
    bool hasChanged() const
    {
        struct stat now {};
        return ::fstat(file.get(), &now) != 0 || identityOf(now) != id || !isSameFileAs(path);
    }

    int descriptor() const { return file.get(); }

private:
    Descriptor file;
    FileIdentity id;
    std::string path; // as it was opened
};

// The source as this file access opened it, or null for any other.
const PosixSourceFile* asPosixSource(const SourceFile& source)
{
    return dynamic_cast<const PosixSourceFile*>(&source);
}

// The file a write to `path` lands in: the end of its chain of symbolic links, which need
// not exist yet (a dangling link). Nullopt for a chain that does not end.
std::optional<fs::path> finalTarget(fs::path path)
{
    std::error_code error;
    for (int hop = 0; hop < symlinkHopLimit; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            return std::nullopt;
        path = path.parent_path() / target; // an absolute target replaces the folder
    }
    return std::nullopt;
}

std::error_code lastError()
{
    return {errno, std::system_category()};
}

std::error_code writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), largestTransfer));
        if (written < 0 && errno != EINTR)
            return lastError();
        bytes = bytes.subspan(static_cast<std::size_t>(std::max<ssize_t>(written, 0)));
    }
    return {};
}

// Counts the bytes a replacement has written and reports them after each block.
class WrittenBytes {
public:
    explicit WrittenBytes(const WriteProgress& progress) : progress(progress) {}
    // Counts `bytes` more; operation_canceled once the caller wants the replacement stopped.
    std::error_code add(std::uint64_t bytes)
    {
        written += bytes;
        if (progress && !progress(written))
            return std::make_error_code(std::errc::operation_canceled);
        return {};
    }

private:
    const WriteProgress& progress;
    std::uint64_t written = 0;
};

// Appends `length` bytes of `from` from `offset` on to `to` through a buffer of bounded size.
// Each failure lies with the file that failed: a read of the source that fails, or a source
// that ends early, gives a cause of sourceFailureCategory().
std::error_code appendThroughBuffer(SourceFile& from, std::uint64_t offset, std::uint64_t length, int to,
                                    WrittenBytes& written)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, copyBufferBytes)));
    while (length > 0) {
        const auto chunk = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size())));
        errno = 0;
        const std::optional<std::size_t> got = from.readAt(offset, chunk);
        if (!got)
            return sourceReadFailed(errno != 0 ? errno : EIO);
        if (*got != chunk.size()) // the source shrank since it was opened
            return sourceChanged();
        if (const std::error_code error = writeAll(to, chunk))
            return error;
        if (const std::error_code stop = written.add(chunk.size()))
            return stop;
        offset += chunk.size();
        length -= chunk.size();
    }
    return {};
}

// Appends a run of the source to `to`: copied by the kernel where it can, so the bytes never
// pass through this process. Whatever the kernel does not copy (it cannot copy between these
// files, either file failed, the source ended early) goes through a small buffer, which tells
// a failing source from a failing output.
std::error_code appendRange(SourceFile& source, SourceRange range, int to, WrittenBytes& written)
{
    if (range.length > source.length() || range.offset > source.length() - range.length)
        return std::make_error_code(std::errc::invalid_argument);
    if (const PosixSourceFile* posixSource = asPosixSource(source)) {
        auto from = static_cast<loff_t>(range.offset);
        while (range.length > 0) {
            const ssize_t copied = ::copy_file_range(posixSource->descriptor(), &from, to, nullptr,
                                                     std::min<std::uint64_t>(range.length, kernelCopyBlockBytes), 0);
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied <= 0)
                break;
            range.offset += static_cast<std::uint64_t>(copied);
            range.length -= static_cast<std::uint64_t>(copied);
            if (const std::error_code stop = written.add(static_cast<std::uint64_t>(copied)))
                return stop;
        }
    }
    return appendThroughBuffer(source, range.offset, range.length, to, written);
}

// A file being written has a name only where the file system cannot make a nameless one, or
// for the moment between linking it into the folder and renaming it over its target:
// .quorvel-<pid>-<n>.part. The process id only keeps the names of writers apart; whether a
// writer still runs is told by its lock (flock), which means the same in every PID namespace
// and, on a network file system, on every host.
constexpr std::string_view pendingPrefix = ".quorvel-";
constexpr std::string_view pendingSuffix = ".part";

// A whole number written out in `text` and nothing else.
bool isWholeNumber(std::string_view text)
{
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() && text.front() != '-';
}

// Whether `name` is one that pending files get.
bool isPendingName(std::string_view name)
{
    if (!name.starts_with(pendingPrefix) || !name.ends_with(pendingSuffix))
        return false;
    name.remove_prefix(pendingPrefix.size());
    name.remove_suffix(pendingSuffix.size());
    const std::size_t dash = name.find('-');
    return dash != std::string_view::npos && isWholeNumber(name.substr(0, dash)) && isWholeNumber(name.substr(dash + 1));
}

// Whether `path` names the very file open as `fd`: a clean-up may have removed it meanwhile.
bool namesFile(const std::string& path, int fd)
{
    struct stat named {}, open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// Takes the lock that tells every clean-up that the file is being written. False only when a
// clean-up holds it, about to remove the file; where the file system has no locks, no
// clean-up can take one either, so none removes the file.
bool lockForWriting(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// Removes the pending files that writes into `folder` left behind when they ended before their
// file was in place (a crash, a power cut): only files of our names, and only those no writer
// holds locked.
void removeLeftovers(const fs::path& folder)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (!isPendingName(entry.path().filename().native()) || !fs::is_regular_file(entry.symlink_status(error)))
            continue;
        // Opened for writing, as a network file system's lock needs, and never held up.
        const std::string path = entry.path().string();
        const Descriptor leftover(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (leftover.isOpen() && ::flock(leftover.get(), LOCK_EX | LOCK_NB) == 0 && namesFile(path, leftover.get()))
            ::unlink(path.c_str());
    }
}

// Gives the first free pending name in `folder` to `claim`, which makes a file of that name
// and gives its cause when it cannot; a name that is taken (file_exists) passes to the next.
// Sets `claimed` to the name that `claim` made.
std::error_code claimPendingName(const fs::path& folder, std::string& claimed,
                                 const std::function<std::error_code(const std::string&)>& claim)
{
    const std::string prefix = (folder / (std::string(pendingPrefix) + std::to_string(::getpid()) + "-")).string();
    for (int attempt = 0; attempt < pendingNameAttempts; ++attempt) {
        std::string name = prefix + std::to_string(attempt) + std::string(pendingSuffix);
        const std::error_code error = claim(name);
        if (!error) {
            claimed = std::move(name);
            return {};
        }
        if (error != std::errc::file_exists)
            return error;
    }
    return std::make_error_code(std::errc::file_exists);
}

// Whether the file system of a folder makes no nameless files (O_TMPFILE), as against one that
// refuses to make any file there.
bool namelessFilesUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Flushes a folder's entries to the disk, so that a rename in it outlasts a power cut. Only a
// safeguard: the file itself is already complete and in place.
void flushFolder(const fs::path& folder)
{
    const Descriptor entries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.isOpen())
        ::fsync(entries.get());
}

// A new file in a folder, which either takes its target's place complete or leaves nothing
// behind. Nameless (O_TMPFILE) where the file system makes such files, so that not even a
// crash leaves anything; otherwise a pending file, locked while it is written, which this
// object removes when it goes out of scope and a later write's clean-up removes after a crash.
class PendingFile {
public:
    explicit PendingFile(fs::path folder) : folder(std::move(folder))
    {
        file = Descriptor(::open(this->folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (file.isOpen() && ::access(descriptorPath().c_str(), F_OK) == 0) {
            // No other process can reach a nameless file; the lock covers the pending name
            // it may take for a moment before its rename.
            lockForWriting(file.get());
            return;
        }
        if (!file.isOpen() && !namelessFilesUnsupported(errno)) {
            creationError = lastError();
            return;
        }
        creationError = claimPendingName(this->folder, path, [this](const std::string& name) {
            // 0666 less the umask, as any newly created file gets.
            file = Descriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!file.isOpen())
                return lastError();
            if (lockForWriting(file.get()) && namesFile(name, file.get()))
                return std::error_code();
            file = Descriptor(); // a clean-up holds it or has removed it: try another name
            return std::make_error_code(std::errc::file_exists);
        });
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }

    // Why no file could be made; empty once it exists.
    std::error_code created() const { return creationError; }
    std::error_code takePermissionsOf(const struct stat& existing)
    {
        return ::fchmod(file.get(), existing.st_mode & 07777) == 0 ? std::error_code() : lastError();
    }
    // Writes the pieces one after the other, reporting progress, and flushes them to the disk,
    // which reports any write that failed late. A source that changed while it was copied gives
    // sourceChanged(): the bytes may then belong to neither its old nor its new contents.
    std::error_code fill(SourceFile& source, std::span<const OutputPiece> pieces, const WriteProgress& progress)
    {
        WrittenBytes written(progress);
        const auto appendBytes = [&](const std::vector<std::uint8_t>& bytes) {
            const std::error_code error = writeAll(file.get(), bytes);
            return error ? error : written.add(bytes.size());
        };
        for (const OutputPiece& piece : pieces) {
            const std::error_code error = std::visit(
                Overloaded{[&](const SourceRange& range) { return appendRange(source, range, file.get(), written); },
                           appendBytes},
                piece);
            if (error)
                return error;
        }
        if (const PosixSourceFile* posixSource = asPosixSource(source); posixSource && posixSource->hasChanged())
            return sourceChanged();
        return ::fsync(file.get()) == 0 ? std::error_code() : lastError();
    }
    // Puts the file in the place of `target`; it is no longer removed then. A nameless file
    // is linked there at once where there is no target, and otherwise linked under a pending
    // name and renamed over it. The lock is held until the file is in place.
    std::error_code replace(const fs::path& target)
    {
        if (path.empty()) {
            if (linkAs(target.string()) == 0)
                return {};
            if (errno != EEXIST)
                return lastError();
            if (const std::error_code error = claimPendingName(folder, path, [this](const std::string& name) {
                    return linkAs(name) == 0 ? std::error_code() : lastError();
                }))
                return error;
        }
        if (::rename(path.c_str(), target.c_str()) != 0)
            return lastError();
        path.clear();
        return {};
    }

private:
    // The nameless file's path through /proc, which linkat() follows to the file itself.
    std::string descriptorPath() const { return "/proc/self/fd/" + std::to_string(file.get()); }
    int linkAs(const std::string& name) const
    {
        return ::linkat(AT_FDCWD, descriptorPath().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    }

    fs::path folder;
    Descriptor file;
    std::string path; // the file's name while it has one and is not in place; empty otherwise
    std::error_code creationError;
};

} // namespace

OpenedSource PosixFileAccess::openSource(const std::string& path)
{
    if (path.empty())
        return {nullptr, std::make_error_code(std::errc::no_such_file_or_directory)};
    // Non-blocking so that a named pipe cannot hold the open; it is refused below anyway.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0)
        return {nullptr, lastError()};
    if (!S_ISREG(status.st_mode))
        return {nullptr, std::make_error_code(notARegularFile)};
    return {std::make_unique<PosixSourceFile>(std::move(file), status, path), {}};
}

std::error_code PosixFileAccess::replaceFile(const std::string& path, SourceFile& source,
                                             std::span<const OutputPiece> pieces, const WriteProgress& progress)
{
    if (path.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const std::optional<fs::path> target = finalTarget(path);
    if (!target)
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    struct stat existing {};
    const bool exists = ::stat(target->c_str(), &existing) == 0;
    // A folder, a named pipe, a device or a socket is no output: replacing it would destroy
    // what it stands for.
    if (exists && !S_ISREG(existing.st_mode))
        return std::make_error_code(notARegularFile);
    // Renaming would get past a file's own write protection; keep it in force.
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        return lastError();
    const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
    removeLeftovers(folder);
    PendingFile pending(folder);
    if (const std::error_code error = pending.created())
        return error;
    if (exists)
        if (const std::error_code error = pending.takePermissionsOf(existing))
            return error;
    if (const std::error_code error = pending.fill(source, pieces, progress))
        return error;
    if (const std::error_code error = pending.replace(*target))
        return error;
    flushFolder(folder);
    return {};
}
