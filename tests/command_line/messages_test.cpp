// SPDX-License-Identifier: MIT
// The command line's texts in the user's language: which catalogue the locale's variables
// pick, what a catalogue file gives, and how a text takes its arguments in either language.
// QUORVEL_CATALOGUE names the Chinese catalogue the build made.

#include "command_line/command_line.h"
#include "command_line/messages.h"

#include "window/posix_file_access.h"
#include "fakes/fake_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace {

struct LocaleCase {
    const char* name;
    std::map<std::string, std::string> variables;
    const char* catalogue; // "" for English
};

void PrintTo(const LocaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class CatalogueLanguage : public testing::TestWithParam<LocaleCase> {};

TEST_P(CatalogueLanguage, IsPickedAsGettextPicksIt)
{
    const auto& variables = GetParam().variables;
    // The lambda stands in for the environment: a name absent from the map gives nullptr, as an
    // unset variable would.
    const std::optional<std::string> folder = catalogueLanguage([&](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
    // No catalogue comes back as std::nullopt, which is mapped to "" to match the English marker.
    EXPECT_EQ(folder.value_or(""), GetParam().catalogue);
}

// LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty LC_ALL counts as unset. A
// LANGUAGE list outranks the locale unless the locale is C or POSIX. Any Chinese territory picks
// zh_CN. The Chinese catalogue is picked only when the locale names a UTF-8 codeset, spelled
// either way. LC_CTYPE can supply that codeset when LC_MESSAGES names none, while GB18030 or no
// codeset at all leaves English.
INSTANTIATE_TEST_SUITE_P(
    Locales, CatalogueLanguage,
    testing::Values(
        LocaleCase{"nothing_set", {}, ""}, LocaleCase{"c_utf8", {{"LANG", "C.UTF-8"}}, ""},
        LocaleCase{"chinese", {{"LANG", "zh_CN.UTF-8"}}, "zh_CN"},
        LocaleCase{"chinese_of_another_territory", {{"LANG", "zh_TW.utf8"}}, "zh_CN"},
        LocaleCase{"english", {{"LANG", "en_US.UTF-8"}}, ""},
        LocaleCase{"messages_over_lang", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, "zh_CN"},
        LocaleCase{"all_over_messages", {{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, ""},
        LocaleCase{"empty_all_is_unset", {{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}, "zh_CN"},
        LocaleCase{"language_list_over_locale", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:zh_CN"}}, "zh_CN"},
        LocaleCase{"language_list_without_chinese", {{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "en_GB:fr"}}, ""},
        LocaleCase{"language_ignored_under_c", {{"LC_ALL", "C"}, {"LANGUAGE", "zh_CN"}}, ""},
        LocaleCase{"language_ignored_under_posix", {{"LANG", "POSIX"}, {"LANGUAGE", "zh"}}, ""},
        LocaleCase{"chinese_on_a_gb18030_terminal", {{"LANG", "zh_CN.GB18030"}}, ""},
        LocaleCase{"chinese_without_a_codeset", {{"LANG", "zh_CN"}}, ""},
        LocaleCase{"utf8_terminal_by_ctype", {{"LC_CTYPE", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN"}}, "zh_CN"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unset variable is recorded as a failure and an empty path is passed on instead of a null
// pointer, so the calling test goes on and reports its own mismatches.
Messages chinese()
{
    const char* path = std::getenv("QUORVEL_CATALOGUE");
    EXPECT_TRUE(path) << "QUORVEL_CATALOGUE names no catalogue";
    return Messages::fromCatalogue(path ? path : "");
}

TEST(Format, PutsArgumentsInOrderOrByNumber)
{
    const Messages english;
    EXPECT_EQ(english.format("%s is past the end of %s (%s)", {"5:00", "a.mp3", "4:05.0"}),
              "5:00 is past the end of a.mp3 (4:05.0)");
    // "%%" yields one percent sign, and an argument's text is inserted as it stands: its own "%s"
    // and "%1$s" are not expanded again.
    EXPECT_EQ(english.format("20%% of %s", {"%s and %1$s"}), "20% of %s and %1$s");
    // The Chinese text puts the file name first, so its catalogue entry must take arguments by
    // number rather than in order.
    EXPECT_EQ(chinese().format("the stretch from %s to %s holds no whole frame of %s", {"0:01", "0:01.001", "a.mp3"}),
              "a.mp3 从 0:01 到 0:01.001 之间没有一个整帧");
}

TEST(Catalogue, TranslatesTheTextsItHoldsAndLeavesOthersAsTheyAre)
{
    const Messages messages = chinese();
    EXPECT_EQ(messages.text("not a regular file"), "不是普通文件");
    EXPECT_EQ(messages.text("a text the catalogue does not hold"), "a text the catalogue does not hold");
}

TEST(Catalogue, ThatIsMissingOrDamagedLeavesEnglish)
{
    const TempFolder folder;
    // A copy of the real catalogue cut to half its size and a plain-text file that only looks like
    // one both serve as damaged catalogues.
    const std::string catalogue = readFile(std::getenv("QUORVEL_CATALOGUE"));
    writeFile(folder.file("cut_short.mo"), catalogue.substr(0, catalogue.size() / 2));
    writeFile(folder.file("not_a_catalogue.mo"), "msgid \"not a regular file\"\nmsgstr \"不是普通文件\"\n");
    // Each case, missing, cut short or not a catalogue, must leave the English text; the path is
    // printed with any failure.
    for (const std::string& path :
         {folder.file("missing.mo"), folder.file("cut_short.mo"), folder.file("not_a_catalogue.mo")})
        EXPECT_EQ(Messages::fromCatalogue(path).text("not a regular file"), "not a regular file") << path;
}

// The command line's lines in Chinese keep their form: "quorvel: ", one line, the same exit codes.
TEST(CommandLineInChinese, RefusesAndHelpsInChinese)
{
    const Messages messages = chinese();
    const char* const unknown[] = {"quorvel", "--verbose"};
    // std::get throws if readArguments gives anything other than a CommandLineUse, which would end
    // the test with an error.
    const auto refused = std::get<CommandLineUse>(readArguments(2, unknown, messages));
    const char* const help[] = {"quorvel", "-h"};
    const auto helped = std::get<CommandLineUse>(readArguments(2, help, messages));
    PosixFileAccess files;
    std::ostringstream out;
    std::ostringstream error;
    // A refusal exits with 2 and help with 0. The error line keeps the "quorvel: " prefix and ends
    // in a single newline.
    EXPECT_EQ(runCommandLine(refused, files, {}, messages, out, error), 2);
    EXPECT_EQ(error.str(), "quorvel: 未知选项 --verbose（见 quorvel --help）\n");
    EXPECT_EQ(runCommandLine(helped, files, {}, messages, out, error), 0);
    // rfind starting at position 0 checks only that the help output begins with the usage line.
    EXPECT_EQ(out.str().rfind("用法：quorvel [文件]\n", 0), 0u);
    std::ostringstream noDisplay;
    EXPECT_EQ(refuseWindowWithoutDisplay(messages, noDisplay), 2);
    EXPECT_EQ(noDisplay.str(), "quorvel: 没有显示器，无法打开窗口；quorvel --cut 无需显示器（见 quorvel --help）\n");
}

} // namespace
