#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

namespace {

const CallLog clearingSteps{"stop", "hide 标签_显示", "caption 标签_止 ", "caption 标签_起 "};
const CallLog openDialogSteps{"dialog type 0", "dialog filter 音乐文件|*.mp3", "dialog run"};
const CallLog saveDialogSteps{"dialog type 1", "dialog filter 音乐文件|*.mp3", "dialog run"};

CallLog operator+(CallLog a, const CallLog& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FileSelection : public testing::Test {
protected:
    // A job under way: a source chosen and playing, a stretch armed.
    FileSelection()
    {
        h.state.sourcePath = "/music/旧.mp3";
        h.controls.contents[ControlId::sourcePathBox] = "/music/旧.mp3";
        h.markStretch(10, 30);
        h.report(20);
        h.log.clear();
    }

    void expectStretchKept()
    {
        EXPECT_EQ(h.state.startMark, 10);
        EXPECT_EQ(h.state.endMark, 30);
        EXPECT_TRUE(h.state.stretchArmed);
        EXPECT_TRUE(h.controls.visible[ControlId::markerBar]);
        EXPECT_EQ(h.controls.captions[ControlId::endMarkLabel], "30%");
    }

    HandlerHarness h;
};

TEST_F(FileSelection, SourceBrowseClearsThePreviewBeforeTheDialogAndStoresTheChoice)
{
    h.dialog.choices.push_back("/音乐/新 歌.mp3");
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, (clearingSteps + openDialogSteps + CallLog{"content 编辑框_分割文件名 /音乐/新 歌.mp3"}));
    EXPECT_EQ(h.state.sourcePath, "/音乐/新 歌.mp3");
    EXPECT_EQ(h.controls.content(ControlId::sourcePathBox), "/音乐/新 歌.mp3");
    EXPECT_EQ(h.state.outputPath, "");
}

// Cancelling keeps the old source, but the preview stays stopped and the marks cleared.
TEST_F(FileSelection, CancelledSourceBrowseStillStopsAndClears)
{
    h.dialog.choices.push_back(std::nullopt);
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, clearingSteps + openDialogSteps);
    EXPECT_EQ(h.state.sourcePath, "/music/旧.mp3");
    EXPECT_EQ(h.controls.content(ControlId::sourcePathBox), "/music/旧.mp3");
    EXPECT_FALSE(h.state.stretchArmed);
}

TEST_F(FileSelection, OutputBrowseStoresTheChoiceAndLeavesPreviewAndMarksAlone)
{
    h.dialog.choices.push_back("/out/clip"); // a name without extension is kept as chosen
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, (saveDialogSteps + CallLog{"content 编辑框_分割保存 /out/clip"}));
    EXPECT_EQ(h.state.outputPath, "/out/clip");
    EXPECT_EQ(h.controls.content(ControlId::outputPathBox), "/out/clip");
    EXPECT_EQ(h.state.sourcePath, "/music/旧.mp3");
    expectStretchKept();
}

TEST_F(FileSelection, CancelledOutputBrowseChangesNothing)
{
    h.state.outputPath = "/out/old.mp3";
    h.dialog.choices.push_back(std::nullopt);
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, saveDialogSteps);
    EXPECT_EQ(h.state.outputPath, "/out/old.mp3");
    expectStretchKept();
}

// The dialog's file name is never set by the handlers: each use opens on the last path
// confirmed with either button, and a cancel leaves it as it was.
TEST_F(FileSelection, DialogOpensOnTheLastConfirmedPathOfEitherButton)
{
    h.dialog.choices = {"/music/a.mp3", "/out/b.mp3", std::nullopt, "/music/c.mp3", std::nullopt};
    h.click(ControlId::sourceBrowseButton);
    h.click(ControlId::outputBrowseButton);
    h.click(ControlId::sourceBrowseButton);
    h.click(ControlId::sourceBrowseButton);
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.dialog.openedOn,
              (std::vector<std::string>{"", "/music/a.mp3", "/out/b.mp3", "/out/b.mp3", "/music/c.mp3"}));
    EXPECT_EQ(h.state.sourcePath, "/music/c.mp3");
    EXPECT_EQ(h.state.outputPath, "/out/b.mp3");
}

// Reports of the stopped playback still arrive while the source dialog waits; they update the
// display, and since the marks are already cleared, the old end mark restarts nothing.
TEST_F(FileSelection, ReportsDuringTheSourceDialogRestartNothing)
{
    h.dialog.whileOpen = [this] { h.reports({29, 30}); };
    h.dialog.choices.push_back("/music/新.mp3");
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, (clearingSteps + openDialogSteps +
                      CallLog{"caption 标签_播放位置 29%", "position 滑块条_分割播放 29",
                              "caption 标签_播放位置 30%", "position 滑块条_分割播放 30",
                              "content 编辑框_分割文件名 /music/新.mp3"}));
    EXPECT_EQ(h.state.playPosition, 30);
}

// The output dialog does not stop the preview, so the armed loop goes on inside its wait.
TEST_F(FileSelection, LoopKeepsRunningWhileTheOutputDialogIsOpen)
{
    h.dialog.whileOpen = [this] { h.report(30); };
    h.dialog.choices.push_back("/out/clip.mp3");
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, (saveDialogSteps + CallLog{"caption 标签_播放位置 30%", "position 滑块条_分割播放 30",
                                                "play /music/旧.mp3 10", "content 编辑框_分割保存 /out/clip.mp3"}));
    expectStretchKept();
}

} // namespace
