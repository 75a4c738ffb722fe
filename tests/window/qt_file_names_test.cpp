// SPDX-License-Identifier: MIT
// File names between the file system's bytes and Qt's text: a name that is not UTF-8 shows
// readably and is found again by what it shows.
#include "window/qt_file_names.h"

#include "fakes/fake_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

const std::string gbkTest = "\xb2\xe2\xca\xd4"; // "测试" in GBK

struct ReadableCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

class ReadableTextTest : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableTextTest, ShowsEachPartOfAPathInItsOwnEncoding)
{
    EXPECT_EQ(readableText(GetParam().bytes).toStdString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadableTextTest,
    ::testing::Values(ReadableCase{"Utf8Unchanged", "/音乐/歌.mp3", "/音乐/歌.mp3"},
                      ReadableCase{"GbkFileName", "/tmp/" + gbkTest + ".mp3", "/tmp/测试.mp3"},
                      ReadableCase{"GbkFolderAmongUtf8Parts", "/音乐/" + gbkTest + "/歌.mp3", "/音乐/测试/歌.mp3"},
                      ReadableCase{"MessageAroundAPath", "无法写入输出文件：/x/" + gbkTest + ".mp3",
                                   "无法写入输出文件：/x/测试.mp3"},
                      ReadableCase{"NeitherUtf8NorGb18030", "/x/\xff.mp3", "/x/\uFFFD.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LookupCase {
    const char* name;
    std::vector<std::string> entries; // made in a new folder; a trailing slash makes a folder
    QString typed;                    // below that folder
    std::string bytes;                // below that folder
};

class PathBytesTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PathBytesTest, FindsTheEntryThatReadsAsTyped)
{
    TempFolder folder;
    for (const std::string& entry : GetParam().entries) {
        if (entry.ends_with('/'))
            std::filesystem::create_directory(folder.file(entry));
        else
            writeFile(folder.file(entry), "");
    }
    const QString typed = QString::fromStdString(folder.path()) + QLatin1Char('/') + GetParam().typed;
    EXPECT_EQ(pathBytes(typed), folder.path() + "/" + GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PathBytesTest,
    ::testing::Values(
        LookupCase{"GbkFolderAndFile", {gbkTest + "/", gbkTest + "/" + gbkTest + ".mp3"}, "测试/测试.mp3",
                   gbkTest + "/" + gbkTest + ".mp3"},
        // a new file in a GBK folder keeps the name typed
        LookupCase{"NewFileInGbkFolder", {gbkTest + "/"}, "测试/片段.mp3", gbkTest + "/片段.mp3"},
        LookupCase{"Utf8NameWinsOverAGbkNameThatReadsTheSame", {"测试.mp3", gbkTest + ".mp3"}, "测试.mp3",
                   "测试.mp3"},
        // neither is meant more than the other: a lead byte without its second byte and a byte
        // that is never GB18030 (0x80 would not do: Qt 6.8 reads it as the euro sign)
        LookupCase{"NamesThatReadAlikeAreTakenAsTyped", {"\xfe.mp3", "\xff.mp3"}, "\uFFFD.mp3", "\uFFFD.mp3"},
        LookupCase{"NothingReadsAsTyped", {gbkTest + ".mp3"}, "歌.mp3", "歌.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
