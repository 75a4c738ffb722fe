// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

class QMimeData;

// The MP3 file that a drop brings, as the file system's bytes: exactly one local file
// ("file:" URI in the drop's text/uri-list), whose name ends in ".mp3" and which is a regular
// file. Nothing for anything else: text, a folder, several files, a link to the web.
std::optional<std::string> droppedSource(const QMimeData& drop);
