#include "job/startup.h"

#include "job/window_events.h"
#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace {

class FakeWindow : public MainWindow {
public:
    explicit FakeWindow(CallLog& log) : log(log), fakeView(log) {}
    ~FakeWindow() override { log.push_back("window destroyed"); }
    JobView& view() override { return fakeView; }
    void connect(WindowEvents& handlers) override
    {
        log.push_back("connect");
        events = &handlers;
    }
    void raiseCreatedAndShow() override
    {
        events->created();
        log.push_back("show");
    }
    CallLog& log;
    FakeView fakeView;
    WindowEvents* events = nullptr;
};

class FakePlatform : public Platform {
public:
    void enterExecutableFolder() override { log.push_back("enter executable folder"); }
    std::unique_ptr<MainWindow> buildWindow() override
    {
        log.push_back("build window");
        return windowBuilds ? std::make_unique<FakeWindow>(log) : nullptr;
    }
    void runEventLoop() override
    {
        log.push_back("event loop");
        roundingDuringLoop = std::fegetround();
    }
    void showFatalError(const std::string& text) override { log.push_back("fatal " + text); }
    PreviewPlayer& player() override { return fakePlayer; }
    FileAccess& files() override { return fakeFiles; }
    PositionMaps& positionMaps() override { return maps; }

    CallLog log;
    FakePlayer fakePlayer{log};
    LoggingFileAccess fakeFiles{log};
    PositionMaps maps;
    bool windowBuilds = true;
    int roundingDuringLoop = -1;
};

} // namespace

TEST(StartupTest, RunsThroughStartAndEndInOrderAndExitsWithZero)
{
    FakePlatform platform;
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(runProgram(platform), 0);
    EXPECT_EQ(platform.log, (CallLog{"enter executable folder", "build window", "connect",
                                     "show title Quorvel1.0版", "show", "event loop", "window destroyed",
                                     "stop"}));
    EXPECT_EQ(platform.roundingDuringLoop, FE_TONEAREST);
}

TEST(StartupTest, AWindowThatCannotBeBuiltIsFatal)
{
    FakePlatform platform;
    platform.windowBuilds = false;
    EXPECT_EQ(runProgram(platform), -1);
    ASSERT_EQ(platform.log.size(), 4u);
    EXPECT_EQ(platform.log[1], "build window");
    EXPECT_EQ(platform.log[2].rfind("fatal ", 0), 0u);
    EXPECT_EQ(platform.log[3], "stop");
}
