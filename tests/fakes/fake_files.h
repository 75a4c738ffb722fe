// SPDX-License-Identifier: MIT
#pragma once

// Real files for tests of file access: a throwaway folder, byte patterns to fill files with,
// and ways to make writes fail that hold even for root.

#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// A new folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored); // a test may have taken them away
        std::filesystem::remove_all(folder, ignored);
    }

    std::string path() const { return folder.string(); }
    std::string file(const std::string& name) const { return (folder / name).string(); }
    // Names of everything directly in the folder, hidden files included.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        return found;
    }

private:
    std::filesystem::path folder;
};

// `count` bytes counting up modulo 251 from `from`: a stretch taken one byte off gives
// different bytes, so off-by-one cuts show.
inline std::string patternBytes(std::size_t count, std::size_t from = 0)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((from + i) % 251);
    return bytes;
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A user as a process runs as one: its user and group ids, and the other groups it belongs to.
// No user database needs to know them.
struct UserIds {
    uid_t user;
    gid_t group;
    std::vector<gid_t> otherGroups;
};

// Runs `action` as `ids` in a child process, which takes root to become them. Gives what
// `action` returned, or nullopt when the child could not become them.
inline std::optional<bool> runAs(const UserIds& ids, const std::function<bool()>& action)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(ids.otherGroups.size(), ids.otherGroups.data()) != 0 || ::setgid(ids.group) != 0 ||
            ::setuid(ids.user) != 0)
            ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// Runs `action` without root's power to pass over file permissions: as the user nobody in a
// child process when the tests run as root, directly otherwise. Gives what `action` returned,
// or nullopt when the child could not give up root.
inline std::optional<bool> runUnprivileged(const std::function<bool()>& action)
{
    constexpr uid_t nobody = 65534;
    return ::geteuid() != 0 ? std::optional(action()) : runAs({nobody, nobody, {}}, action);
}

// While it exists, files this process writes may not grow past `bytes`; SIGXFSZ is ignored,
// so a write past the limit fails (EFBIG) instead of ending the process. Binds root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, savedHandler);
    }

private:
    rlimit saved{};
    sighandler_t savedHandler = SIG_DFL;
};
