// SPDX-License-Identifier: MIT
#include "job/marking.h"

#include "fakes/handler_harness.h"
#include "fakes/song_of_frames.h"
#include "engine/position_map.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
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
    EXPECT_EQ(h.log, (CallLog{"end loop", "hide stretch", "show start mark 22", "show current mark start"}));
    EXPECT_EQ(h.state.startMark, SongPlace{Percent{22}});
    EXPECT_EQ(h.state.endMark, SongPlace{Percent{30}});
    EXPECT_EQ(h.state.currentMark, Mark::start);
    EXPECT_FALSE(h.state.stretchArmed);
}

TEST_F(Marking, EndPositionArmsShowsTheStretchAndLoopsItFromTheStartMark)
{
    h.report(10);
    h.click(ControlId::startMarkButton);
    h.report(30);
    h.log.clear();
    h.click(ControlId::endMarkButton);
    EXPECT_EQ(h.log, (CallLog{"show end mark 30", "show current mark end", "show stretch 10 to 30",
                              "play /music/歌.mp3 10 looping 10 to 30"}));
    EXPECT_EQ(h.state.endMark, SongPlace{Percent{30}});
    EXPECT_EQ(h.state.currentMark, Mark::end);
    EXPECT_TRUE(h.state.stretchArmed);
    EXPECT_EQ(h.view.stretch, (Stretch{10, 30}));
    EXPECT_EQ(h.player.lastTarget, h.view.target);
}

struct ShownStretchCase {
    std::int32_t start;
    std::int32_t end;
    Stretch shown;
};

class ShownStretch : public Marking, public testing::WithParamInterface<ShownStretchCase> {};

// The window is asked for the stretch between the marks as they were taken, whichever way
// round they lie; how it draws one is the marker strip's own affair.
TEST_P(ShownStretch, IsTheStretchBetweenTheMarks)
{
    h.markStretch(GetParam().start, GetParam().end);
    EXPECT_EQ(h.view.stretch, GetParam().shown);
}

constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Marks, ShownStretch,
                         testing::Values(ShownStretchCase{10, 30, {10, 30}}, ShownStretchCase{0, 100, {0, 100}},
                                         ShownStretchCase{33, 34, {33, 34}}, ShownStretchCase{20, 20, {20, 20}},
                                         ShownStretchCase{50, 40, {50, 40}}, ShownStretchCase{100, 100, {100, 100}},
                                         // reports far outside 0..100 lie at the song's ends
                                         ShownStretchCase{lowest, highest, {0, 100}}));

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
            step += " looping " + describe(c.loop->start) + " to " + describe(c.loop->end);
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
    EXPECT_EQ(h.state.endMark, SongPlace{Percent{0}});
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
    EXPECT_EQ(h.log, (CallLog{"show end mark 20", "show current mark end", "show stretch 10 to 20",
                              "play /music/歌.mp3 10 looping 10 to 20"}));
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
    EXPECT_EQ(h.state.startMark, std::nullopt);
    EXPECT_EQ(h.state.endMark, std::nullopt);
    EXPECT_EQ(h.state.currentMark, std::nullopt);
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

// ---------------------------------------------------------------------------------------
// Marks to the frame: the [ ] keys, the , . < > keys, the wheel, over a song of 1000 frames

class FrameMarks : public Marking {
protected:
    FrameMarks() { h.state.songMap = songOfFrames(1000); }

    // A mark key pressed while the player hears `heard`.
    void pressMarkKey(Mark mark, std::optional<std::uint64_t> heard)
    {
        h.player.heard = heard;
        h.handlers.markKeyPressed(mark);
    }
    // Marks as they stand after the keys took and moved them; the end mark armed when taken.
    void standMarks(std::optional<SongPlace> start, std::optional<SongPlace> end, Mark current)
    {
        h.state.startMark = start;
        h.state.endMark = end;
        h.state.stretchArmed = end.has_value();
        h.state.currentMark = current;
        h.log.clear();
    }
    std::optional<SongPlace> placeOf(Mark mark) const
    {
        return mark == Mark::start ? h.state.startMark : h.state.endMark;
    }
};

