// SPDX-License-Identifier: MIT
#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

const std::string source = "/music/歌.mp3";

class Marking : public testing::Test {
protected:
    Marking() { h.state.sourcePath = source; }

    // The plays that the given reports start, in order.
    std::vector<std::string> restartsFor(const std::vector<std::int32_t>& values)
    {
        h.log.clear();
        for (std::int32_t value : values)
            h.report(value);
        std::vector<std::string> plays;
        for (const std::string& step : h.log)
            if (step.starts_with("play "))
                plays.push_back(step);
        return plays;
    }

    HandlerHarness h;
};

TEST_F(Marking, StartPositionDisarmsEndsTheLoopAndCopiesThePlayPosition)
{
    h.markStretch(10, 30);
    h.report(22);
    h.log.clear();
    h.click(ControlId::startMarkButton);
    // Playback goes on: no play, pause or stop, only no more passes.
    EXPECT_EQ(h.log, (CallLog{"end loop", "hide stretch", "show start mark 22"}));
    EXPECT_EQ(h.state.startMark, 22);
    EXPECT_EQ(h.state.endMark, 30);
    EXPECT_FALSE(h.state.stretchArmed);
}

TEST_F(Marking, EndPositionArmsShowsTheStretchAndLoopsItFromTheStartMark)
{
    h.report(10);
    h.click(ControlId::startMarkButton);
    h.report(30);
    h.log.clear();
    h.click(ControlId::endMarkButton);
    EXPECT_EQ(h.log,
              (CallLog{"show end mark 30", "show stretch 10 to 30", "play /music/歌.mp3 10 looping 10 to 30"}));
    EXPECT_EQ(h.state.endMark, 30);
    EXPECT_TRUE(h.state.stretchArmed);
    EXPECT_EQ(h.view.stretch, (Stretch{10, 30}));
    EXPECT_EQ(h.player.lastTarget, h.view.target);
}

class ShownStretch : public Marking, public testing::WithParamInterface<Stretch> {};

// The window is asked for the stretch between the marks as they were taken, whichever way
// round they lie; how it draws one is the marker strip's own affair.
TEST_P(ShownStretch, IsTheStretchBetweenTheMarks)
{
    h.markStretch(GetParam().start, GetParam().end);
    EXPECT_EQ(h.view.stretch, GetParam());
}

constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Marks, ShownStretch,
                         testing::Values(Stretch{10, 30}, Stretch{0, 100}, Stretch{33, 34}, Stretch{20, 20},
                                         Stretch{50, 40}, Stretch{100, 100},
                                         // reports far outside 0..100
                                         Stretch{lowest, highest}));

// The player loops by itself: no report, not even one of the end mark or the end of the song,
// starts a playback.
TEST_F(Marking, ReportsNeverRestartPlayback)
{
    h.markStretch(10, 30);
    EXPECT_TRUE(restartsFor({10, 11, 29, 30, 31, 30, 9, 100}).empty());
}

struct AuditionCase {
    const char* name;
    std::int32_t start;
    std::int32_t end;
    std::int32_t from; // where the slider plays from
    std::optional<LoopedStretch> loop;
};

class Audition : public Marking, public testing::WithParamInterface<AuditionCase> {};

// While the stretch is armed every playback that starts before the end mark loops it: the one
// the End-position button starts, Play's and a slider step's; one from the end mark or past
// it plays on to the end. Marks with no stretch between them loop nothing.
TEST_P(Audition, EveryPlaybackBeforeTheEndMarkLoopsTheStretch)
{
    const AuditionCase& c = GetParam();
    const auto play = [&](std::int32_t from) {
        std::string step = "play /music/歌.mp3 " + std::to_string(from);
        if (c.loop)
            step += " looping " + std::to_string(c.loop->start) + " to " + std::to_string(c.loop->end);
        return step;
    };
    h.markStretch(c.start, c.end);
    EXPECT_EQ(h.log.back(), play(c.start)) << "the End-position button";
    h.click(ControlId::pauseButton);
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log.back(), play(c.start)) << "Play";
    h.dragSliderTo(c.from);
    const std::string plain = "play /music/歌.mp3 " + std::to_string(c.from);
    EXPECT_EQ(h.log.back(), c.loop && c.from < c.end ? play(c.from) : plain) << "the slider";
}

