// SPDX-License-Identifier: MIT
#include "job/startup.h"

#include "job/window_events.h"
#include "fakes/fake_files.h"
#include "fakes/handler_harness.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <filesystem>
#include <fstream>

namespace {

// Writes into the platform's shared CallLog, so its connecting, showing and destruction interleave
// with platform calls in one ordered record.
class FakeWindow : public MainWindow {
public:
    explicit FakeWindow(CallLog& log) : log(log), fakeView(log) {}
    ~FakeWindow() override { log.push_back("window destroyed"); }
    JobView& view() override { return fakeView; }
    // The handlers are kept for raiseCreatedAndShow, so connect must come first: events starts as
    // null.
    void connect(WindowEvents& handlers) override
    {
        log.push_back("connect");
        events = &handlers;
    }
    void raiseCreatedAndShow() override
    {
        // created() runs before "show" is logged, so the caption line it produces comes ahead of
        // "show" in the expected log.
        events->created();
        log.push_back("show");
    }
    CallLog& log;
    FakeView fakeView;
    WindowEvents* events = nullptr;
};

class FakePlatform : public Platform {
public:
    void enterExecutableFolder() override
    {
        log.push_back("enter executable folder");
        // The working folder changes only when a test sets executableFolder. Otherwise the call is
        // just logged.
        if (executableFolder)
            std::filesystem::current_path(*executableFolder);
    }
    std::unique_ptr<MainWindow> buildWindow() override
    {
        log.push_back("build window");
        // With windowBuilds false the platform yields no window, which runProgram must report as
        // fatal and answer with -1.
        return windowBuilds ? std::make_unique<FakeWindow>(log) : nullptr;
    }
    void runEventLoop() override
    {
        log.push_back("event loop");
        // Records the floating-point rounding mode in force while the loop runs, so a test can see
        // which mode runProgram left for the event loop.
        roundingDuringLoop = std::fegetround();
    }
    void showFatalError(const std::string& text) override { log.push_back("fatal " + text); }
    PreviewPlayer& player() override { return fakePlayer; }
    FileAccess& files() override { return fakeFiles; }
    PositionMaps& positionMaps() override { return maps; }
    WorkThread& cutThread() override { return fakeCutThread; }
    const FrameDecoderFactory& frameDecoders() override { return decoders; }

    // One log is shared by the player, file access, cut thread and windows, so the order of calls
    // across all of them can be checked.
    CallLog log;
    FakePlayer fakePlayer{log};
    LoggingFileAccess fakeFiles{log};
    PositionMaps maps;
    FakeWorkThread fakeCutThread{log};
    FrameDecoderFactory decoders;
    bool windowBuilds = true;
    std::optional<std::string> executableFolder; // where to go, when it matters
    // Stays -1 unless the event loop ran.
    int roundingDuringLoop = -1;
};

} // namespace

TEST(StartupTest, RunsThroughStartAndEndInOrderAndExitsWithZero)
{
    FakePlatform platform;
    // The test sets upward rounding first. The loop still has to see FE_TONEAREST, so runProgram
    // must set the mode itself.
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(runProgram(platform, std::nullopt), 0);
    EXPECT_EQ(platform.log, (CallLog{"enter executable folder", "build window", "connect",
                                     "show title Quorvel1.0版", "show", "event loop", "window destroyed",
                                     "stop"}));
    EXPECT_EQ(platform.roundingDuringLoop, FE_TONEAREST);
}

TEST(StartupTest, AWindowThatCannotBeBuiltIsFatal)
{
    FakePlatform platform;
    platform.windowBuilds = false;
    // After a failed build, exactly four calls happen: entering the folder, the build, a fatal
    // message and the stop. There is no connect, show or event loop.
    EXPECT_EQ(runProgram(platform, std::nullopt), -1);
    ASSERT_EQ(platform.log.size(), 4u);
    EXPECT_EQ(platform.log[1], "build window");
    EXPECT_EQ(platform.log[2].rfind("fatal ", 0), 0u);
    EXPECT_EQ(platform.log[3], "stop");
}

// The file to open is named against the folder the program was started in, not the one it
// goes to; it is taken once the window shows, before any event.
class StartupWithFile : public testing::Test {
protected:
    StartupWithFile()
    {
        // The file only needs to start with "ID3". The current folder becomes the start folder,
        // while executableFolder points elsewhere, so the name must be resolved before
        // enterExecutableFolder moves away.
        std::ofstream(started.file("歌.mp3")) << "ID3";
        std::filesystem::current_path(started.path());
        platform.executableFolder = executable.path();
    }
    // Restores the test binary's folder before the TempFolder members are destroyed.
    ~StartupWithFile() override { std::filesystem::current_path(testFolder); }

    // Declared first so it is initialised before anything changes the current folder.
    const std::filesystem::path testFolder = std::filesystem::current_path();
    TempFolder started;
    TempFolder executable;
    FakePlatform platform;
};

TEST_F(StartupWithFile, ARelativeNameIsTakenInTheFolderStartedIn)
{
    EXPECT_EQ(runProgram(platform, "歌.mp3"), 0);
    // The file is taken after "show" and before "event loop": a stop, cleared marks, no place
    // times, then the source shown and prepared under its full path in the start folder.
    EXPECT_EQ(platform.log, (CallLog{"enter executable folder", "build window", "connect", "show title Quorvel1.0版",
                                     "show", "stop", "clear marks", "show no place times", "show source " + started.file("歌.mp3"),
                                     "prepare " + started.file("歌.mp3"), "event loop", "window destroyed", "stop"}));
}

TEST_F(StartupWithFile, AMissingFileIsToldAndNoSourceIsTaken)
{
    EXPECT_EQ(runProgram(platform, "无.mp3"), 0);
    // A missing file is told with its full path, no source steps follow, and the exit code is
    // still 0.
    EXPECT_EQ(platform.log, (CallLog{"enter executable folder", "build window", "connect", "show title Quorvel1.0版",
                                     "show", "tell 文件不存在：\n" + started.file("无.mp3"), "event loop",
                                     "window destroyed", "stop"}));
}
