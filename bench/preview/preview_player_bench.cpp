// SPDX-License-Identifier: MIT
// Benchmarks of the preview player on a five-minute file (the first argument):
//  - SliderRestart/FILE: stop then play from a new percentage, as a slider drag does it, with
//    the program's player (mpg123 + SDL), on the five-minute file and on each longer file named
//    after it: time on the calling thread, and how soon the first report of the new playback
//    arrives after play() was called. A first playback builds the file's position map before
//    the timing, as in the program; how soon its first report came is noted too.
//  - DecodingCost: the whole file through the player's pipeline into an unpaced output,
//    against `mpg123 -t` (decode, no output) on the same file in the same run: CPU seconds.
//  - PlaybackCpu: the CPU of the whole process while the program's player plays ten seconds
//    in real time, in percent of one core.
//  - PlaybackMemory: how much a running playback adds to the resident memory, the first one
//    (which also opens the device) and a later one.
//  - Stress: 2,000 restarts in a row: resident memory growth between restart 200 and 2,000.

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "window/preview_player_factory.h"
#include "engine/clock_paced_output.h"
#include "engine/decoding_preview_player.h"
#include "engine/feedback_target.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string fiveMinuteFile;
// What every player here reads through; the maps keep the long file's map once it is built.
const auto files = std::make_shared<PosixFileAccess>();
PositionMaps maps;

