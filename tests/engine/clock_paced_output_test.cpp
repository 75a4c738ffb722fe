// SPDX-License-Identifier: MIT
#include "engine/clock_paced_output.h"

#include "fakes/manual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr PcmFormat stereo44{44100, 2};
// A rate at which long stretches of sound take little memory.
constexpr PcmFormat mono100{100, 1};

std::vector<std::int16_t> soundOf(std::chrono::duration<double> length, PcmFormat format = stereo44)
{
    return std::vector<std::int16_t>(std::size_t(length.count() * format.sampleRate) * std::size_t(format.channels));
}

template <typename Action>
Clock::duration timed(Action action)
{
    const auto start = Clock::now();
    action();
    return Clock::now() - start;
}

// Only lower bounds are checked, each from before the first write of the sound it counts:
// the clock must hold the writer back at least this long, however slow the machine, and a
// wait that ended late must not shorten the next one's measure.
TEST(ClockPacedOutput, WriteReturnsOnceNoMoreThanATenthOfASecondIsQueued)
{
    ClockPacedOutput output(10.0);
    output.begin();
    const auto second = soundOf(1s);
    const auto start = Clock::now();
    // 1 s of sound at ten times real time: 0.9 s of it must have played, 90 ms of clock.
    output.write(second, stereo44);
    EXPECT_GE(Clock::now() - start, 89ms);
    // The next second waits for all of the first one and 0.9 s of itself.
    output.write(second, stereo44);
    EXPECT_GE(Clock::now() - start, 189ms);
}

TEST(ClockPacedOutput, DurationFollowsRateAndChannels)
{
    ClockPacedOutput output(10.0);
    output.begin();
    // 22050 mono samples at 11025 Hz are 2 s of sound: 0.19 s of clock before the queue
    // holds no more than 0.1 s.
    const PcmFormat mono11{11025, 1};
    EXPECT_GE(timed([&] { output.write(soundOf(2s, mono11), mono11); }), 189ms);
}

TEST(ClockPacedOutput, DrainWaitsUntilEverythingHasPlayed)
{
    ClockPacedOutput output(1.0);
    output.begin();
    // The write is under the limit and does not wait; the drain waits for all of it.
    EXPECT_GE(timed([&] {
                  output.write(soundOf(80ms), stereo44);
                  output.drain();
              }),
              79ms);
}

TEST(ClockPacedOutput, UnpacedNeverWaits)
{
    ClockPacedOutput output(ClockPacedOutput::unpaced);
    output.begin();
    const auto minute = soundOf(60s, mono100);
    for (int i = 0; i < 60; ++i)
        output.write(minute, mono100); // an hour of sound
    output.drain();
}

TEST(ClockPacedOutput, PausedQueueHoldsWriterAndDrainUntilCutOff)
{
    ManualClock clock;
    ClockPacedOutput output(1000.0, clock); // even this fast, a paused queue never empties
    output.begin();
    output.write(soundOf(50ms), stereo44);
    output.pause();
    output.pause();
    std::atomic<int> returned = 0;
    std::thread writer([&] {
        output.write(soundOf(1s), stereo44);
        ++returned;
        output.drain();
        ++returned;
    });
    EXPECT_TRUE(clock.waitUntilWaiting(1));
    clock.advance(100ms); // 100 s of sound at this speed
    EXPECT_TRUE(clock.waitUntilWaiting(1)) << "the writer waits again";
    EXPECT_EQ(returned, 0);
    output.cutOff();
    writer.join();
    EXPECT_EQ(returned, 2);
}

TEST(ClockPacedOutput, CutOffWakesAWriterWaitingForTheClock)
{
    ManualClock clock;
    ClockPacedOutput output(1.0, clock);
    output.begin();
    std::thread writer([&] { output.write(soundOf(3600s, mono100), mono100); });
    EXPECT_TRUE(clock.waitUntilWaiting(1));
    output.cutOff();
    writer.join();
}

TEST(ClockPacedOutput, AfterCutOffEverythingReturnsUntilBegin)
{
    ClockPacedOutput output(1.0);
    output.begin();
    output.pause();
    output.cutOff();
    output.write(soundOf(3600s, mono100), mono100);
    output.drain();

    output.begin(); // not paused, nothing queued, paced again
    EXPECT_GE(timed([&] { output.write(soundOf(150ms), stereo44); }), 49ms);
}

// Each cue runs as the clock reaches the sample written after it, the last one as the sound
// ends, and the samples heard follow the clock; paused, both stand still, and a cut-off playback
// runs none of its cues.
TEST(ClockPacedOutput, CuesRunAsTheClockReachesTheirSound)
{
    ManualClock clock;
    ClockPacedOutput output(1.0, clock);
    output.begin();
    std::mutex mutex;
    std::vector<std::pair<int, Clock::time_point>> ran; // which cue, at what time of the clock
    const auto cueNumbered = [&](int number) {
        return [&, number] {
            std::lock_guard lock(mutex);
            ran.emplace_back(number, clock.now());
        };
    };
    const Clock::time_point start = clock.now();
    std::thread writer([&] {
        output.cue(cueNumbered(1)); // before the first sample
        output.write(soundOf(40ms), stereo44);
        output.cue(cueNumbered(2));
        output.write(soundOf(40ms), stereo44);
        output.cue(cueNumbered(3)); // the end of the sound
        output.drain();
    });
    const auto ranSoFar = [&] {
        std::lock_guard lock(mutex);
        return ran;
    };
    for (auto moved = 0ms; moved < 80ms; moved += 10ms) {
        ASSERT_TRUE(clock.waitUntilWaiting(1));
        if (moved == 20ms) {
            EXPECT_EQ(output.samplesHeard(), 44100u * 20 / 1000);
        }
        clock.advance(10ms);
    }
    writer.join();
    const std::vector<std::pair<int, Clock::time_point>> expected{
        {1, start}, {2, start + 40ms}, {3, start + 80ms}};
    EXPECT_EQ(ranSoFar(), expected);
    EXPECT_EQ(output.samplesHeard(), 44100u * 80 / 1000);

    output.begin();
    ran.clear();
    std::thread paused([&] {
        output.write(soundOf(40ms), stereo44);
        output.cue(cueNumbered(4));
        output.write(soundOf(40ms), stereo44);
        output.drain();
    });
    ASSERT_TRUE(clock.waitUntilWaiting(1));
    clock.advance(20ms);
    ASSERT_TRUE(clock.waitUntilWaiting(1));
    output.pause();
    clock.advance(1s);
    ASSERT_TRUE(clock.waitUntilWaiting(1));
    EXPECT_EQ(output.samplesHeard(), 44100u * 20 / 1000) << "what was heard when paused";
    output.cutOff();
    paused.join();
    EXPECT_TRUE(ranSoFar().empty()) << "the cue's sound was never heard";
}

} // namespace
