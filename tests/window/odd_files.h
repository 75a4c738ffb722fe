// SPDX-License-Identifier: MIT
#pragma once

// Files of the kinds that are no regular file, made for real, and what kind of file a path
// names, so that a test can tell that a refused write left each as it was.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// What a path names, as far as a write may change it: its kind, and for a device its number,
// for a symbolic link its target.
struct FileKind {
    mode_t type = 0;
    dev_t device = 0;
    std::string linkTarget;
    friend bool operator==(const FileKind&, const FileKind&) = default;
};

// Nullopt where the path names nothing.
inline std::optional<FileKind> kindOf(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    FileKind kind{status.st_mode & S_IFMT, status.st_rdev, {}};
    if (S_ISLNK(status.st_mode))
        kind.linkTarget = std::filesystem::read_symlink(path).string();
    return kind;
}

// What each entry of `folder` names, by its name.
inline std::map<std::string, std::optional<FileKind>> kindsIn(const std::filesystem::path& folder)
{
    std::map<std::string, std::optional<FileKind>> kinds;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        kinds[entry.path().filename().string()] = kindOf(entry.path().string());
    return kinds;
}

// Makes a socket file at `path`, as a server listening there does; false where it cannot.
inline bool makeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return bound;
}
