// SPDX-License-Identifier: MIT
#pragma once

// File names between the file system's bytes and Qt's text.
//
// The program keeps every path as the bytes the file system holds. Qt decodes file names as
// UTF-8 (QFile::decodeName), which turns a name in another encoding, such as a GBK name
// unpacked from a Windows archive, into U+FFFD and cannot give its bytes back; its file dialog
// does not even list such a name. These two functions bridge that gap.

#include <QString>

#include <string>

// Text from the program or a path from the file system as the window shows it. Each part
// between slashes that is UTF-8 reads as such; a part that is not reads as GB18030, the Chinese
// Windows code page that such names most likely come from. For showing only: the bytes
// themselves are kept wherever the path is used.
QString readableText(const std::string& bytes);

// The bytes of the path that `path` names, as Qt's dialog gives it or as readableText() shows
// it. Each part that exists as QFile::encodeName() encodes it is taken so; a part that does not
// is the one entry of its folder that reads as it, when there is exactly one; otherwise it is
// taken as encodeName() encodes it.
std::string pathBytes(const QString& path);
