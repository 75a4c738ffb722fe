#include "adapters/posix_file_access.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Linux moves at most this many bytes in one read or write call.
constexpr std::size_t largestTransfer = 0x7ffff000;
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

// Anonymous memory for bytes to be read, asked for in huge pages where the system offers
// them: a stretch of hundreds of MiB then costs a few hundred page faults instead of a hundred
// thousand. The kernel hands the pages out cleared; nothing clears them again.
class MappedBlock : public ByteBlock {
public:
    explicit MappedBlock(std::size_t capacity) : capacity(capacity)
    {
        void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        memory = static_cast<std::byte*>(mapped);
        ::madvise(mapped, capacity, MADV_HUGEPAGE); // only advice: ordinary pages do as well
    }
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;
    ~MappedBlock() override
    {
        if (memory)
            ::munmap(memory, capacity);
    }

    bool allocated() const { return memory != nullptr; }
    std::span<std::byte> space() { return {memory, capacity}; }
    // How many bytes of the space the read filled.
    void keep(std::size_t count) { size = count; }
    std::span<const std::byte> bytes() const override { return {memory, size}; }

private:
    std::byte* memory = nullptr;
    std::size_t capacity;
    std::size_t size = 0;
};

// Fills `into` from `offset` on, stopping early only at the end of the file. Gives the number
// of bytes read, or nullopt on a read error.
std::optional<std::size_t> readFully(int fd, std::int64_t offset, std::span<std::byte> into)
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

class PosixSourceFile : public SourceFile {
public:
    PosixSourceFile(Descriptor file, const struct stat& status)
        : file(std::move(file)), size(status.st_size), device(status.st_dev), inode(status.st_ino)
    {
    }

    std::int64_t length() const override { return size; }

    std::unique_ptr<ByteBlock> read(std::int64_t offset, std::int64_t count) override
    {
        if (offset < 0 || offset >= size || count <= 0)
            return nullptr;
        auto block = std::make_unique<MappedBlock>(static_cast<std::size_t>(std::min(count, size - offset)));
        if (!block->allocated())
            return nullptr;
        const std::optional<std::size_t> got = readFully(file.get(), offset, block->space());
        if (!got || *got == 0) // none left when the file shrank since it was opened
            return nullptr;
        block->keep(*got);
        return block;
    }

    bool isSameFileAs(const std::string& path) const override
    {
        struct stat other {};
        return ::stat(path.c_str(), &other) == 0 && other.st_dev == device && other.st_ino == inode;
    }

private:
    Descriptor file;
    std::int64_t size;
    dev_t device;
    ino_t inode;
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

bool writeAll(int fd, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), largestTransfer));
        if (written < 0 && errno != EINTR)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(std::max<ssize_t>(written, 0)));
    }
    return true;
}

// A new file in a folder under a hidden name of its own, which either replaces its target
// complete or is removed again when it goes out of scope.
class PendingFile {
public:
    explicit PendingFile(const fs::path& folder)
    {
        const std::string prefix = (folder / (".quorvel-" + std::to_string(::getpid()) + "-")).string();
        for (int attempt = 0; attempt < pendingNameAttempts; ++attempt) {
            std::string name = prefix + std::to_string(attempt) + ".part";
            // 0666 less the umask, as any newly created file gets.
            file = Descriptor(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file.isOpen()) {
                path = std::move(name);
                return;
            }
            if (errno != EEXIST)
                return;
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }

    bool created() const { return file.isOpen(); }
    bool takePermissionsOf(const struct stat& existing) { return ::fchmod(file.get(), existing.st_mode & 07777) == 0; }
    // Writes all of `bytes` and flushes them to the disk.
    bool fill(std::span<const std::byte> bytes) { return writeAll(file.get(), bytes) && ::fsync(file.get()) == 0; }
    // Closes the file and puts it in the place of `target`; it is no longer removed then.
    bool replace(const fs::path& target)
    {
        if (!file.close() || ::rename(path.c_str(), target.c_str()) != 0)
            return false;
        path.clear();
        return true;
    }

private:
    Descriptor file;
    std::string path; // empty while there is nothing to remove
};

} // namespace

std::unique_ptr<SourceFile> PosixFileAccess::openSource(const std::string& path)
{
    // Non-blocking so that a named pipe cannot hold the open; it is refused below anyway.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    return std::make_unique<PosixSourceFile>(std::move(file), status);
}

bool PosixFileAccess::replaceFile(const std::string& path, std::span<const std::byte> bytes)
{
    if (path.empty())
        return false;
    const std::optional<fs::path> target = finalTarget(path);
    if (!target)
        return false;
    struct stat existing {};
    const bool exists = ::stat(target->c_str(), &existing) == 0;
    // Renaming would get past a file's own write protection; keep it in force.
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    PendingFile pending(target->parent_path());
    return pending.created() && (!exists || pending.takePermissionsOf(existing)) && pending.fill(bytes) &&
           pending.replace(*target);
}