TEST_F(FrameMarks, BracketKeysTakeTheFrameBeingHeardAsTheButtonsTakeThePlayPosition)
{
    h.report(12);
    h.log.clear();
    pressMarkKey(Mark::start, 123);
    EXPECT_EQ(h.log, (CallLog{"end loop", "hide stretch", "show start mark 0:03.21", "show current mark start"}));
    EXPECT_EQ(h.state.startMark, SongPlace{SongFrame{123}});
    EXPECT_EQ(h.view.startMark, ShownMark{(FrameMarkText{"0:03.21", "0:03.21 / 0:26.1 (12.3%)"})});

    h.report(45);
    h.log.clear();
    pressMarkKey(Mark::end, 456);
    EXPECT_EQ(h.log, (CallLog{"show end mark 0:11.91", "show current mark end", "show stretch 12.3 to 45.6",
                              "play /music/歌.mp3 frame 123 looping frame 123 to frame 456"}));
    EXPECT_EQ(h.view.endMark, ShownMark{(FrameMarkText{"0:11.91", "0:11.91 / 0:26.1 (45.6%)"})});
    EXPECT_TRUE(h.state.stretchArmed);

    // [ ends the loop as the button does.
    h.log.clear();
    pressMarkKey(Mark::start, 300);
    EXPECT_EQ(h.log, (CallLog{"end loop", "hide stretch", "show start mark 0:07.84", "show current mark start"}));
    EXPECT_FALSE(h.state.stretchArmed);
}

// The frame heard is the song's count once the playback has played out: the end of the song.
TEST_F(FrameMarks, TheEndOfThePlaybackIsTheEndOfTheSong)
{
    pressMarkKey(Mark::end, 1000);
    EXPECT_EQ(h.state.endMark, SongPlace{SongFrame{1000}});
    EXPECT_EQ(h.view.endMark, ShownMark{(FrameMarkText{"0:26.12", "0:26.12 / 0:26.1 (100.0%)"})});
}

enum class Unheard { nothingPlays, mapNotYetKnown, noMpegAudio };

class MarkKeysWithoutAFrame : public FrameMarks, public testing::WithParamInterface<Unheard> {};

// Where no frame can be told, the keys take the play position as the buttons do.
TEST_P(MarkKeysWithoutAFrame, TakeThePlayPosition)
{
    std::optional<std::uint64_t> heard = 123;
    switch (GetParam()) {
    case Unheard::nothingPlays: heard.reset(); break;
    case Unheard::mapNotYetKnown: h.state.songMap = nullptr; break;
    case Unheard::noMpegAudio: h.state.songMap = std::make_shared<PositionMap>(); break;
    }
    h.report(37);
    pressMarkKey(Mark::start, heard);
    EXPECT_EQ(h.state.startMark, SongPlace{Percent{37}});
    EXPECT_EQ(h.view.startMark, ShownMark{37});
    pressMarkKey(Mark::end, heard);
    EXPECT_EQ(h.log.back(), "play /music/歌.mp3 37");
    EXPECT_EQ(h.state.endMark, SongPlace{Percent{37}});
}

INSTANTIATE_TEST_SUITE_P(Places, MarkKeysWithoutAFrame,
                         testing::Values(Unheard::nothingPlays, Unheard::mapNotYetKnown, Unheard::noMpegAudio));

// How a step is asked for: a key, or the wheel over one of the labels.
enum class Asked { byKey, byWheelOverStart, byWheelOverEnd };

struct StepCase {
    const char* name;
    Asked asked;
    std::int32_t steps;
    MarkStep size;
    Mark moved;
    std::uint64_t to;
};

class MarkSteps : public FrameMarks, public testing::WithParamInterface<StepCase> {};