// Notes when the first report arrived and whether the end report has.
class StampingTarget : public FeedbackTarget {
public:
    bool exists() const override { return true; }
    void post(std::int32_t value) override
    {
        {
            std::lock_guard lock(mutex_);
            if (reports_++ == 0)
                firstAt_ = Clock::now();
            ended_ = value == 100;
        }
        posted_.notify_all();
    }
    void mapped() override {}
    void unheard() override {}
    Clock::time_point waitForReports(int count)
    {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return reports_ >= count; });
        return firstAt_;
    }
    void waitForEnd()
    {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    int reports_ = 0;
    bool ended_ = false;
    Clock::time_point firstAt_;
};

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpuSeconds(const rusage& usage)
{
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

rusage usageOfThisProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double cpuSecondsOfThisProcess()
{
    return cpuSeconds(usageOfThisProcess());
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds that `mpg123 -q -t FILE` takes; negative when it cannot be run.
double mpg123TestDecodeCpuSeconds()
{
    std::vector<std::string> args{"mpg123", "-q", "-t", fiveMinuteFile};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "mpg123", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpuSeconds(usage);
}

// A first playback of `path`, long enough for the device to open and play. Gives the
// milliseconds from play() to its first report, which follows building the position map when
// the player's maps do not hold it yet.
double warmUp(PreviewPlayer& player, const std::string& path)
{
    auto target = std::make_shared<StampingTarget>();
    const auto called = Clock::now();
    player.play(path, 10, target);
    const double firstReportMs = milliseconds(target->waitForReports(1) - called);
    std::this_thread::sleep_for(200ms); // the device has opened and is playing
    player.stop();
    return firstReportMs;
}

void SliderRestart(benchmark::State& state, const std::string& path)
{
    PositionMaps sourceMaps; // empty, so that the first playback builds the map
    const auto player = makePreviewPlayer(files, sourceMaps);
    state.counters["first_play_report_ms"] = warmUp(*player, path);
    std::vector<double> callMs;
    std::vector<double> firstReportMs;
    int step = 0;
    for (auto _ : state) {
        auto target = std::make_shared<StampingTarget>();
        const std::int32_t start = (step++ * 7) % 101;
        const auto called = Clock::now();
        player->stop();
        player->play(path, start, target);
        const auto returned = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(returned - called).count());
        callMs.push_back(milliseconds(returned - called));
        firstReportMs.push_back(milliseconds(target->waitForReports(1) - called));
    }
    state.counters["call_median_ms"] = median(callMs);
    state.counters["call_max_ms"] = *std::max_element(callMs.begin(), callMs.end());
    state.counters["first_report_median_ms"] = median(firstReportMs);
    state.counters["first_report_max_ms"] = *std::max_element(firstReportMs.begin(), firstReportMs.end());
}

void DecodingCost(benchmark::State& state)
{
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        DecodingPreviewPlayer player(makeMpg123Decoder, std::make_unique<ClockPacedOutput>(ClockPacedOutput::unpaced),
                                     files, maps);
        auto target = std::make_shared<StampingTarget>();
        const double before = cpuSecondsOfThisProcess();
        player.play(fiveMinuteFile, 0, target);
        target->waitForEnd();
        const double cpu = cpuSecondsOfThisProcess() - before;
        state.SetIterationTime(cpu);
        ours += cpu;
        reference += mpg123TestDecodeCpuSeconds();
    }
    const double runs = double(state.iterations());
    state.counters["ours_cpu_s"] = ours / runs;
    state.counters["mpg123_t_cpu_s"] = reference / runs;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(DecodingCost)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Ten seconds from the middle of the file, the device open from a first playback: the decoding
// thread, the sound output and SDL's audio thread together. The voluntary context switches
// count how often the process's threads went to sleep, waiting for the device or the clock.
void PlaybackCpu(benchmark::State& state)
{
    const auto player = makePreviewPlayer(files, maps);
    warmUp(*player, fiveMinuteFile);
    double totalCpu = 0;
    double totalWall = 0;
    long switches = 0;
    for (auto _ : state) {
        auto target = std::make_shared<StampingTarget>();
        const rusage before = usageOfThisProcess();
        const auto started = Clock::now();
        player->play(fiveMinuteFile, 50, target);
        std::this_thread::sleep_for(10s);
        player->stop();
        const rusage after = usageOfThisProcess();
        const double cpu = cpuSeconds(after) - cpuSeconds(before);
        state.SetIterationTime(cpu);
        totalCpu += cpu;
        totalWall += std::chrono::duration<double>(Clock::now() - started).count();
        switches += after.ru_nvcsw - before.ru_nvcsw;
    }
    state.counters["cpu_percent"] = 100 * totalCpu / totalWall;
    state.counters["sleeps_per_s"] = double(switches) / totalWall;
}
BENCHMARK(PlaybackCpu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The resident memory's peak over half a second of playback from the middle, less `before`.
double addedByAPlayback(PreviewPlayer& player, double before)
{
    auto target = std::make_shared<StampingTarget>();
    player.play(fiveMinuteFile, 50, target);
    double peak = before;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(10ms);
        peak = std::max(peak, residentMiB());
    }
    player.stop();
    return peak - before;
}

// The first playback also starts SDL's audio and opens the device; later ones reuse both.
void PlaybackMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const auto player = makePreviewPlayer(files, maps);
        state.counters["first_playback_added_MiB"] = addedByAPlayback(*player, residentMiB());
        state.counters["next_playback_added_MiB"] = addedByAPlayback(*player, residentMiB());
    }
}
BENCHMARK(PlaybackMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void Stress(benchmark::State& state)
{
    const auto player = makePreviewPlayer(files, maps);
    warmUp(*player, fiveMinuteFile);
    for (auto _ : state) {
        auto target = std::make_shared<StampingTarget>();
        double afterWarmUp = 0;
        for (int i = 0; i < 2000; ++i) {
            player->play(fiveMinuteFile, (i * 13) % 101, target);
            if (i == 199)
                afterWarmUp = residentMiB();
        }
        target->waitForReports(1);
        player->stop();
        state.counters["growth_200_to_2000_MiB"] = residentMiB() - afterWarmUp;
    }
}
BENCHMARK(Stress)->Iterations(1)->Unit(benchmark::kMillisecond);

void registerSliderRestart(const std::string& path)
{
    const std::string name = "SliderRestart/" + std::filesystem::path(path).filename().string();
    benchmark::RegisterBenchmark(name.c_str(), SliderRestart, path)
        ->UseManualTime()
        ->Iterations(300)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s FIVE_MINUTE_MP3 [LONGER_MP3...] [benchmark options...]\n", argv[0]);
        return 2;
    }
    // The files come first; what follows them is Google Benchmark's.
    int named = 1;
    while (named < argc && argv[named][0] != '-')
        registerSliderRestart(argv[named++]);
    fiveMinuteFile = argv[1];
    argv[named - 1] = argv[0];
    argc -= named - 1;
    argv += named - 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
