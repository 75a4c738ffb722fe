#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

namespace {

const CallLog clearingSteps{"stop", "clear marks"};
const CallLog openDialogSteps{"choose a file to open: 音乐文件 *.mp3"};
const CallLog saveDialogSteps{"choose a file to save: 音乐文件 *.mp3"};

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
        h.view.sourcePath = "/music/旧.mp3";
        h.markStretch(10, 30);
        h.report(20);
        h.log.clear();
    }

    void expectStretchKept()
    {
        EXPECT_EQ(h.state.startMark, 10);
        EXPECT_EQ(h.state.endMark, 30);
        EXPECT_TRUE(h.state.stretchArmed);
        EXPECT_EQ(h.view.stretch, (Stretch{10, 30}));
        EXPECT_EQ(h.view.endMark, 30);
    }

    HandlerHarness h;
};

TEST_F(FileSelection, SourceBrowseClearsThePreviewBeforeTheDialogAndStoresTheChoice)
{
    h.view.choices.push_back("/音乐/新 歌.mp3");
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, (clearingSteps + openDialogSteps + CallLog{"show no place times", "show source /音乐/新 歌.mp3"}));
    EXPECT_EQ(h.state.sourcePath, "/音乐/新 歌.mp3");
    EXPECT_EQ(h.view.sourcePath, "/音乐/新 歌.mp3");
    EXPECT_EQ(h.state.outputPath, "");
}

// Cancelling keeps the old source, but the preview stays stopped and the marks cleared.
TEST_F(FileSelection, CancelledSourceBrowseStillStopsAndClears)
{
    h.view.choices.push_back(std::nullopt);
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, clearingSteps + openDialogSteps);
    EXPECT_EQ(h.state.sourcePath, "/music/旧.mp3");
    EXPECT_EQ(h.view.sourcePath, "/music/旧.mp3");
    EXPECT_FALSE(h.state.stretchArmed);
}

TEST_F(FileSelection, OutputBrowseStoresTheChoiceAndLeavesPreviewAndMarksAlone)
{
    h.view.choices.push_back("/out/clip"); // a name without extension is kept as chosen
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, (saveDialogSteps + CallLog{"show output /out/clip"}));
    EXPECT_EQ(h.state.outputPath, "/out/clip");
    EXPECT_EQ(h.view.outputPath, "/out/clip");
    EXPECT_EQ(h.state.sourcePath, "/music/旧.mp3");
    expectStretchKept();
}

TEST_F(FileSelection, CancelledOutputBrowseChangesNothing)
{
    h.state.outputPath = "/out/old.mp3";
    h.view.choices.push_back(std::nullopt);
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, saveDialogSteps);
    EXPECT_EQ(h.state.outputPath, "/out/old.mp3");
    expectStretchKept();
}

// Each button keeps its own file: a cancel leaves the last one chosen with it. (Where the
// dialog opens is the window's to keep: on the last path confirmed with either button.)
TEST_F(FileSelection, EachButtonKeepsTheLastFileChosenWithIt)
{
    h.view.choices = {"/music/a.mp3", "/out/b.mp3", std::nullopt, "/music/c.mp3", std::nullopt};
    h.click(ControlId::sourceBrowseButton);
    h.click(ControlId::outputBrowseButton);
    h.click(ControlId::sourceBrowseButton);
    h.click(ControlId::sourceBrowseButton);
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.state.sourcePath, "/music/c.mp3");
    EXPECT_EQ(h.state.outputPath, "/out/b.mp3");
}

// Reports of the stopped playback still arrive while the source dialog waits; they update the
// display, and since the marks are already cleared, the old end mark restarts nothing.
TEST_F(FileSelection, ReportsDuringTheSourceDialogRestartNothing)
{
    h.view.whileChoosing = [this] { h.reports({29, 30}); };
    h.view.choices.push_back("/music/新.mp3");
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, (clearingSteps + openDialogSteps +
                      CallLog{"open /music/旧.mp3", "show play position 29", "open /music/旧.mp3",
                              "show play position 30", "show no place times", "show source /music/新.mp3"}));
    EXPECT_EQ(h.state.playPosition, 30);
}

// The output dialog does not stop the preview, so the armed loop goes on inside its wait.
TEST_F(FileSelection, LoopKeepsRunningWhileTheOutputDialogIsOpen)
{
    h.view.whileChoosing = [this] { h.report(30); };
    h.view.choices.push_back("/out/clip.mp3");
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, (saveDialogSteps +
                      CallLog{"open /music/旧.mp3", "show play position 30", "play /music/旧.mp3 10",
                              "show output /out/clip.mp3"}));
    expectStretchKept();
}

} // namespace
