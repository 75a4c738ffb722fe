// SPDX-License-Identifier: MIT
// The cut on a real thread of its own, its news handed to the handlers on the test's thread as
// the window hands them on the GUI thread: what ThreadSanitizer checks of the hand-offs.
#include "window/std_work_thread.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "job/segment_cut.h"
#include "fakes/armed_job.h"
#include "fakes/fake_files.h"
#include "fakes/fake_ui.h"
#include "fakes/stalling_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Waits up to ten seconds for `condition`.
template <class Condition>
bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class RealCutThreadTest : public ::testing::Test, protected FakeUi {
protected:
    static constexpr std::size_t sourceLength = 20 << 20; // more than one block

    void SetUp() override
    {
        writeFile(source, patternBytes(sourceLength));
        writeFile(output, "earlier output");
        state = armedJob(source, output, 0, 100);
    }

    TempFolder folder;
    const std::string source = folder.file("source.mp3");
    const std::string output = folder.file("out.mp3");
    StallingFileAccess files;
    JobState state;
    StdWorkThread thread;
    HandlerContext context{state, view, player, files, maps, thread, decoders};
    JobHandlers handlers{context};
};

TEST_F(RealCutThreadTest, TheCutsOutcomeAndNewsReachTheHandlers)
{
    files.released = true;
    handlers.clicked(ControlId::cutButton);
    ASSERT_TRUE(waitFor([&] { return view.cutNews->endQueued(); }));
    deliverCutNews(handlers);

    ASSERT_EQ(view.told.size(), 1u);
    EXPECT_EQ(view.told[0].text, "分割成功!");
    EXPECT_TRUE(readFile(output) == patternBytes(sourceLength));
    EXPECT_FALSE(state.runningCut);
}

TEST_F(RealCutThreadTest, ClosingCancelsAStalledWrite)
{
    const std::set<std::string> namesBefore = folder.names();
    handlers.clicked(ControlId::cutButton);
    ASSERT_TRUE(waitFor([&] { return files.stalled.load(); }));
    handlers.closing();

    EXPECT_EQ(files.replacements, 1) << "closing waits for the cut's thread";
    EXPECT_EQ(readFile(output), "earlier output");
    EXPECT_EQ(folder.names(), namesBefore);
    deliverCutNews(handlers);
    EXPECT_TRUE(view.told.empty());
}

} // namespace
