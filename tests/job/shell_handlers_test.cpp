// SPDX-License-Identifier: MIT
#include "job/shell_handlers.h"

#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

// The fixture mixes the gtest base with HandlerHarness, which supplies the handlers, view, log and
// click used by these tests.
class ShellHandlersTest : public ::testing::Test, protected HandlerHarness {};

TEST_F(ShellHandlersTest, CreationSetsTheCaption)
{
    // created() is the window's creation event. The caption it sets is the same text the help box
    // must carry as its title.
    handlers.created();
    EXPECT_EQ(view.title, "Quorvel1.0版");
}

TEST_F(ShellHandlersTest, HelpShowsTheHelpTextInAPlainBoxAndChangesNothingElse)
{
    click(ControlId::helpButton);
    ASSERT_EQ(view.told.size(), 1u);
    EXPECT_EQ(view.told[0].kind, MessageKind::plain);
    EXPECT_EQ(view.told[0].title, "Quorvel1.0版");
    // The log holds a single entry, so the help click calls nothing on the view besides telling
    // this one box.
    EXPECT_EQ(log.size(), 1u);

    const std::string& text = view.told[0].text;
    const std::string steps =
        "功能：对MP3文件进行任意分割。\r\n\r\n作用：制作手机铃声、复读等。\r\n\r\n步骤：\r\n"
        "1、\t打开要分割的MP3音乐文件\r\n"
        "2、\t选择分割后保存的音乐文件位置。\r\n"
        "3、\t点\"播放\"\r\n"
        "4、\t播放到或拖运到要分割的开头位置， 点\"开始位置\"\r\n"
        "5、\t播放到或拖运到要分割的结束位置， 点\"结束位置\"\r\n"
        "6、\t试听效果，不满意点\"停止\"，重复4，5步，满意，点\"开始割切\"。\r\n\r\n";
    // The help text must begin with these steps byte for byte, with CRLF breaks and a tab after
    // each step number. The remainder is taken as the credits.
    ASSERT_EQ(text.substr(0, steps.size()), steps);
    // Three credits lines of 20 spaces and a short text; no break after the last, which names
    // the licence that LICENSE holds.
    std::string credits = text.substr(steps.size());
    EXPECT_TRUE(credits.ends_with("\r\n" + std::string(20, ' ') + "MIT License: free to use, copy, change and share."))
        << credits;
    ASSERT_NE(credits.substr(credits.size() - 2), "\r\n");
    // Each of the three credit lines must start with exactly 20 spaces and then a non-space
    // character. Only the third has no CRLF after it. When find gives npos, the rest becomes empty
    // and the walk ends.
    for (int line = 0; line < 3; ++line) {
        EXPECT_EQ(credits.substr(0, 21), std::string(20, ' ') + credits[20]) << line;
        EXPECT_NE(credits[20], ' ');
        const auto end = credits.find("\r\n");
        EXPECT_EQ(end == std::string::npos, line == 2);
        credits = end == std::string::npos ? "" : credits.substr(end + 2);
    }
}
