// SPDX-License-Identifier: MIT
#pragma once

// A folder mirrored through FUSE (tests/fixtures/failing_fs.py) that fails as real ones do: reads
// of chosen byte ranges fail with EIO, as a bad sector or a failing network share makes them
// fail; reads, writes or flushes stall, as on a share that stops answering; chmod or chown is
// missing, as on FAT through fusefat. The real system call fails or waits, whatever makes it.
// A folder there makes no nameless files (O_TMPFILE). Mounting takes root or fusermount, and
// /dev/fuse; where the mount does not come up, skipReason() says why.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class FailingMount {
public:
    // Mirrors `backing` (an existing folder) at `mountPoint` (made here), and waits for the mount.
    FailingMount(const std::filesystem::path& backing, const std::filesystem::path& mountPoint)
        : backing_(backing), mountPoint_(mountPoint)
    {
        std::filesystem::create_directories(mountPoint_);
        const char* script = std::getenv("QUORVEL_FAILING_FS");
        if (!script) {
            skipReason_ = "QUORVEL_FAILING_FS does not name the FUSE script";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason_ = "no /dev/fuse to mount a failing file system on";
            return;
        }
        const std::string log = (backing_.parent_path() / "failing_fs.log").string();
        server_ = ::fork();
        if (server_ == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execl(script, script, backing_.c_str(), mountPoint_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (!waitForMount())
            skipReason_ = "the failing file system did not mount; see " + log;
    }

    FailingMount(const FailingMount&) = delete;
    FailingMount& operator=(const FailingMount&) = delete;

    ~FailingMount()
    {
        if (server_ <= 0)
            return;
        release(); // a request still held up would hold the unmount's readers
        // The server ends once its mount is gone; a lazy unmount never waits for a reader.
        if (::umount2(mountPoint_.c_str(), MNT_DETACH) != 0)
            ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }

    // Empty when the mount is up; otherwise why not, for GTEST_SKIP().
    const std::string& skipReason() const { return skipReason_; }

    // From now on, a read of `name` that overlaps [offset, offset + length) fails once `after`
    // earlier reads have overlapped that range (counted since the mount came up). Replaces any
    // range set before.
    void failReads(const std::string& name, std::uint64_t offset, std::uint64_t length, int after = 0)
    {
        std::ofstream(backing_ / ".failing_fs_bad_ranges")
            << name << ' ' << offset << ' ' << length << ' ' << after << '\n';
    }

    // Every read succeeds again.
    void healReads() { std::filesystem::remove(backing_ / ".failing_fs_bad_ranges"); }

    // From now on each of `operations` ("read", "write", "fsync") of any file waits before it is
    // done until release() or for `seconds`, whichever comes first.
    void stall(const std::vector<std::string>& operations, double seconds = 60)
    {
        std::ofstream stalls(backing_ / ".failing_fs_stalls");
        for (const std::string& operation : operations)
            stalls << operation << ' ' << seconds << '\n';
    }

    // Every stalled operation goes on at once, and none stalls any more.
    void release() { std::filesystem::remove(backing_ / ".failing_fs_stalls"); }

    // From now on each of `operations` ("chmod", "chown") fails with ENOSYS, as where the file
    // system does not have it.
    void lack(const std::vector<std::string>& operations)
    {
        std::ofstream missing(backing_ / ".failing_fs_missing");
        for (const std::string& operation : operations)
            missing << operation << '\n';
    }

    // An operation on a file, as it reached the file system, before any stall.
    struct Operation {
        std::chrono::steady_clock::time_point arrived;
        std::string name; // "read", "write", "fsync", "link", "rename", "unlink", "create"
        std::string file; // its path under the mount point
    };

    // The reads, writes, flushes, links, renames, removals and creations that reached the file
    // system since the mount came up, in order.
    std::vector<Operation> operations() const
    {
        std::vector<Operation> seen;
        std::ifstream log(backing_ / ".failing_fs_log");
        for (std::string line; std::getline(log, line);) {
            std::istringstream fields(line);
            long long nanoseconds = 0;
            Operation operation;
            if (fields >> nanoseconds >> operation.name >> operation.file)
                seen.push_back({std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds)),
                                operation.name, operation.file});
        }
        return seen;
    }

    std::filesystem::path pathOf(const std::string& name) const { return mountPoint_ / name; }

private:
    bool isMounted() const
    {
        struct stat point {}, parent {};
        return ::stat(mountPoint_.c_str(), &point) == 0 && ::stat(mountPoint_.parent_path().c_str(), &parent) == 0 &&
               point.st_dev != parent.st_dev;
    }

    bool waitForMount()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (isMounted())
                return true;
            if (::waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1; // it gave up
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::filesystem::path backing_;
    std::filesystem::path mountPoint_;
    pid_t server_ = -1;
    std::string skipReason_;
};
