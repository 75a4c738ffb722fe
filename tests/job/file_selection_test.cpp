// SPDX-License-Identifier: MIT
#include "job/file_names.h"
#include "fakes/fake_files.h"
#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const CallLog clearingSteps{"stop", "clear marks"};
const CallLog openDialogSteps{"choose a file to open: 音乐文件 *.mp3"};
const CallLog saveDialogSteps{"choose a file to save: 音乐文件 *.mp3"};
// The save dialog while no output was chosen for the source "/music/旧.mp3".
const CallLog saveDialogProposingClipSteps{"choose a file to save: 音乐文件 *.mp3, proposing /music/旧-片段.mp3"};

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
        EXPECT_EQ(h.state.startMark, SongPlace{Percent{10}});
        EXPECT_EQ(h.state.endMark, SongPlace{Percent{30}});
        EXPECT_TRUE(h.state.stretchArmed);
        EXPECT_EQ(h.view.stretch, (Stretch{10, 30}));
        EXPECT_EQ(h.view.endMark, ShownMark{30});
    }

    HandlerHarness h;
};

TEST_F(FileSelection, SourceBrowseClearsThePreviewBeforeTheDialogAndStoresTheChoice)
{
    h.view.choices.push_back("/音乐/新 歌.mp3");
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, (clearingSteps + openDialogSteps +
                      CallLog{"show no place times", "show no loudness", "show source /音乐/新 歌.mp3",
                              "prepare /音乐/新 歌.mp3"}));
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
    EXPECT_EQ(h.log, (saveDialogProposingClipSteps + CallLog{"show output /out/clip"}));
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
    EXPECT_EQ(h.log, saveDialogProposingClipSteps);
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
// display and start nothing.
TEST_F(FileSelection, ReportsDuringTheSourceDialogRestartNothing)
{
    h.view.whileChoosing = [this] { h.reports({29, 30}); };
    h.view.choices.push_back("/music/新.mp3");
    h.click(ControlId::sourceBrowseButton);
    EXPECT_EQ(h.log, (clearingSteps + openDialogSteps +
                      CallLog{"open /music/旧.mp3", "show play position 29", "open /music/旧.mp3",
                              "show play position 30", "show no place times", "show no loudness",
                              "show source /music/新.mp3", "prepare /music/新.mp3"}));
    EXPECT_EQ(h.state.playPosition, 30);
}

// The output dialog leaves the preview alone, so the player's loop goes on inside its wait
// and its reports show.
TEST_F(FileSelection, LoopKeepsRunningWhileTheOutputDialogIsOpen)
{
    h.view.whileChoosing = [this] { h.report(29); };
    h.view.choices.push_back("/out/clip.mp3");
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, (saveDialogProposingClipSteps +
                      CallLog{"open /music/旧.mp3", "show play position 29", "show output /out/clip.mp3"}));
    expectStretchKept();
}

// A dropped file is taken as the source button takes the file chosen in its dialog.
TEST_F(FileSelection, ADroppedFileBecomesTheSourceAsIfChosen)
{
    h.handlers.sourceDropped("/音乐/新 歌.mp3");
    EXPECT_EQ(h.log, (clearingSteps + CallLog{"show no place times", "show no loudness", "show source /音乐/新 歌.mp3",
                                              "prepare /音乐/新 歌.mp3"}));
    EXPECT_EQ(h.state.sourcePath, "/音乐/新 歌.mp3");
    EXPECT_EQ(h.view.sourcePath, "/音乐/新 歌.mp3");
    EXPECT_FALSE(h.state.stretchArmed);
    EXPECT_EQ(h.state.startMark, std::nullopt);
    EXPECT_EQ(h.state.endMark, std::nullopt);
    EXPECT_EQ(h.view.stretch, std::nullopt);
    EXPECT_EQ(h.view.endMark, std::nullopt);
}

// The save dialog proposes a clip beside the source until an output is chosen for it, however
// the source was taken; a new source brings the proposal back.
TEST_F(FileSelection, TheSaveDialogProposesAClipUntilAnOutputIsChosenForTheSource)
{
    const auto saveDialogProposals = [&] {
        std::vector<std::string> proposals;
        for (const std::string& step : h.log)
            if (step.starts_with("choose a file to save"))
                proposals.push_back(step.substr(step.find(':') + 1));
        return proposals;
    };
    h.view.choices = {std::nullopt, "/out/a.mp3", std::nullopt, "/music/b.mp3", std::nullopt};
    h.click(ControlId::outputBrowseButton); // cancelled: the proposal stays
    h.click(ControlId::outputBrowseButton); // chosen
    h.click(ControlId::outputBrowseButton);
    h.click(ControlId::sourceBrowseButton);
    h.click(ControlId::outputBrowseButton);
    h.handlers.sourceDropped("/drop/c.mp3");
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(saveDialogProposals(),
              (std::vector<std::string>{" 音乐文件 *.mp3, proposing /music/旧-片段.mp3",
                                        " 音乐文件 *.mp3, proposing /music/旧-片段.mp3", " 音乐文件 *.mp3",
                                        " 音乐文件 *.mp3, proposing /music/b-片段.mp3",
                                        " 音乐文件 *.mp3, proposing /drop/c-片段.mp3"}));
}

