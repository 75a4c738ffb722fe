/*
 * Checks that fileTypesOf splits a filter of bar-separated fields into description and pattern
 * pairs. Each case gives a filter and the pairs expected: trailing white space is dropped, inner
 * space is kept, closing bars add nothing, the first empty field ends the list, and a lone
 * description gets an empty pattern.
 */
#include "cutting/file_types.h"

#include <gtest/gtest.h>

namespace {

struct FilterCase {
    // Also names the instantiated test through the lambda below, so it must be a valid, unique
    // test name.
    const char* name;
    std::string_view filter;
    std::vector<FileType> types;
};

class FileTypes : public testing::TestWithParam<FilterCase> {};

TEST_P(FileTypes, PairsTheFieldsAsDescriptionAndPattern)
{
    EXPECT_EQ(fileTypesOf(GetParam().filter), GetParam().types);
}

// Each case runs as Filters/FileTypes.PairsTheFieldsAsDescriptionAndPattern/ followed by its name,
// such as /Music.
INSTANTIATE_TEST_SUITE_P(
    Filters, FileTypes,
    testing::Values(
        FilterCase{"Music", "音乐文件|*.mp3", {{"音乐文件", "*.mp3"}}},
        FilterCase{"TrailingWhiteSpace", "音乐文件|*.mp3 \t\r\n ", {{"音乐文件", "*.mp3"}}},
        // white space elsewhere belongs to the fields
        FilterCase{"InnerSpaceKept", " 音乐 文件 | *.mp3", {{" 音乐 文件 ", " *.mp3"}}},
        FilterCase{"AlreadyClosed", "音乐文件|*.mp3||", {{"音乐文件", "*.mp3"}}},
        FilterCase{"ClosedByOneBar", "音乐文件|*.mp3|", {{"音乐文件", "*.mp3"}}},
        FilterCase{"SeveralTypes",
                   "音乐文件|*.mp3|波形|*.wav;*.wave|所有文件|*.*",
                   {{"音乐文件", "*.mp3"}, {"波形", "*.wav;*.wave"}, {"所有文件", "*.*"}}},
        // the first empty field closes the list, whatever follows
        FilterCase{"EndsAtEmptyDescription", "音乐文件|*.mp3||波形|*.wav", {{"音乐文件", "*.mp3"}}},
        FilterCase{"EmptyDescriptionFirst", "|*.mp3", {}},
        FilterCase{"DescriptionWithoutPattern", "音乐文件|*.mp3|其他", {{"音乐文件", "*.mp3"}, {"其他", ""}}},
        FilterCase{"Empty", "", {}},
        FilterCase{"OnlyWhiteSpace", "  \t ", {}}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

} // namespace