INSTANTIATE_TEST_SUITE_P(
    Marks, Audition,
    testing::Values(AuditionCase{"SliderInsideTheStretch", 10, 30, 20, LoopedStretch{10, 30}},
                    AuditionCase{"SliderBeforeTheStartMark", 10, 30, 5, LoopedStretch{10, 30}},
                    AuditionCase{"SliderJustBeforeTheEndMark", 10, 30, 29, LoopedStretch{10, 30}},
                    AuditionCase{"SliderAtTheEndMark", 10, 30, 30, LoopedStretch{10, 30}},
                    AuditionCase{"SliderPastTheEndMark", 10, 30, 60, LoopedStretch{10, 30}},
                    AuditionCase{"OnePercentStretch", 20, 21, 1, LoopedStretch{20, 21}},
                    AuditionCase{"WholeSong", 0, 100, 99, LoopedStretch{0, 100}},
                    AuditionCase{"EqualMarks", 20, 20, 10, std::nullopt},
                    AuditionCase{"EndBelowStart", 50, 40, 10, std::nullopt},
                    AuditionCase{"BothMarksAtTheEnd", 100, 100, 50, std::nullopt}),
    [](const testing::TestParamInfo<AuditionCase>& info) { return info.param.name; });

// Before anything has played the play position is 0, so both marks become 0: the End button
// still plays from the start mark and readies the cut, but the playback runs on to the end.
TEST_F(Marking, EndPositionBeforeAnythingPlayedPlaysOnWithoutLooping)
{
    h.click(ControlId::endMarkButton);
    EXPECT_EQ(h.state.endMark, 0);
    EXPECT_TRUE(h.state.stretchArmed);
    EXPECT_EQ(h.log.back(), "play /music/歌.mp3 0");
    EXPECT_EQ(h.view.stretch, (Stretch{0, 0})); // a stretch of nothing, which shows as nothing
    EXPECT_EQ(h.view.startMark, std::nullopt);
}

// Once the start mark is taken again, nothing loops until the next end mark.
TEST_F(Marking, AfterStartPositionPlaybacksNoLongerLoop)
{
    h.markStretch(10, 30);
    h.report(20);
    h.click(ControlId::startMarkButton);
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log.back(), "play /music/歌.mp3 20");
    h.dragSliderTo(25);
    EXPECT_EQ(h.log.back(), "play /music/歌.mp3 25");
    EXPECT_EQ(h.view.stretch, std::nullopt);
}

TEST_F(Marking, SecondEndPositionMovesTheEndAndRestarts)
{
    h.markStretch(10, 30);
    h.reports({10, 20});
    h.log.clear();
    h.click(ControlId::endMarkButton);
    EXPECT_EQ(h.log,
              (CallLog{"show end mark 20", "show stretch 10 to 20", "play /music/歌.mp3 10 looping 10 to 20"}));
}

TEST_F(Marking, PauseOnlyPausesAndPlayLoopsTheStretchStillArmed)
{
    h.markStretch(10, 30);
    h.log.clear();
    h.click(ControlId::pauseButton);
    EXPECT_EQ(h.log, (CallLog{"pause"}));
    h.log.clear();
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log, (CallLog{"play /music/歌.mp3 10 looping 10 to 30"}));
}

// Stop and choosing a source, even a cancelled choice, forget the marks the same way.
enum class Clearing { stop, cancelledSource, chosenSource };

class MarksCleared : public Marking, public testing::WithParamInterface<Clearing> {
protected:
    void clear()
    {
        switch (GetParam()) {
        case Clearing::stop: h.click(ControlId::stopButton); return;
        case Clearing::cancelledSource: h.view.choices.push_back(std::nullopt); break;
        case Clearing::chosenSource: h.view.choices.push_back("/music/新.mp3"); break;
        }
        h.click(ControlId::sourceBrowseButton);
    }
};

TEST_P(MarksCleared, NothingInvisibleStaysArmed)
{
    h.markStretch(10, 30);
    h.report(20);
    clear();
    EXPECT_EQ(h.state.startMark, 0);
    EXPECT_EQ(h.state.endMark, 0);
    EXPECT_EQ(h.state.playPosition, 20);
    EXPECT_FALSE(h.state.stretchArmed);
    EXPECT_EQ(h.view.stretch, std::nullopt);
    EXPECT_EQ(h.view.startMark, std::nullopt);
    EXPECT_EQ(h.view.endMark, std::nullopt);

    // The old end mark no longer loops, and the cut has nothing to do although an output
    // is named.
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log.back(), "play " + h.state.sourcePath + " 0");
    h.state.outputPath = "/out/clip.mp3";
    h.log.clear();
    h.click(ControlId::cutButton);
    EXPECT_TRUE(h.log.empty());

    // Until an end mark is taken again.
    h.report(40);
    h.click(ControlId::endMarkButton);
    EXPECT_TRUE(h.state.stretchArmed);
    EXPECT_EQ(h.view.stretch, (Stretch{0, 40}));
    EXPECT_EQ(h.log.back(), "play " + h.state.sourcePath + " 0 looping 0 to 40");
}

INSTANTIATE_TEST_SUITE_P(StopOrNewSource, MarksCleared,
                         testing::Values(Clearing::stop, Clearing::cancelledSource, Clearing::chosenSource));

} // namespace
