// SPDX-License-Identifier: MIT
#include "engine/fallback_sound_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Notes each call it gets; a write as "write N", N the number of samples.
class RecordedCalls {
public:
    explicit RecordedCalls(Calls& calls) : calls_(calls) {}
    void note(std::string call) { calls_.push_back(std::move(call)); }
    void noteWrite(std::span<const std::int16_t> samples) { note("write " + std::to_string(samples.size())); }

private:
    Calls& calls_;
};

// A device that plays, or not, as told: its writes and drains give `answers` in turn, then
// true. Once it has answered false, it says it would not open when `opens` is false.
class ScriptedDevice : public SoundDevice {
public:
    ScriptedDevice(Calls& calls, std::deque<bool> answers, bool opens = true)
        : calls_(calls), answers_(std::move(answers)), opens_(opens)
    {
    }
    void begin() override { calls_.note("begin"); }
    bool write(std::span<const std::int16_t> samples, PcmFormat) override
    {
        calls_.noteWrite(samples);
        return answer();
    }
    void cue(HeardCue) override { calls_.note("cue"); }
    bool drain() override
    {
        calls_.note("drain");
        return answer();
    }
    void pause() override { calls_.note("pause"); }
    void cutOff() override { calls_.note("cutOff"); }
    std::uint64_t samplesHeard() const override { return 0; }
    bool unavailable() const override { return !opens_; }

private:
    bool answer()
    {
        if (answers_.empty())
            return true;
        const bool next = answers_.front();
        answers_.pop_front();
        return next;
    }
    RecordedCalls calls_;
    std::deque<bool> answers_;
    bool opens_;
};

class RecordedStandIn : public SoundOutput {
public:
    explicit RecordedStandIn(Calls& calls) : calls_(calls) {}
    void begin() override { calls_.note("begin"); }
    void write(std::span<const std::int16_t> samples, PcmFormat) override { calls_.noteWrite(samples); }
    void cue(HeardCue) override { calls_.note("cue"); }
    void drain() override { calls_.note("drain"); }
    void pause() override { calls_.note("pause"); }
    void cutOff() override { calls_.note("cutOff"); }
    std::uint64_t samplesHeard() const override { return 0; }

private:
    RecordedCalls calls_;
};

struct FallbackCase {
    const char* name;
    std::deque<bool> deviceAnswers; // to writes and drains in turn, then true
    // What the player does: "begin", "write" (of 1, 2, 3... samples), "cue", "drain", "pause",
    // "cutOff".
    Calls steps;
    Calls device;  // what reaches the device
    Calls standIn; // what reaches the stand-in
};

class Fallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, SoundGoesToTheDeviceUntilItCannotPlayThenToTheStandIn)
{
    const FallbackCase& c = GetParam();
    Calls device;
    Calls standIn;
    FallbackSoundOutput output(std::make_unique<ScriptedDevice>(device, c.deviceAnswers),
                               std::make_unique<RecordedStandIn>(standIn));
    std::size_t writes = 0;
    for (const std::string& step : c.steps) {
        if (step == "begin")
            output.begin();
        else if (step == "write")
            output.write(std::vector<std::int16_t>(++writes), PcmFormat{44100, 2});
        else if (step == "cue")
            output.cue([] {});
        else if (step == "drain")
            output.drain();
        else if (step == "pause")
            output.pause();
        else if (step == "cutOff")
            output.cutOff();
    }
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(standIn, c.standIn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fallback,
    testing::Values(
        FallbackCase{"DeviceThatPlays", {}, {"begin", "write", "write", "drain"},
                     {"begin", "write 1", "write 2", "drain"}, {"begin"}},
        FallbackCase{"NoDevice", {false}, {"begin", "write", "write", "drain"},
                     {"begin", "write 1"}, {"begin", "write 1", "write 2", "drain"}},
        FallbackCase{"DeviceFailsWhilePlaying", {true, false}, {"begin", "write", "write", "write", "drain"},
                     {"begin", "write 1", "write 2"}, {"begin", "write 2", "write 3", "drain"}},
        // The cues go where the sound goes.
        FallbackCase{"CuesFollowTheSound", {true, false}, {"begin", "cue", "write", "cue", "write", "cue", "drain"},
                     {"begin", "cue", "write 1", "cue", "write 2"}, {"begin", "write 2", "cue", "drain"}},
        FallbackCase{"DeviceFailsWhileDraining", {true, false}, {"begin", "write", "drain"},
                     {"begin", "write 1", "drain"}, {"begin", "drain"}},
        // The stand-in takes over in the state the playback is in.
        FallbackCase{"DeviceFailsWhilePaused", {true, false}, {"begin", "write", "pause", "write", "cutOff"},
                     {"begin", "write 1", "pause", "write 2", "cutOff"}, {"begin", "pause", "write 2", "cutOff"}},
        FallbackCase{"NextPlaybackTriesTheDeviceAgain", {false}, {"begin", "write", "drain", "begin", "write", "drain"},
                     {"begin", "write 1", "begin", "write 2", "drain"}, {"begin", "write 1", "drain", "begin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The output misses a device only once the stand-in plays for one that would not open; a
// device that failed while it played is still there for the next playback.
TEST(FallbackDevice, IsMissingOnlyWhenItWouldNotOpen)
{
    struct Case {
        const char* name;
        std::deque<bool> deviceAnswers;
        bool opens;
        bool missingAfterWrite;
    };
    const Case cases[] = {{"plays", {}, true, false},
                          {"would not open", {false}, false, true},
                          {"failed while playing", {false}, true, false}};
    for (const Case& c : cases) {
        Calls calls;
        FallbackSoundOutput output(std::make_unique<ScriptedDevice>(calls, c.deviceAnswers, c.opens),
                                   std::make_unique<RecordedStandIn>(calls));
        output.begin();
        EXPECT_FALSE(output.deviceMissing()) << c.name << ", before any sound";
        output.write(std::vector<std::int16_t>(2), PcmFormat{44100, 2});
        EXPECT_EQ(output.deviceMissing(), c.missingAfterWrite) << c.name;
    }
}

} // namespace
