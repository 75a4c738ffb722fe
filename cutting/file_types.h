#pragma once

#include <string>
#include <string_view>
#include <vector>

// One entry of a file dialog's type list: the text shown and the name pattern it offers
// (possibly several patterns joined by ";", as written in the filter).
struct FileType {
    std::string description;
    std::string pattern;
    bool operator==(const FileType&) const = default;
};

// The file types of a dialog filter such as "音乐文件|*.mp3": white space at the end is
// removed, "|" separates fields, the fields pair up as description and pattern, and the list
// ends at the first empty description. A description without a pattern gets an empty one.
// An empty filter offers no type.
std::vector<FileType> fileTypesOf(std::string_view filter);
