// SPDX-License-Identifier: MIT
#pragma once

// The command line's texts in the user's language: English as the program is written, or as a
// GNU gettext catalogue (a .mo file) translates them.
//
// The catalogue is read by the program itself rather than through libc's gettext, which
// translates only under a locale that setlocale() accepts, and so not under a zh_CN.UTF-8
// that was never generated on the machine; the texts go out as the catalogue holds them, in
// UTF-8.

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Marks a text for the catalogue where it is written, away from where it is shown
// (Messages::text translates it there).
constexpr std::string_view englishText(std::string_view text)
{
    return text;
}

class Messages {
public:
    // Every text in English.
    Messages() = default;

    // The translations of the catalogue at `path`; English where the file is missing or is no
    // catalogue. Only plain messages are kept (no contexts, no plural forms, none left empty).
    static Messages fromCatalogue(const std::string& path);

    // `english` in the user's language.
    std::string text(std::string_view english) const;

    // `english` in the user's language, with each "%s" replaced by the next argument and each
    // "%N$s" (N from 1 to 9) by the Nth; "%%" is "%". A translation may so reorder them.
    std::string format(std::string_view english, std::initializer_list<std::string_view> arguments) const;

private:
    std::map<std::string, std::string, std::less<>> translations;
};

// The folder under the locale folder whose LC_MESSAGES holds the catalogue for the user's
// language, picked as GNU gettext picks one: the locale is the first set of LC_ALL,
// LC_MESSAGES and LANG; under none, "C" or "POSIX" the texts are English; otherwise LANGUAGE,
// a list split by ':', names the languages in order of preference, else the locale does. The
// first language that has a catalogue wins: Chinese ("zh", any territory) has "zh_CN".
// The catalogues are UTF-8, so a terminal whose codeset (that of the first set of LC_ALL,
// LC_CTYPE and LANG) is not UTF-8 gets English, which every codeset shows.
// nullopt for English. `variable` reads one environment variable, or gives null.
std::optional<std::string> catalogueLanguage(const std::function<const char*(const char*)>& variable);
