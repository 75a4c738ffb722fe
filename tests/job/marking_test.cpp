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

TEST_F(Marking, StartPositionDisarmsAndCopiesThePlayPosition)
{
    h.markStretch(10, 30);
    h.report(42);
    h.log.clear();
    h.click(ControlId::startMarkButton);
    // Playback is not touched: no play, pause or stop.
    EXPECT_EQ(h.log, (CallLog{"hide stretch", "show start mark 42"}));
    EXPECT_EQ(h.state.startMark, 42);
    EXPECT_EQ(h.state.endMark, 30);
    EXPECT_FALSE(h.state.stretchArmed);
}

TEST_F(Marking, EndPositionArmsShowsTheStretchAndAuditionsFromTheStartMark)
{
    h.report(10);
    h.click(ControlId::startMarkButton);
    h.report(30);
    h.log.clear();
    h.click(ControlId::endMarkButton);
    EXPECT_EQ(h.log, (CallLog{"show end mark 30", "show stretch 10 to 30", "play /music/歌.mp3 10"}));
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

struct LoopCase {
    const char* name;
    std::int32_t start;
    std::int32_t end;
    std::vector<std::int32_t> reports;
    std::size_t restarts; // each from the start mark
};

class AuditionLoop : public Marking, public testing::WithParamInterface<LoopCase> {};

// While a stretch is armed, exactly the reports equal to the end mark restart playback at the
// start mark, late reports of an ended playback included.
TEST_P(AuditionLoop, RestartsAtTheStartMarkOnEveryReportOfTheEndMark)
{
    const LoopCase& c = GetParam();
    h.markStretch(c.start, c.end);
    const std::string restart = "play /music/歌.mp3 " + std::to_string(c.start);
    EXPECT_EQ(restartsFor(c.reports), std::vector<std::string>(c.restarts, restart));
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, AuditionLoop,
    testing::Values(
        // passing 30 without equalling it does not loop; a late 30 restarts once more
        LoopCase{"TenToThirty", 10, 30, {10, 11, 29, 30, 31, 30}, 2},
        // No stretch between the marks, so nothing loops although the end mark is reported:
        // playback runs to the end of the file.
        LoopCase{"EqualMarks", 20, 20, {20, 20, 19, 20, 21, 100}, 0},
        LoopCase{"EndOneBelowStart", 50, 49, {49, 50, 49, 100}, 0},
        LoopCase{"EndBelowStart", 50, 40, {49, 50, 75, 99, 100}, 0},
        LoopCase{"BothMarksAtTheEnd", 100, 100, {99, 100, 99, 100}, 0},
        // the smallest stretch still loops
        LoopCase{"OnePercentStretch", 20, 21, {20, 21, 19, 20, 21}, 2}),
    [](const testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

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
    EXPECT_TRUE(restartsFor({0, 0, 1, 2, 100}).empty());
}

TEST_F(Marking, StartPositionEndsTheLoop)
{
    h.markStretch(10, 30);
    h.report(20);
    h.click(ControlId::startMarkButton);
    EXPECT_TRUE(restartsFor({29, 30, 31, 30}).empty());
    EXPECT_EQ(h.view.stretch, std::nullopt);
}

TEST_F(Marking, SecondEndPositionMovesTheEndAndRestarts)
{
    h.markStretch(10, 30);
    h.reports({10, 20});
    h.log.clear();
    h.click(ControlId::endMarkButton);
    EXPECT_EQ(h.log, (CallLog{"show end mark 20", "show stretch 10 to 20", "play /music/歌.mp3 10"}));
    EXPECT_TRUE(restartsFor({29, 30, 31}).empty());
    EXPECT_EQ(restartsFor({20}).size(), 1u);
}

TEST_F(Marking, PauseStopsTheLoopAndPlayResumesItArmed)
{
    h.markStretch(10, 30);
    h.click(ControlId::pauseButton);
    h.log.clear();
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log, (CallLog{"play /music/歌.mp3 10"}));
    EXPECT_EQ(restartsFor({10, 30}).size(), 1u);
}

// Reports keep arriving while the help box waits; the loop goes on inside that wait.
TEST_F(Marking, LoopKeepsRunningWhileTheHelpBoxIsOpen)
{
    h.markStretch(10, 30);
    h.view.whileTelling = [this] { h.reports({29, 30}); };
    h.log.clear();
    h.click(ControlId::helpButton);
    ASSERT_EQ(h.log.size(), 6u); // the box, each report's look for the map and its position, the restart
    EXPECT_TRUE(h.log.front().starts_with("tell "));
    EXPECT_EQ(h.log.back(), "play /music/歌.mp3 10");
    EXPECT_EQ(h.view.playPosition, 30);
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
    EXPECT_TRUE(restartsFor({29, 30, 0}).empty());
    h.state.outputPath = "/out/clip.mp3";
    h.log.clear();
    h.click(ControlId::cutButton);
    EXPECT_TRUE(h.log.empty());

    // Until an end mark is taken again.
    h.report(40);
    h.click(ControlId::endMarkButton);
    EXPECT_TRUE(h.state.stretchArmed);
    EXPECT_EQ(h.view.stretch, (Stretch{0, 40}));
    EXPECT_EQ(restartsFor({40}).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(StopOrNewSource, MarksCleared,
                         testing::Values(Clearing::stop, Clearing::cancelledSource, Clearing::chosenSource));

} // namespace
