// SPDX-License-Identifier: MIT
#pragma once

// A write of an output held half done in a child process, for as long as a test needs, through
// the real POSIX file access; and a way to make a process's file system refuse nameless files
// (O_TMPFILE), as some file systems do, so that the write falls back to a named pending file.

#include "window/posix_file_access.h"
#include "fakes/memory_source.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// From now on, this process and what it runs fail every open with O_TMPFILE with EOPNOTSUPP
// (glibc opens through openat). For a child process only: it cannot be undone. False where the
// filter could not be installed.
inline bool refuseNamelessFiles()
{
#if defined(__x86_64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr std::uint32_t tmpfileFlag = O_TMPFILE & ~O_DIRECTORY;
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // the flags' low word
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, tmpfileFlag),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, tmpfileFlag, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(rules)), rules};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether the file system of `folder` makes nameless files (O_TMPFILE).
inline bool makesNamelessFiles(const std::string& folder)
{
    const int file = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

// Replaces `path` with `bytes` in a child process, copying them from a source whose first read
// waits until release(): the write is then under way, its file made but not yet in place.
class HeldWrite {
public:
    HeldWrite(const std::string& path, std::vector<std::uint8_t> bytes, bool namelessFilesRefused)
    {
        int started[2], go[2];
        if (::pipe(started) != 0 || ::pipe(go) != 0)
            return;
        child = ::fork();
        if (child == 0) {
            ::close(started[0]);
            ::close(go[1]);
            if (namelessFilesRefused && !refuseNamelessFiles())
                ::_exit(cannotRefuse);
            HeldSource source(std::move(bytes), started[1], go[0]);
            const std::vector<OutputPiece> pieces{SourceRange{0, source.length()}};
            ::_exit(PosixFileAccess().replaceFile(path, source, pieces, {}) ? 1 : 0);
        }
        ::close(started[1]);
        ::close(go[0]);
        startedPipe = started[0];
        goPipe = go[1];
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;
    ~HeldWrite()
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::close(startedPipe);
        ::close(goPipe);
    }

    // Waits until the write has made its file and reads the source. False when it ended
    // before, as where nameless files could not be refused (namelessFilesNotRefused()).
    bool waitUntilWriting()
    {
        char signal = 0;
        return child > 0 && ::read(startedPipe, &signal, 1) == 1;
    }
    // Lets the write go on, and waits for its end: whether the file was replaced.
    std::optional<bool> finish()
    {
        ::close(std::exchange(goPipe, -1));
        return exitCode() == 0 ? std::optional(true) : exitCode() == 1 ? std::optional(false) : std::nullopt;
    }
    // Ends the writer at once, as a crash or a power cut does.
    void kill()
    {
        ::kill(child, SIGKILL);
        exitCode();
    }
    bool namelessFilesNotRefused() { return exitCode() == cannotRefuse; }

private:
    static constexpr int cannotRefuse = 3;

    // A source in memory whose first read tells the parent, then waits for it.
    class HeldSource : public MemorySource {
    public:
        HeldSource(std::vector<std::uint8_t> bytes, int started, int go)
            : MemorySource(std::move(bytes)), started(started), go(go)
        {
        }
        std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override
        {
            if (std::exchange(first, false)) {
                const char signal = 's';
                char ignored = 0;
                if (::write(started, &signal, 1) != 1 || ::read(go, &ignored, 1) < 0)
                    return std::nullopt;
            }
            return MemorySource::readAt(offset, into);
        }

    private:
        int started;
        int go;
        bool first = true;
    };

    // The child's exit code once it has ended (waiting for that), or -1 for a signal.
    int exitCode()
    {
        if (child > 0) {
            int status = 0;
            ::waitpid(child, &status, 0);
            child = -1;
            ended = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return ended;
    }

    pid_t child = -1;
    int ended = -1;
    int startedPipe = -1;
    int goPipe = -1;
};

// Waits until the HeldWrite `write` is under way; skips the test where nameless files could not
// be refused, and fails it where the write did not start.
#define WAIT_UNTIL_WRITING(write)                                                                    \
    do {                                                                                             \
        if (!(write).waitUntilWriting()) {                                                           \
            if ((write).namelessFilesNotRefused())                                                   \
                GTEST_SKIP() << "no seccomp filter here to refuse nameless files with";              \
            FAIL() << "the write did not start";                                                     \
        }                                                                                            \
    } while (false)