// From a start mark at frame 400 (the current one) and an end mark at frame 600: a key moves the
// current mark, the wheel the mark under it, which becomes current; one step is one frame, or
// the 4 frames nearest to a tenth of a second.
TEST_P(MarkSteps, MoveByAFrameOrATenthOfASecond)
{
    const StepCase& c = GetParam();
    standMarks(SongFrame{400}, SongFrame{600}, Mark::start);
    switch (c.asked) {
    case Asked::byKey: h.handlers.currentMarkStepped(c.steps, c.size); break;
    case Asked::byWheelOverStart: h.handlers.markWheeled(Mark::start, c.steps, c.size); break;
    case Asked::byWheelOverEnd: h.handlers.markWheeled(Mark::end, c.steps, c.size); break;
    }
    EXPECT_EQ(placeOf(c.moved), SongPlace{SongFrame{c.to}});
    EXPECT_EQ(h.state.currentMark, c.moved);
    EXPECT_EQ(placeOf(c.moved == Mark::start ? Mark::end : Mark::start),
              SongPlace{SongFrame{c.moved == Mark::start ? 600u : 400u}});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MarkSteps,
    testing::Values(StepCase{"CommaOneFrameEarlier", Asked::byKey, -1, MarkStep::frame, Mark::start, 399},
                    StepCase{"PeriodOneFrameLater", Asked::byKey, 1, MarkStep::frame, Mark::start, 401},
                    StepCase{"LessATenthEarlier", Asked::byKey, -1, MarkStep::tenthOfASecond, Mark::start, 396},
                    StepCase{"GreaterATenthLater", Asked::byKey, 1, MarkStep::tenthOfASecond, Mark::start, 404},
                    StepCase{"WheelDownOverStart", Asked::byWheelOverStart, -1, MarkStep::frame, Mark::start, 399},
                    StepCase{"WheelUpThreeNotchesOverEnd", Asked::byWheelOverEnd, 3, MarkStep::frame, Mark::end, 603},
                    StepCase{"ShiftWheelDownOverEnd", Asked::byWheelOverEnd, -2, MarkStep::tenthOfASecond,
                             Mark::end, 592}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

struct LimitCase {
    const char* name;
    std::optional<SongPlace> start;
    std::optional<SongPlace> end;
    Mark current;
    std::int32_t steps; // of a tenth of a second, 4 frames
    std::optional<std::uint64_t> to; // nullopt: the mark stays, and nothing happens
};

class MarkLimits : public FrameMarks, public testing::WithParamInterface<LimitCase> {};

// A mark stops at the song's ends and at the other mark; one already past the other mark only
// moves back towards it. Where it cannot move at all, nothing happens.
TEST_P(MarkLimits, StopAtTheSongsEndsAndAtTheOtherMark)
{
    const LimitCase& c = GetParam();
    standMarks(c.start, c.end, c.current);
    const std::optional<SongPlace> before = placeOf(c.current);
    h.handlers.currentMarkStepped(c.steps, MarkStep::tenthOfASecond);
    if (!c.to) {
        EXPECT_EQ(placeOf(c.current), before);
        EXPECT_TRUE(h.log.empty()) << testing::PrintToString(h.log);
        return;
    }
    EXPECT_EQ(placeOf(c.current), SongPlace{SongFrame{*c.to}});
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MarkLimits,
    testing::Values(LimitCase{"StartStopsAtTheBeginning", SongFrame{2}, SongFrame{600}, Mark::start, -1, 0},
                    LimitCase{"StartAtTheBeginningStays", SongFrame{0}, SongFrame{600}, Mark::start, -1, {}},
                    LimitCase{"EndStopsAtTheEndOfTheSong", SongFrame{0}, SongFrame{998}, Mark::end, 1, 1000},
                    LimitCase{"EndAtTheEndOfTheSongStays", SongFrame{0}, Percent{100}, Mark::end, 1, {}},
                    LimitCase{"StartStopsAtTheEndMark", SongFrame{498}, SongFrame{500}, Mark::start, 1, 500},
                    LimitCase{"EndStopsAtTheStartMark", SongFrame{498}, SongFrame{500}, Mark::end, -1, 498},
                    LimitCase{"EndStopsAtTheBeginningWithoutAStartMark", std::nullopt, SongFrame{3}, Mark::end,
                              -1, 0},
                    LimitCase{"StartWithoutAnEndMarkStopsAtTheEndOfTheSong", SongFrame{998}, std::nullopt,
                              Mark::start, 1, 1000},
                    LimitCase{"StartPastTheEndMarkGoesNoFurther", SongFrame{600}, SongFrame{500}, Mark::start, 1,
                              {}},
                    LimitCase{"StartPastTheEndMarkMovesBack", SongFrame{600}, SongFrame{500}, Mark::start, -1,
                              596},
                    // 250 and 500 of 1000: the frames the percentages name
                    LimitCase{"StartAtAPercentageStopsAtTheEndMarksFrame", Percent{25}, Percent{50}, Mark::start,
                              100, 500}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// A start mark moved is heard at once: the loop goes on from the new start.
TEST_F(FrameMarks, AMovedStartMarkLoopsFromItsNewPlace)
{
    standMarks(SongFrame{400}, SongFrame{600}, Mark::start);
    h.handlers.currentMarkStepped(1, MarkStep::frame);
    EXPECT_EQ(h.log, (CallLog{"show start mark 0:10.48", "show stretch 40.1 to 60",
                              "play /music/歌.mp3 frame 401 looping frame 401 to frame 600"}));
    EXPECT_EQ(h.view.startMark, ShownMark{(FrameMarkText{"0:10.48", "0:10.48 / 0:26.1 (40.1%)"})});
}

struct EndLeadInCase {
    const char* name;
    SongPlace start;
    std::uint64_t end;
    const char* heard; // what plays once the end mark moves a frame later
};

class EndLeadIn : public FrameMarks, public testing::WithParamInterface<EndLeadInCase> {};

// An end mark moved is heard from a second and a half before it (57 frames), or from the start
// mark where that is nearer, and the loop goes on as usual.
TEST_P(EndLeadIn, AMovedEndMarkIsHeardLeadingUpToIt)
{
    const EndLeadInCase& c = GetParam();
    standMarks(c.start, SongFrame{c.end}, Mark::end);
    h.handlers.currentMarkStepped(1, MarkStep::frame);
    EXPECT_EQ(h.log.back(), std::string("play /music/歌.mp3 ") + c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    LeadIns, EndLeadIn,
    testing::Values(EndLeadInCase{"FromASecondAndAHalfBefore", SongFrame{100}, 600,
                                  "frame 544 looping frame 100 to frame 601"},
                    EndLeadInCase{"FromTheStartMarkWhereNearer", SongFrame{580}, 600,
                                  "frame 580 looping frame 580 to frame 601"},
                    EndLeadInCase{"FromAStartMarkAtAPercentage", Percent{59}, 600,
                                  "frame 590 looping 59 to frame 601"},
                    EndLeadInCase{"FromTheBeginningOfTheSong", SongFrame{0}, 20, "frame 0 looping frame 0 to frame 21"}),
    [](const testing::TestParamInfo<EndLeadInCase>& info) { return info.param.name; });

// The end mark moved once the start mark has ended the loop: heard the same way, playing on.
TEST_F(FrameMarks, AMovedEndMarkWithoutALoopPlaysOn)
{
    standMarks(SongFrame{100}, SongFrame{600}, Mark::end);
    h.state.stretchArmed = false;
    h.handlers.currentMarkStepped(-1, MarkStep::frame);
    EXPECT_EQ(h.log, (CallLog{"show end mark 0:15.65", "play /music/歌.mp3 frame 542"}));
}

// The buttons' whole percentages move from the frame they name, and become frames.
TEST_F(FrameMarks, AMarkAtAPercentageMovesFromItsFrame)
{
    h.markStretch(20, 37);
    h.handlers.currentMarkStepped(1, MarkStep::frame);
    EXPECT_EQ(h.state.endMark, SongPlace{SongFrame{371}});
    EXPECT_EQ(h.view.endMark, ShownMark{(FrameMarkText{"0:09.69", "0:09.69 / 0:26.1 (37.1%)"})});
    EXPECT_EQ(h.view.stretch, (Stretch{20, 37.1}));
    EXPECT_EQ(h.log.back(), "play /music/歌.mp3 frame 314 looping 20 to frame 371");
}

// Past an hour a mark's time shows its hours.
TEST_F(FrameMarks, ALongSongsMarkShowsItsHours)
{
    h.state.songMap = songOfFrames(200'000);
    pressMarkKey(Mark::start, 150'000);
    EXPECT_EQ(h.view.startMark, ShownMark{(FrameMarkText{"1:05:18.37", "1:05:18.37 / 1:27:04.5 (75.0%)"})});
}

enum class NoMove { noMarkTaken, noMapKnown, wheelOverAnEmptyLabel };

class NothingMoves : public FrameMarks, public testing::WithParamInterface<NoMove> {};

TEST_P(NothingMoves, WithoutAMarkOrItsFrames)
{
    switch (GetParam()) {
    case NoMove::noMarkTaken: h.handlers.currentMarkStepped(1, MarkStep::frame); break;
    case NoMove::noMapKnown:
        h.markStretch(10, 30);
        h.state.songMap = nullptr;
        h.log.clear();
        h.handlers.currentMarkStepped(1, MarkStep::frame);
        break;
    case NoMove::wheelOverAnEmptyLabel:
        h.report(10);
        h.click(ControlId::startMarkButton);
        h.log.clear();
        h.handlers.markWheeled(Mark::end, 1, MarkStep::frame);
        EXPECT_EQ(h.state.currentMark, Mark::start);
        break;
    }
    EXPECT_TRUE(h.log.empty()) << testing::PrintToString(h.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingMoves,
                         testing::Values(NoMove::noMarkTaken, NoMove::noMapKnown, NoMove::wheelOverAnEmptyLabel));

// What the pause keys call: the current mark to a given frame, within the same limits, with
// the same effects.
TEST_F(FrameMarks, MovingTheCurrentMarkToAFrameKeepsToItsLimits)
{
    standMarks(SongFrame{400}, SongFrame{600}, Mark::end);
    moveCurrentMarkTo(h.context, 700);
    EXPECT_EQ(h.state.endMark, SongPlace{SongFrame{700}});
    EXPECT_EQ(h.log, (CallLog{"show end mark 0:18.29", "show stretch 40 to 70",
                              "play /music/歌.mp3 frame 643 looping frame 400 to frame 700"}));
    moveCurrentMarkTo(h.context, 5);
    EXPECT_EQ(h.state.endMark, SongPlace{SongFrame{400}});
    moveCurrentMarkTo(h.context, 2000);
    EXPECT_EQ(h.state.endMark, SongPlace{SongFrame{1000}});
}
