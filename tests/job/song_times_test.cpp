// SPDX-License-Identifier: MIT
#include "fakes/mapped_sources.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The real files and position map cache under the fake window and player.
using SongTimes = MappedSources;

// The time of the frame each percentage names, beside the song's length. The Info frame is no
// frame of sound (cbr_128k.mp3: 116 frames of 1152 samples, 3.03 s; with the Info frame 3.06),
// an MPEG 2 frame lasts 576 samples, and a VBR file's places go by its frames, not its bytes
// (quiet_then_loud.mp3: 461 frames, its bytes half-way through lie past 8 s).
struct TimesCase {
    const char* file;
    const char* atHalf;
    const char* atEnd;
};

class SongTimesOfFile : public SongTimes, public testing::WithParamInterface<TimesCase> {};

TEST_P(SongTimesOfFile, ShowOnceThePlayerHasMappedTheSource)
{
    const TimesCase& c = GetParam();
    chooseSource(c.file);
    mapAsThePlayerDoes(c.file);
    handlers.positionFeedback(0);
    ASSERT_EQ(ui.view.placeTimes.size(), 101u);
    const std::string length = std::string(" / ") + c.atEnd;
    EXPECT_EQ(ui.view.placeTimes[0], "0:00.0" + length);
    EXPECT_EQ(ui.view.placeTimes[50], c.atHalf + length);
    EXPECT_EQ(ui.view.placeTimes[100], c.atEnd + length);
}

INSTANTIATE_TEST_SUITE_P(Files, SongTimesOfFile,
                         testing::Values(TimesCase{"cbr_128k.mp3", "0:01.5", "0:03.0"},
                                         TimesCase{"mono_22k_mpeg2.mp3", "0:01.5", "0:03.1"},
                                         TimesCase{"quiet_then_loud.mp3", "0:06.0", "0:12.0"}),
                         [](const auto& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

// Walking a long file would hold the window: a report before the player has kept the map shows
// no times and builds none, and the next report shows them.
TEST_F(SongTimes, WaitForThePlayersMap)
{
    chooseSource("cbr_128k.mp3");
    handlers.positionFeedback(0);
    EXPECT_TRUE(ui.view.placeTimes.empty());
    const OpenedSource source = files.openSource(fixturePath("cbr_128k.mp3"));
    EXPECT_FALSE(ui.maps.keptMapOf(*source.file));

    mapAsThePlayerDoes("cbr_128k.mp3");
    handlers.positionFeedback(1);
    EXPECT_EQ(ui.view.placeTimes.size(), 101u);
}

// The map still kept is the old source's until the new one is mapped: it gives the new one no
// times.
TEST_F(SongTimes, NewSourceForgetsTheOldTimes)
{
    chooseSource("cbr_128k.mp3");
    mapAsThePlayerDoes("cbr_128k.mp3");
    handlers.positionFeedback(0);
    ASSERT_FALSE(ui.view.placeTimes.empty());

    chooseSource("quiet_then_loud.mp3");
    EXPECT_TRUE(ui.view.placeTimes.empty());
    handlers.positionFeedback(0);
    EXPECT_TRUE(ui.view.placeTimes.empty());
    mapAsThePlayerDoes("quiet_then_loud.mp3");
    handlers.positionFeedback(0);
    EXPECT_EQ(ui.view.placeTimes[100], "0:12.0 / 0:12.0");
}

// The player maps a source as soon as it is taken, however it is taken, and its news shows
// the times before anything plays.
TEST_F(SongTimes, ShowAtTheNewsThatThePlayerMappedTheSource)
{
    const std::string path = fixturePath("cbr_128k.mp3");
    const std::function<void()> takings[] = {
        [&] { chooseSource("cbr_128k.mp3"); },
        [&] { handlers.sourceDropped(path); },
        [&] { handlers.openAtStart(path); },
    };
    for (const auto& take : takings) {
        ui.log.clear();
        take();
        EXPECT_EQ(ui.log.back(), "prepare " + path);
        EXPECT_EQ(ui.player.lastTarget, ui.view.target);
        EXPECT_TRUE(ui.view.placeTimes.empty());
        mapAsThePlayerDoes("cbr_128k.mp3");
        handlers.sourceMapped();
        ASSERT_EQ(ui.view.placeTimes.size(), 101u);
        EXPECT_EQ(ui.view.placeTimes[100], "0:03.0 / 0:03.0");
    }
}

// News of a source left since (its preparation finished before the next was taken) gives the
// new source no times: they are those of the file the job holds, as it is now.
TEST_F(SongTimes, NewsOfAnOldSourceShowsNothingForTheNewOne)
{
    chooseSource("cbr_128k.mp3");
    chooseSource("quiet_then_loud.mp3");
    mapAsThePlayerDoes("cbr_128k.mp3");
    handlers.sourceMapped();
    EXPECT_TRUE(ui.view.placeTimes.empty());
    EXPECT_FALSE(state.songMap);

    mapAsThePlayerDoes("quiet_then_loud.mp3");
    handlers.sourceMapped();
    EXPECT_EQ(ui.view.placeTimes[100], "0:12.0 / 0:12.0");
}

TEST_F(SongTimes, FileWithoutMpegAudioHasNone)
{
    chooseSource("random.mp3");
    mapAsThePlayerDoes("random.mp3");
    ui.log.clear();
    handlers.positionFeedback(100);
    EXPECT_EQ(ui.log, (CallLog{"show no place times", "show play position 100"}));
    handlers.positionFeedback(100);
    EXPECT_EQ(ui.log.size(), 3u) << "known to have none, the file is not looked at again";
}

} // namespace
