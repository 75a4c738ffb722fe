// SPDX-License-Identifier: MIT
#include "window/posix_file_access.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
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
    // Closes at once; false when closing reported an error (a write that failed late).
    bool close() { return ::close(std::exchange(fd, -1)) == 0; }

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
    PosixSourceFile(Descriptor file, const struct stat& status) : file(std::move(file)), id(identityOf(status)) {}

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

    bool isSameFileAs(const std::string& path) const override
    {
        struct stat other {};
        return ::stat(path.c_str(), &other) == 0 && static_cast<std::uint64_t>(other.st_dev) == id.device &&
               static_cast<std::uint64_t>(other.st_ino) == id.inode;
    }

    int descriptor() const { return file.get(); }

private:
    Descriptor file;
    FileIdentity id;
};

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

// Whether copy_file_range() cannot copy between these files at all (another file system on an
// older kernel, a file system without support), so that a plain copy must do it.
bool kernelCopyUnsupported(int error)
{
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// Appends `length` bytes of `from` from `offset` on to `to` through a buffer of bounded size.
std::error_code appendThroughBuffer(SourceFile& from, std::uint64_t offset, std::uint64_t length, int to)
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, copyBufferBytes)));
    while (length > 0) {
        const auto chunk = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size())));
        const std::optional<std::size_t> got = from.readAt(offset, chunk);
        if (!got)
            return lastError();
        if (*got != chunk.size()) // the source shrank since it was opened
            return std::make_error_code(std::errc::io_error);
        if (const std::error_code error = writeAll(to, chunk))
            return error;
        offset += chunk.size();
        length -= chunk.size();
    }
    return {};
}

// Appends a run of the source to `to`: copied by the kernel where it can, so the bytes never
// pass through this process, and through a small buffer where it cannot.
std::error_code appendRange(SourceFile& source, SourceRange range, int to)
{
    if (range.length > source.length() || range.offset > source.length() - range.length)
        return std::make_error_code(std::errc::invalid_argument);
    if (const auto* posixSource = dynamic_cast<const PosixSourceFile*>(&source)) {
        auto from = static_cast<loff_t>(range.offset);
        while (range.length > 0) {
            const ssize_t copied = ::copy_file_range(posixSource->descriptor(), &from, to, nullptr,
                                                     std::min<std::uint64_t>(range.length, largestTransfer), 0);
            if (copied == 0) // the source shrank since it was opened
                return std::make_error_code(std::errc::io_error);
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0 && kernelCopyUnsupported(errno))
                break;
            if (copied < 0)
                return lastError();
            range.offset += static_cast<std::uint64_t>(copied);
            range.length -= static_cast<std::uint64_t>(copied);
        }
    }
    return appendThroughBuffer(source, range.offset, range.length, to);
}

// Pending files are named .quorvel-<pid>-<n>.part after the process that writes them.
constexpr std::string_view pendingPrefix = ".quorvel-";
constexpr std::string_view pendingSuffix = ".part";

// A whole number written out in `text` and nothing else; nullopt otherwise, or when it does
// not fit.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text.front() == '-')
        return std::nullopt;
    return number;
}

// The process that wrote a pending file named `name`; nullopt for any other name.
std::optional<pid_t> writerOfPendingFile(std::string_view name)
{
    if (!name.starts_with(pendingPrefix) || !name.ends_with(pendingSuffix))
        return std::nullopt;
    name.remove_prefix(pendingPrefix.size());
    name.remove_suffix(pendingSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !wholeNumber<unsigned>(name.substr(dash + 1)))
        return std::nullopt;
    return wholeNumber<pid_t>(name.substr(0, dash));
}

bool processIsGone(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the pending files that writes into `folder` left behind when their process ended
// before them (a crash, a power cut): only ours, and only once their process no longer runs.
void removeLeftovers(const fs::path& folder)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::optional<pid_t> writer = writerOfPendingFile(entry.path().filename().native());
        if (writer && processIsGone(*writer))
            ::unlink(entry.path().c_str());
    }
}

// Flushes a folder's entries to the disk, so that a rename in it outlasts a power cut. Only a
// safeguard: the file itself is already complete and in place.
void flushFolder(const fs::path& folder)
{
    const Descriptor entries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.isOpen())
        ::fsync(entries.get());
}

// A new file in a folder under a hidden name of its own, which either replaces its target
// complete or is removed again when it goes out of scope.
class PendingFile {
public:
    explicit PendingFile(const fs::path& folder)
    {
        const std::string prefix = (folder / (std::string(pendingPrefix) + std::to_string(::getpid()) + "-")).string();
        for (int attempt = 0; attempt < pendingNameAttempts; ++attempt) {
            std::string name = prefix + std::to_string(attempt) + std::string(pendingSuffix);
            // 0666 less the umask, as any newly created file gets.
            file = Descriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file.isOpen()) {
                path = std::move(name);
                return;
            }
            if (errno != EEXIST)
                break;
        }
        creationError = lastError();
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
    // Writes the pieces one after the other and flushes them to the disk.
    std::error_code fill(SourceFile& source, std::span<const OutputPiece> pieces)
    {
        for (const OutputPiece& piece : pieces) {
            const std::error_code error =
                std::visit(Overloaded{[&](const SourceRange& range) { return appendRange(source, range, file.get()); },
                                      [&](const std::vector<std::uint8_t>& bytes) { return writeAll(file.get(), bytes); }},
                           piece);
            if (error)
                return error;
        }
        return ::fsync(file.get()) == 0 ? std::error_code() : lastError();
    }
    // Closes the file and puts it in the place of `target`; it is no longer removed then.
    std::error_code replace(const fs::path& target)
    {
        if (!file.close() || ::rename(path.c_str(), target.c_str()) != 0)
            return lastError();
        path.clear();
        return {};
    }

private:
    Descriptor file;
    std::string path; // empty while there is nothing to remove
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
    return {std::make_unique<PosixSourceFile>(std::move(file), status), {}};
}

std::error_code PosixFileAccess::replaceFile(const std::string& path, SourceFile& source,
                                             std::span<const OutputPiece> pieces)
{
    if (path.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    const std::optional<fs::path> target = finalTarget(path);
    if (!target)
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    struct stat existing {};
    const bool exists = ::stat(target->c_str(), &existing) == 0;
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
    if (const std::error_code error = pending.fill(source, pieces))
        return error;
    if (const std::error_code error = pending.replace(*target))
        return error;
    flushFolder(folder);
    return {};
}
