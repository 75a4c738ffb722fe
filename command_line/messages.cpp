// SPDX-License-Identifier: MIT
#include "command_line/messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The two ways a .mo file may begin: its magic number written little- or big-endian.
constexpr std::uint32_t catalogueMagic = 0x950412de;
constexpr std::uint32_t swappedCatalogueMagic = 0xde120495;

// The bytes of a .mo file, read with bounds checked throughout.
class CatalogueBytes {
public:
    explicit CatalogueBytes(std::string bytes) : bytes(std::move(bytes)) {}

    std::optional<std::uint32_t> word(std::uint64_t offset) const
    {
        if (offset + 4 > bytes.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[offset + (bigEndian ? i : 3 - i)]);
            value = value << 8 | byte;
        }
        return value;
    }

    // Decides the byte order from the magic number; false for a file that is no catalogue.
    bool readMagic()
    {
        const std::optional<std::uint32_t> magic = word(0);
        if (magic == swappedCatalogueMagic)
            bigEndian = true;
        return magic == catalogueMagic || magic == swappedCatalogueMagic;
    }

    // The string that entry `index` of the table at `table` describes (its length, then its
    // offset).
    std::optional<std::string_view> string(std::uint32_t table, std::uint32_t index) const
    {
        const std::uint64_t entry = table + std::uint64_t{8} * index;
        const std::optional<std::uint32_t> length = word(entry);
        const std::optional<std::uint32_t> offset = word(entry + 4);
        if (!length || !offset || std::uint64_t{*offset} + *length > bytes.size())
            return std::nullopt;
        return std::string_view(bytes).substr(*offset, *length);
    }

private:
    std::string bytes;
    bool bigEndian = false;
};

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A message with a context or plural forms holds a byte 4 or 0 in its id; the header's id is
// empty.
bool isPlainMessage(std::string_view id, std::string_view translation)
{
    return !id.empty() && !translation.empty() && id.find('\4') == id.npos && id.find('\0') == id.npos;
}

// The part of a locale or language name before its territory, codeset and modifier: "zh" of
// "zh_CN.UTF-8@x".
std::string_view languageOf(std::string_view name)
{
    return name.substr(0, name.find_first_of("_.@"));
}

// The languages that have a catalogue, and the folder that holds it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> catalogues{{{"zh", "zh_CN"}}};

std::optional<std::string> catalogueOf(std::string_view language)
{
    for (const auto& [name, folder] : catalogues)
        if (languageOf(language) == name)
            return std::string(folder);
    return std::nullopt;
}

// The argument that a "%N$s" at the start of `text` names (0 for "%1$s"); nullopt for none.
std::optional<std::size_t> numberedArgument(std::string_view text)
{
    if (text.size() < 4 || text[0] != '%' || text[1] < '1' || text[1] > '9' || text.substr(2, 2) != "$s")
        return std::nullopt;
    return static_cast<std::size_t>(text[1] - '1');
}

std::string_view nonEmpty(const char* value)
{
    return value ? std::string_view(value) : std::string_view();
}

// The first of `names` that is set and not empty.
std::string_view firstSet(const std::function<const char*(const char*)>& variable,
                          std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const std::string_view value = nonEmpty(variable(name)); !value.empty())
            return value;
    return {};
}

// Whether the codeset of a locale's name ("zh_CN.UTF-8@x") is UTF-8, however it is spelt.
bool namesUtf8(std::string_view locale)
{
    const std::size_t point = locale.find('.');
    if (point == locale.npos)
        return false;
    std::string codeset;
    for (const char c : locale.substr(point + 1, locale.find('@', point) - point - 1))
        if (c != '-')
            codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return codeset == "utf8";
}

} // namespace

Messages Messages::fromCatalogue(const std::string& path)
{
    CatalogueBytes bytes(fileBytes(path));
    Messages messages;
    if (!bytes.readMagic())
        return messages;
    const std::optional<std::uint32_t> count = bytes.word(8);
    const std::optional<std::uint32_t> ids = bytes.word(12);
    const std::optional<std::uint32_t> translations = bytes.word(16);
    if (!count || !ids || !translations)
        return messages;
    for (std::uint32_t index = 0; index < *count; ++index) {
        const std::optional<std::string_view> id = bytes.string(*ids, index);
        const std::optional<std::string_view> translation = bytes.string(*translations, index);
        if (!id || !translation)
            return Messages();
        if (isPlainMessage(*id, *translation))
            messages.translations.emplace(*id, *translation);
    }
    return messages;
}

std::string Messages::text(std::string_view english) const
{
    const auto found = translations.find(english);
    return std::string(found == translations.end() ? english : std::string_view(found->second));
}

std::string Messages::format(std::string_view english, std::initializer_list<std::string_view> arguments) const
{
    const std::string pattern = text(english);
    const std::vector<std::string_view> values(arguments);
    const auto argument = [&](std::size_t index) { return index < values.size() ? values[index] : ""; };
    std::string formatted;
    std::size_t next = 0;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const std::string_view rest = std::string_view(pattern).substr(at);
        if (rest.starts_with("%%")) {
            formatted += '%';
            ++at;
        } else if (rest.starts_with("%s")) {
            formatted += argument(next++);
            ++at;
        } else if (const std::optional<std::size_t> index = numberedArgument(rest)) {
            formatted += argument(*index);
            at += 3;
        } else {
            formatted += pattern[at];
        }
    }
    return formatted;
}

std::optional<std::string> catalogueLanguage(const std::function<const char*(const char*)>& variable)
{
    const std::string_view locale = firstSet(variable, {"LC_ALL", "LC_MESSAGES", "LANG"});
    if (locale.empty() || locale == "C" || locale == "POSIX" ||
        !namesUtf8(firstSet(variable, {"LC_ALL", "LC_CTYPE", "LANG"})))
        return std::nullopt;
    std::string_view languages = nonEmpty(variable("LANGUAGE"));
    if (languages.empty())
        languages = locale;
    while (!languages.empty()) {
        const std::size_t colon = languages.find(':');
        if (std::optional<std::string> folder = catalogueOf(languages.substr(0, colon)))
            return folder;
        languages = colon == languages.npos ? std::string_view() : languages.substr(colon + 1);
    }
    return std::nullopt;
}
