// SPDX-License-Identifier: MIT
#include "job/file_names.h"

#include "job/texts.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view mp3Extension = ".mp3";

} // namespace

bool hasMp3Extension(std::string_view path)
{
    if (path.size() < mp3Extension.size())
        return false;
    const std::string_view extension = path.substr(path.size() - mp3Extension.size());
    // Only the path's characters are lowered, so the constant must stay lowercase; then "SONG.MP3"
    // matches as well as "song.mp3".
    return std::equal(extension.begin(), extension.end(), mp3Extension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string suggestedOutputPath(const std::string& source)
{
    // The stem drops exactly four characters when the extension matches: "/music/song.MP3" (15
    // characters) keeps "/music/song"; "clip" keeps all of itself.
    const std::size_t stemLength = hasMp3Extension(source) ? source.size() - mp3Extension.size() : source.size();
    return source.substr(0, stemLength) + texts::clipSuffix;
}

std::optional<std::string> refusalOf(FileDialogKind kind, const std::string& path)
{
    const std::filesystem::path name(path);
    // With an error code the checks report failure as false instead of throwing, so an unreadable
    // folder or file counts as missing.
    std::error_code ignored;
    if (!std::filesystem::is_directory(name.parent_path(), ignored))
        return texts::refusedMissingFolder + ("\n" + name.parent_path().native());
    // Only opening needs an existing file; a save path may name a file not yet made.
    if (kind == FileDialogKind::open &&
        (!std::filesystem::exists(name, ignored) || std::filesystem::is_directory(name, ignored)))
        return texts::refusedMissingFile + ("\n" + path);
    return std::nullopt;
}
