// SPDX-License-Identifier: MIT
// The one entry of every handler: nothing is handled once the window is closing, and a
// handler that runs out of memory or threads ends with an error box.
#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

#include <new>
#include <system_error>

namespace {

const std::string source = "/music/歌.mp3";

class JobHandlersTest : public testing::Test {
protected:
    JobHandlersTest() { h.state.sourcePath = source; }
    HandlerHarness h;
};

// Neither a report queued before the close nor a click starts anything while the window
// disappears.
TEST_F(JobHandlersTest, ClosingEndsThePreviewAndNothingIsHandledAfterIt)
{
    h.markStretch(10, 30);
    h.log.clear();
    h.handlers.closing();
    EXPECT_EQ(h.log, CallLog{"stop without waiting"});

    h.reports({30, 40});
    h.click(ControlId::playButton);
    h.dragSliderTo(50);
    h.handlers.closing();
    EXPECT_EQ(h.log, CallLog{"stop without waiting"});
    EXPECT_EQ(h.state.playPosition, 30);
}

std::system_error noThreadLeft()
{
    return std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

struct FailureCase {
    const char* name;
    std::function<void()> failure; // thrown by the player's play
    std::function<void(HandlerHarness&)> trigger;
    std::string text;
};

class HandlerFailureTest : public JobHandlersTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HandlerFailureTest, ShowsAnErrorBoxAndTheWindowCarriesOn)
{
    h.markStretch(10, 30);
    h.player.failure = GetParam().failure;
    GetParam().trigger(h);
    ASSERT_EQ(h.view.told.size(), 1u);
    EXPECT_EQ(h.view.told[0].text, GetParam().text);
    EXPECT_EQ(h.view.told[0].kind, MessageKind::error);
    EXPECT_EQ(h.view.told[0].title, "Quorvel1.0版");

    h.player.failure = nullptr;
    h.log.clear();
    h.report(29);
    EXPECT_EQ(h.view.playPosition, 29);
    h.click(ControlId::playButton);
    EXPECT_EQ(h.log.back(), "play " + source + " 10 looping 10 to 30") << "the loop stopped working";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HandlerFailureTest,
    testing::Values(FailureCase{"OutOfMemoryOnPlay", [] { throw std::bad_alloc(); },
                                [](HandlerHarness& h) { h.click(ControlId::playButton); },
                                "内存不足，操作未能完成。"},
                    FailureCase{"NoThreadForTheStretchsAudition", [] { throw noThreadLeft(); },
                                [](HandlerHarness& h) { h.click(ControlId::endMarkButton); },
                                "操作未能完成：" + noThreadLeft().code().message()},
                    FailureCase{"NoThreadForASliderStep", [] { throw noThreadLeft(); },
                                [](HandlerHarness& h) { h.dragSliderTo(50); },
                                "操作未能完成：" + noThreadLeft().code().message()}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
