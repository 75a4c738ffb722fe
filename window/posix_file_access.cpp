// SPDX-License-Identifier: MIT
#include "window/posix_file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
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

// The steps of a replacement: counts the bytes it has written, and asks its progress before
// each step whether it may begin.
class WriteSteps {
public:
    explicit WriteSteps(const WriteProgress& progress) : progress(progress) {}
    // Before a step: operation_canceled once the caller wants the replacement stopped, and then
    // the step must not begin.
    std::error_code mayBegin() const
    {
        if (progress && !progress(written))
            return std::make_error_code(std::errc::operation_canceled);
        return {};
    }
    void count(std::uint64_t bytes) { written += bytes; }

private:
    const WriteProgress& progress;
    std::uint64_t written = 0;
};

// Appends `length` bytes of `from` from `offset` on to `to` through a buffer of bounded size.
// Each failure lies with the file that failed: a read of the source that fails, or a source
// that ends early, gives a cause of sourceFailureCategory().
std::error_code appendThroughBuffer(SourceFile& from, std::uint64_t offset, std::uint64_t length, int to,
                                    WriteSteps& steps)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, copyBufferBytes)));
    while (length > 0) {
        const auto chunk = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size())));
        if (const std::error_code stop = steps.mayBegin())
            return stop;
        errno = 0;
        const std::optional<std::size_t> got = from.readAt(offset, chunk);
        if (!got)
            return sourceReadFailed(errno != 0 ? errno : EIO);
        if (*got != chunk.size()) // the source shrank since it was opened
            return sourceChanged();
        // The read may have been held up long enough for a stop to come meanwhile.
        if (const std::error_code stop = steps.mayBegin())
            return stop;
        if (const std::error_code error = writeAll(to, chunk))
            return error;
        steps.count(chunk.size());
        offset += chunk.size();
        length -= chunk.size();
    }
    return {};
}

// Appends a run of the source to `to`: copied by the kernel where it can, so the bytes never
// pass through this process. Whatever the kernel does not copy (it cannot copy between these
// files, either file failed, the source ended early) goes through a small buffer, which tells
// a failing source from a failing output.
std::error_code appendRange(SourceFile& source, SourceRange range, int to, WriteSteps& steps)
{
    if (range.length > source.length() || range.offset > source.length() - range.length)
        return std::make_error_code(std::errc::invalid_argument);
    if (const PosixSourceFile* posixSource = asPosixSource(source)) {
        auto from = static_cast<loff_t>(range.offset);
        while (range.length > 0) {
            if (const std::error_code stop = steps.mayBegin())
                return stop;
            const ssize_t copied = ::copy_file_range(posixSource->descriptor(), &from, to, nullptr,
                                                     std::min<std::uint64_t>(range.length, kernelCopyBlockBytes), 0);
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied <= 0)
                break;
            range.offset += static_cast<std::uint64_t>(copied);
            range.length -= static_cast<std::uint64_t>(copied);
            steps.count(static_cast<std::uint64_t>(copied));
        }
    }
    return appendThroughBuffer(source, range.offset, range.length, to, steps);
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

// Whether an error says that the file system does not do what was asked at all (it keeps no
// permissions, or no such attribute), rather than that this caller may not.
bool unsupportedByFileSystem(int error)
{
    return error == ENOSYS || error == EOPNOTSUPP;
}

// A list of attribute names or an attribute's value, read through `get`, which fills a buffer
// of the size it is given, or tells the size it needs when given none, as the *xattr calls do.
// Nullopt on an error, which errno tells.
std::optional<std::string> readSized(const std::function<ssize_t(char*, std::size_t)>& get)
{
    for (;;) {
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(needed), '\0');
        const ssize_t got = get(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) // else it grew meanwhile: ask again
            return std::nullopt;
    }
}

// The names in a list that listxattr() gives, each ended by a zero byte.
std::vector<std::string> attributeNamesIn(std::string_view list)
{
    std::vector<std::string> names;
    for (std::size_t end = list.find('\0'); end != std::string_view::npos; end = list.find('\0')) {
        names.emplace_back(list.substr(0, end));
        list.remove_prefix(end + 1);
    }
    return names;
}

// Gives the file open as `to` every extended attribute of the file at `from` that it does not
// already hold as it is: user attributes, an access control list, a security label. None where
// the file system keeps none. Fails with attributesNotKept where one may not be read or given.
std::error_code copyExtendedAttributes(const std::string& from, int to)
{
    const std::optional<std::string> list =
        readSized([&](char* names, std::size_t size) { return ::listxattr(from.c_str(), names, size); });
    if (!list)
        return {};
    for (const std::string& name : attributeNamesIn(*list)) {
        const std::optional<std::string> value = readSized(
            [&](char* bytes, std::size_t size) { return ::getxattr(from.c_str(), name.c_str(), bytes, size); });
        if (!value && errno == ENODATA)
            continue; // removed since it was listed
        if (!value)
            return make_error_code(OutputFault::attributesNotKept);
        const std::optional<std::string> held =
            readSized([&](char* bytes, std::size_t size) { return ::fgetxattr(to, name.c_str(), bytes, size); });
        if (held == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0 && !unsupportedByFileSystem(errno))
            return make_error_code(OutputFault::attributesNotKept);
    }
    return {};
}

