// SPDX-License-Identifier: MIT
// The source's loudness through the handlers: the real file access, position maps and libmpg123
// under the fake window, on a work thread that runs on the test's thread, or on a real one.
#include "job/loudness_measure.h"

#include "window/std_work_thread.h"
#include "engine/known_pauses.h"
#include "fakes/mapped_sources.h"
#include "fakes/poll_for.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class LoudnessMeasureTest : public MappedSources {
protected:
    // The player's map, and the news of it that the window raises.
    void mapAndTell(const std::string& name)
    {
        mapAsThePlayerDoes(name);
        handlers.sourceMapped();
    }
    bool logged(const std::string& step) const { return std::ranges::count(ui.log, step) > 0; }
    std::shared_ptr<const PositionMap> map(const std::string& name) const { return mapOfFixture(name); }
};

// Not before the player has mapped the source, so that the window never walks a file; then
// once, every frame, drawn as the parts arrive.
TEST_F(LoudnessMeasureTest, IsMeasuredOnceTheSourceIsMapped)
{
    chooseSource("speech_like.mp3");
    handlers.positionFeedback(0);
    EXPECT_FALSE(logged("start loudness thread"));

    mapAndTell("speech_like.mp3");
    EXPECT_TRUE(logged("start loudness thread"));
    EXPECT_TRUE(ui.view.loudness.levels.empty()) << "the parts are still on their way";
    ui.deliverLoudnessNews(handlers);
    const std::uint64_t frames = map("speech_like.mp3")->frameCount();
    const std::string count = std::to_string(frames);
    EXPECT_EQ(ui.log.back(), "show loudness of " + count + " of " + count + " frames");
    EXPECT_EQ(state.loudness.levels.size(), frames);

    ui.log.clear();
    handlers.positionFeedback(1);
    handlers.sourceMapped();
    EXPECT_FALSE(logged("start loudness thread")) << "a source is measured once";
}

// The old source's measure stops before its next frame, its thread is joined, and parts of it
// still on their way are not taken for the new source's.
TEST_F(LoudnessMeasureTest, ANewSourceStopsTheMeasureAndDropsItsParts)
{
    chooseSource("music_break.mp3");
    mapAndTell("music_break.mp3");
    ASSERT_EQ(ui.view.loudnessNews->take().size(), 1u);

    ui.loudnessThread.holding = true;
    chooseSource("speech_like.mp3");
    mapAndTell("speech_like.mp3");
    ui.log.clear();
    chooseSource("music_break.mp3");
    EXPECT_TRUE(logged("join loudness thread"));
    EXPECT_TRUE(logged("show no loudness"));
    EXPECT_TRUE(ui.view.loudnessNews->take().empty()) << "stopped before its first frame";

    ui.loudnessThread.holding = false;
    mapAndTell("music_break.mp3");
    chooseSource("speech_like.mp3");
    ui.deliverLoudnessNews(handlers);
    EXPECT_TRUE(ui.view.loudness.levels.empty());
    EXPECT_TRUE(state.loudness.levels.empty());
}

// Closing cancels the measure without waiting for its thread, which the program joins once the
// window has gone: the measure then posts nothing.
TEST_F(LoudnessMeasureTest, ClosingCancelsTheMeasureWithoutWaiting)
{
    ui.loudnessThread.holding = true;
    chooseSource("speech_like.mp3");
    mapAndTell("speech_like.mp3");
    ui.log.clear();
    handlers.closing();
    EXPECT_FALSE(logged("join loudness thread"));
    ui.loudnessThread.join();
    EXPECT_TRUE(ui.view.loudnessNews->take().empty());
}

// A file without MPEG audio has no loudness to measure.
TEST_F(LoudnessMeasureTest, NothingIsMeasuredOfAFileWithoutAudio)
{
    chooseSource("random.mp3");
    mapAndTell("random.mp3");
    EXPECT_FALSE(logged("start loudness thread"));
}

