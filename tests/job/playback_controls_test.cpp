// SPDX-License-Identifier: MIT
#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

namespace {

const std::string source = "/music/歌.mp3";

class PlaybackControls : public testing::Test {
protected:
    PlaybackControls() { h.state.sourcePath = source; }
    HandlerHarness h;
};

TEST_F(PlaybackControls, PlayWithoutSourceDoesNothingAtAll)
{
    h.state.sourcePath = "";
    h.state.startMark = 25;
    h.click(ControlId::playButton);
    EXPECT_TRUE(h.log.empty());
    EXPECT_EQ(h.player.lastTarget, nullptr);
}

TEST_F(PlaybackControls, PlayStartsAtTheStartMarkReportingToThePlayPosition)
{
    h.state.startMark = 25;
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log, (CallLog{"play /music/歌.mp3 25"}));
    EXPECT_EQ(h.player.lastTarget, h.view.target);
}

// Neither the paused place nor the slider's position decides where Play starts.
TEST_F(PlaybackControls, PlayAfterPauseOrSeekingStartsAgainAtTheStartMark)
{
    h.state.startMark = 25;
    h.click(ControlId::playButton);
    h.reports({25, 26, 27});
    h.click(ControlId::pauseButton);
    h.dragSliderTo(60);
    h.log.clear();
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log, (CallLog{"play /music/歌.mp3 25"}));
}

TEST_F(PlaybackControls, PauseOnlyPauses)
{
    h.markStretch(10, 30);
    h.report(20);
    h.log.clear();
    h.click(ControlId::pauseButton);
    EXPECT_EQ(h.log, (CallLog{"pause"}));
    EXPECT_EQ(h.state.startMark, SongPlace{Percent{10}});
    EXPECT_EQ(h.state.endMark, SongPlace{Percent{30}});
    EXPECT_EQ(h.state.playPosition, 20);
    EXPECT_TRUE(h.state.stretchArmed);
    EXPECT_EQ(h.view.stretch, (Stretch{10, 30}));
}

TEST_F(PlaybackControls, StopEndsThePreviewThenClearsTheMarksItShowed)
{
    h.markStretch(10, 30);
    h.report(20);
    h.log.clear();
    h.click(ControlId::stopButton);
    EXPECT_EQ(h.log, (CallLog{"stop", "clear marks"}));
    EXPECT_EQ(h.state.startMark, std::nullopt);
    EXPECT_EQ(h.state.endMark, std::nullopt);
    EXPECT_FALSE(h.state.stretchArmed);
    // The play position and its display keep the last report.
    EXPECT_EQ(h.state.playPosition, 20);
    EXPECT_EQ(h.view.playPosition, 20);
}

// Each user step shows the new position at once and restarts the preview there.
TEST_F(PlaybackControls, EverySliderStepShowsItsPositionAndPlaysFromIt)
{
    h.state.startMark = 5;
    for (std::int32_t step : {10, 11, 12, 13, 13})
        h.dragSliderTo(step);
    EXPECT_EQ(h.log, (CallLog{
                         "show play position 10", "play /music/歌.mp3 10",
                         "show play position 11", "play /music/歌.mp3 11",
                         "show play position 12", "play /music/歌.mp3 12",
                         "show play position 13", "play /music/歌.mp3 13",
                         "show play position 13", "play /music/歌.mp3 13",
                     }));
    EXPECT_EQ(h.player.lastTarget, h.view.target);
}

// With no source the player is asked with the empty path, which only ends a playback.
TEST_F(PlaybackControls, SliderWithoutSourceStillShowsThePosition)
{
    h.state.sourcePath = "";
    h.dragSliderTo(50);
    EXPECT_EQ(h.log, (CallLog{"show play position 50", "play  50"}));
}

TEST_F(PlaybackControls, EachReportIsStoredAndShown)
{
    h.reports({49, 100});
    // Each report looks for the source's map first; the harness's files are all missing.
    EXPECT_EQ(h.log, (CallLog{"open /music/歌.mp3", "show play position 49", "open /music/歌.mp3",
                              "show play position 100"}));
    EXPECT_EQ(h.state.playPosition, 100);
    EXPECT_EQ(h.view.playPosition, 100);
}

// The player loops the armed stretch by itself: a report of the end mark is only shown.
TEST_F(PlaybackControls, ReportAtTheArmedEndMarkIsOnlyShown)
{
    h.markStretch(10, 30);
    h.log.clear();
    h.report(30);
    EXPECT_EQ(h.log, (CallLog{"open /music/歌.mp3", "show play position 30"}));
}

TEST_F(PlaybackControls, ReportAfterStopUpdatesTheDisplayLikeAnyOther)
{
    h.click(ControlId::playButton);
    h.reports({0, 1});
    h.click(ControlId::stopButton);
    h.log.clear();
    h.report(2);
    EXPECT_EQ(h.log, (CallLog{"open /music/歌.mp3", "show play position 2"}));
    EXPECT_EQ(h.state.playPosition, 2);
}

// The first playback that no device plays tells the user once a run, in an information box;
// the news of every later playback, even one arriving while the box is open, tells nothing.
TEST_F(PlaybackControls, NoSoundDeviceIsToldOnceARun)
{
    h.view.whileTelling = [this] { h.handlers.previewUnheard(); };
    h.handlers.previewUnheard();
    h.handlers.previewUnheard();
    ASSERT_EQ(h.view.told.size(), 1u);
    EXPECT_EQ(h.view.told[0].text, "没有可用的声音设备，预览将无声播放。");
    EXPECT_EQ(h.view.told[0].kind, MessageKind::information);
    EXPECT_EQ(h.view.told[0].title, "Quorvel1.0版");
    EXPECT_EQ(h.log, CallLog{"tell 没有可用的声音设备，预览将无声播放。"}) << "the preview goes on as it was";
}

} // namespace
