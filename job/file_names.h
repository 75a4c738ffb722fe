// SPDX-License-Identifier: MIT
#pragma once

// Rules on file names that the job and the window share. Paths are the file system's bytes.

#include "job/job_view.h"

#include <optional>
#include <string>
#include <string_view>

// Whether the path's name ends in ".mp3", in any case: the one kind of file a drop may bring.
bool hasMp3Extension(std::string_view path);

// The output the save dialog proposes for a source: beside it, named after it without its
// ".mp3" ("/music/song.mp3" gives "/music/song-片段.mp3", "clip" gives "clip-片段.mp3").
std::string suggestedOutputPath(const std::string& source);

// Why the file dialog refuses a confirmed path, as the text of its warning ("文件不存在：" and
// the path on a second line), or nothing when it takes the path. Both kinds of use refuse a
// path whose folder does not exist; a file to open must also exist and be no folder. Any
// other file is taken: whether it can be played is the player's to find out.
std::optional<std::string> refusalOf(FileDialogKind kind, const std::string& path);