TEST(FileSelectionWithoutSource, TheSaveDialogProposesNothing)
{
    HandlerHarness h;
    h.click(ControlId::outputBrowseButton);
    EXPECT_EQ(h.log, saveDialogSteps);
}

struct SuggestionCase {
    const char* name;
    std::string source;
    std::string proposed;
};

class SuggestedOutput : public testing::TestWithParam<SuggestionCase> {};

TEST_P(SuggestedOutput, NamesTheClipAfterTheSourceInItsFolder)
{
    EXPECT_EQ(suggestedOutputPath(GetParam().source), GetParam().proposed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SuggestedOutput,
    testing::Values(SuggestionCase{"Plain", "/music/song.mp3", "/music/song-片段.mp3"},
                    SuggestionCase{"NoExtension", "/music/clip", "/music/clip-片段.mp3"},
                    SuggestionCase{"UpperCaseExtension", "/music/SONG.MP3", "/music/SONG-片段.mp3"},
                    SuggestionCase{"OtherExtensionKept", "/music/song.wav", "/music/song.wav-片段.mp3"},
                    SuggestionCase{"ExtensionOnlyInTheFolder", "/a.mp3/b", "/a.mp3/b-片段.mp3"},
                    SuggestionCase{"NameInGbkKeepsItsBytes", "/m/\xb2\xe2\xca\xd4.mp3", "/m/\xb2\xe2\xca\xd4-片段.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3Names, AreTheNamesEndingInDotMp3InAnyCase)
{
    for (const char* name : {"/m/a.mp3", "/m/a.MP3", "/m/a.Mp3", "a.mp3", "/m/\xb2\xe2.mp3"})
        EXPECT_TRUE(hasMp3Extension(name)) << name;
    for (const char* name : {"/m/a.mp", "/m/a.mp3.txt", "/m/a_mp3", "/m/a.wav", "mp3", ""})
        EXPECT_FALSE(hasMp3Extension(name)) << name;
}

// A file named from outside the window (the command line) is refused where the open dialog
// would refuse it, with the dialog's own words, and taken where the dialog would take it: any
// existing file but a folder, whether it plays or not.
struct NamedSourceCase {
    const char* name;
    std::string file;     // within the test's folder
    std::string refusal;  // empty when the file is taken; "" + path follows on a second line
    std::string refused;  // the path the refusal names, within the test's folder
};

class NamedSource : public testing::TestWithParam<NamedSourceCase> {
protected:
    NamedSource()
    {
        std::ofstream(folder.file("歌.mp3")) << "ID3";
        std::ofstream(folder.file("notes.txt")) << "not a song";
        std::filesystem::create_directory(folder.file("专辑.mp3"));
        h.state.sourcePath = "/music/旧.mp3";
        h.view.sourcePath = "/music/旧.mp3";
    }
    TempFolder folder;
    HandlerHarness h;
};

TEST_P(NamedSource, IsTakenOrRefusedAsTheOpenDialogWould)
{
    const NamedSourceCase& c = GetParam();
    const std::string path = folder.file(c.file);
    h.handlers.openAtStart(path);
    if (c.refusal.empty()) {
        EXPECT_EQ(h.log, (clearingSteps + CallLog{"show no place times", "show no loudness", "show source " + path,
                                                  "prepare " + path}));
        EXPECT_EQ(h.state.sourcePath, path);
        return;
    }
    const std::string text = c.refusal + "\n" + folder.file(c.refused);
    EXPECT_EQ(h.log, CallLog{"tell " + text});
    ASSERT_EQ(h.view.told.size(), 1u);
    EXPECT_EQ(h.view.told[0].kind, MessageKind::error);
    EXPECT_EQ(h.view.told[0].title, "Quorvel1.0版");
    EXPECT_EQ(h.state.sourcePath, "/music/旧.mp3");
    EXPECT_EQ(h.view.sourcePath, "/music/旧.mp3");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamedSource,
    testing::Values(NamedSourceCase{"Mp3", "歌.mp3", "", ""}, NamedSourceCase{"TextFile", "notes.txt", "", ""},
                    NamedSourceCase{"Missing", "无.mp3", "文件不存在：", "无.mp3"},
                    NamedSourceCase{"Folder", "专辑.mp3", "文件不存在：", "专辑.mp3"},
                    NamedSourceCase{"InAMissingFolder", "无/歌.mp3", "文件夹不存在：", "无"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