// Where Ctrl+, and Ctrl+. take a mark between two bursts of the speech-like song: into the pause
// before it and the pause after it; with nothing measured yet, nowhere.
TEST_F(LoudnessMeasureTest, PauseStepsLandInThePausesAround)
{
    chooseSource("speech_like.mp3");
    const std::shared_ptr<const PositionMap> song = map("speech_like.mp3");
    const std::vector<SoundStretch> pauses = speechLikePauses();
    const std::uint64_t mark = frameHearing(*song, (pauses[1].end + pauses[2].begin) / 2);
    mapAndTell("speech_like.mp3");
    EXPECT_FALSE(pauseStepTarget(state, mark, PauseDirection::later));

    ui.deliverLoudnessNews(handlers);
    const std::optional<std::uint64_t> earlier = pauseStepTarget(state, mark, PauseDirection::earlier);
    const std::optional<std::uint64_t> later = pauseStepTarget(state, mark, PauseDirection::later);
    ASSERT_TRUE(earlier && later);
    EXPECT_TRUE(frameWithin(*song, *earlier, pauses[1])) << *earlier;
    EXPECT_TRUE(frameWithin(*song, *later, pauses[2])) << *later;
}

// Ctrl+. moves the current mark into the pause after it, as the mark keys move it: heard at
// once; before the loudness is measured it stays where it is.
TEST_F(LoudnessMeasureTest, ThePauseKeyMovesTheCurrentMarkIntoThePause)
{
    chooseSource("speech_like.mp3");
    const std::shared_ptr<const PositionMap> song = map("speech_like.mp3");
    const std::vector<SoundStretch> pauses = speechLikePauses();
    const std::uint64_t mark = frameHearing(*song, (pauses[1].end + pauses[2].begin) / 2);
    mapAndTell("speech_like.mp3");
    state.startMark = SongFrame{mark};
    state.currentMark = Mark::start;

    handlers.pauseStepPressed(PauseDirection::later);
    EXPECT_EQ(state.startMark, SongPlace{SongFrame{mark}}) << "nothing measured yet";

    ui.deliverLoudnessNews(handlers);
    ui.log.clear();
    handlers.pauseStepPressed(PauseDirection::later);
    ASSERT_TRUE(std::holds_alternative<SongFrame>(*state.startMark));
    const std::uint64_t moved = std::get<SongFrame>(*state.startMark).value;
    EXPECT_TRUE(frameWithin(*song, moved, pauses[2])) << moved;
    EXPECT_TRUE(std::ranges::any_of(ui.log, [](const std::string& step) { return step.starts_with("play "); }))
        << "a moved start mark is heard at once";
}

// On a real thread, as the program runs it: what ThreadSanitizer checks of the hand-offs.
class RealLoudnessThreadTest : public LoudnessMeasureTest {
protected:
    // Takes the source and maps it, which starts its measure on the real thread.
    void takeAndMap(const std::string& name)
    {
        ui.view.choices.push_back(fixturePath(name));
        realHandlers.clicked(ControlId::sourceBrowseButton);
        mapAsThePlayerDoes(name);
        realHandlers.sourceMapped();
    }

    StdWorkThread thread;
    HandlerContext realContext{state, ui.view, ui.player, files, ui.maps, ui.cutThread, thread, makeMpg123Decoder};
    JobHandlers realHandlers{realContext};
};

TEST_F(RealLoudnessThreadTest, PartsArriveFromTheMeasuresThread)
{
    takeAndMap("music_break.mp3");
    const std::uint64_t frames = map("music_break.mp3")->frameCount();
    ASSERT_TRUE(pollFor([&] {
        ui.deliverLoudnessNews(realHandlers);
        return state.loudness.levels.size() == frames;
    }));
    realHandlers.closing();
    thread.join();
}

TEST_F(RealLoudnessThreadTest, ClosingWhileMeasuringCancelsTheThread)
{
    takeAndMap("music_break.mp3");
    realHandlers.closing();
    EXPECT_FALSE(state.loudnessMeasure) << "cancelled";
    thread.join();
    ui.deliverLoudnessNews(realHandlers);
    EXPECT_TRUE(state.loudness.levels.empty()) << "no part reaches a handler after closing";
}

} // namespace
