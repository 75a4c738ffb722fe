#include "cutting/file_types.h"

namespace {

// ASCII white space only: in UTF-8 every byte of a multi-byte character is 0x80 or above,
// so trimming bytes never cuts into a character.
std::string_view withoutTrailingSpace(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// The fields between the "|" separators, including the empty ones. Searching bytes for "|"
// is a scan by characters in UTF-8: no multi-byte character contains the byte 0x7C.
std::vector<std::string> fieldsOf(std::string_view text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', start)) {
        fields.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    fields.emplace_back(text.substr(start));
    return fields;
}

} // namespace

std::vector<FileType> fileTypesOf(std::string_view filter)
{
    std::string text(withoutTrailingSpace(filter));
    if (!text.empty() && !text.ends_with("||"))
        text += "||"; // the empty field that closes the list
    const std::vector<std::string> fields = fieldsOf(text);
    std::vector<FileType> types;
    for (std::size_t i = 0; i < fields.size() && !fields[i].empty(); i += 2)
        types.push_back({fields[i], i + 1 < fields.size() ? fields[i + 1] : std::string{}});
    return types;
}