// A new file in a folder, which either takes its target's place complete or leaves nothing
// behind. Nameless (O_TMPFILE) where the file system makes such files, so that not even a
// crash leaves anything; otherwise a pending file, locked while it is written, which this
// object removes when it goes out of scope and a later write's clean-up removes after a crash.
class PendingFile {
public:
    // Made with `permissions` less the umask, as any new file is.
    PendingFile(fs::path folder, mode_t permissions) : folder(std::move(folder))
    {
        file = Descriptor(::open(this->folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions));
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
        creationError = claimPendingName(this->folder, path, [this, permissions](const std::string& name) {
            file = Descriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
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
    // Gives the file the owner and group of `existing`, where they differ; ownershipNotKept,
    // whatever the system says, where it may not: the file would be taken from its owner. Done
    // before the file is written, so that such a write fails before it begins.
    std::error_code keepOwnerOf(const struct stat& existing)
    {
        struct stat made {};
        if (::fstat(file.get(), &made) != 0)
            return lastError();
        if (made.st_uid == existing.st_uid && made.st_gid == existing.st_gid)
            return {};
        const uid_t owner = made.st_uid != existing.st_uid ? existing.st_uid : static_cast<uid_t>(-1);
        const gid_t group = made.st_gid != existing.st_gid ? existing.st_gid : static_cast<gid_t>(-1);
        return ::fchown(file.get(), owner, group) == 0 ? std::error_code()
                                                        : make_error_code(OutputFault::ownershipNotKept);
    }
    // Gives the file the permissions of `existing`, the file at `target`, set-user-ID and
    // set-group-ID bits included (its owner is the same), then its extended attributes (an
    // access control list goes with the permissions it names), each where it differs. Done once
    // the file is written, since a write clears those bits and file capabilities. Permissions
    // that the file system cannot set at all (FAT through FUSE) are left as it gives them.
    std::error_code keepPermissionsAndAttributesOf(const struct stat& existing, const fs::path& target)
    {
        struct stat made {};
        if (::fstat(file.get(), &made) != 0)
            return lastError();
        const mode_t permissions = existing.st_mode & 07777;
        if ((made.st_mode & 07777) != permissions && ::fchmod(file.get(), permissions) != 0 &&
            !unsupportedByFileSystem(errno))
            return lastError();
        return copyExtendedAttributes(target.string(), file.get());
    }
    // Writes the pieces one after the other, reporting progress. A source that changed while it
    // was copied gives sourceChanged(): the bytes may then belong to neither its old nor its
    // new contents.
    std::error_code fill(SourceFile& source, std::span<const OutputPiece> pieces, WriteSteps& steps)
    {
        const auto appendBytes = [&](const std::vector<std::uint8_t>& bytes) {
            if (const std::error_code stop = steps.mayBegin())
                return stop;
            if (const std::error_code error = writeAll(file.get(), bytes))
                return error;
            steps.count(bytes.size());
            return std::error_code();
        };
        for (const OutputPiece& piece : pieces) {
            const std::error_code error = std::visit(
                Overloaded{[&](const SourceRange& range) { return appendRange(source, range, file.get(), steps); },
                           appendBytes},
                piece);
            if (error)
                return error;
        }
        if (const PosixSourceFile* posixSource = asPosixSource(source); posixSource && posixSource->hasChanged())
            return sourceChanged();
        return {};
    }
    // Flushes the file to the disk, which reports any write that failed late.
    std::error_code flush(const WriteSteps& steps)
    {
        if (const std::error_code stop = steps.mayBegin())
            return stop;
        return ::fsync(file.get()) == 0 ? std::error_code() : lastError();
    }
    // Puts the file in the place of `target`; it is no longer removed then. A nameless file
    // is linked there at once where there is no target, and otherwise linked under a pending
    // name and renamed over it. The lock is held until the file is in place. Each link and the
    // rename begins only when `steps` allow it.
    std::error_code replace(const fs::path& target, const WriteSteps& steps)
    {
        if (path.empty()) {
            if (const std::error_code stop = steps.mayBegin())
                return stop;
            if (linkAs(target.string()) == 0)
                return {};
            if (errno != EEXIST)
                return lastError();
            if (const std::error_code error = claimPendingName(folder, path, [&](const std::string& name) {
                    if (const std::error_code stop = steps.mayBegin())
                        return stop;
                    return linkAs(name) == 0 ? std::error_code() : lastError();
                }))
                return error;
        }
        if (const std::error_code stop = steps.mayBegin())
            return stop;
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

// A permission that a step in the folder (making, linking or renaming the new file) lacked is
// the folder's: whether the old file may be written was asked before.
std::error_code asFolderFault(std::error_code error)
{
    return error == std::errc::permission_denied ? make_error_code(OutputFault::folderNotWritable) : error;
}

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
    WriteSteps steps(progress);
    if (const std::error_code stop = steps.mayBegin())
        return stop;
    removeLeftovers(folder);
    // Never more open than the file it replaces, even where the permissions cannot be set.
    PendingFile pending(folder, exists ? existing.st_mode & 0777 : 0666);
    if (const std::error_code error = pending.created())
        return asFolderFault(error);
    if (exists)
        if (const std::error_code error = pending.keepOwnerOf(existing))
            return error;
    if (const std::error_code error = pending.fill(source, pieces, steps))
        return error;
    if (exists)
        if (const std::error_code error = pending.keepPermissionsAndAttributesOf(existing, *target))
            return error;
    if (const std::error_code error = pending.flush(steps))
        return error;
    if (const std::error_code error = pending.replace(*target, steps))
        return asFolderFault(error);
    // The file is in place: a stop asked for now only spares the folder's flush.
    if (!steps.mayBegin())
        flushFolder(folder);
    return {};
}
