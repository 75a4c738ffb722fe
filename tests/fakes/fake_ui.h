// SPDX-License-Identifier: MIT
#pragma once

// Fakes of the window's seam and of the player for driving handlers without a toolkit. Each
// notes what the handlers ask of it in one shared log, a sentence a step, so tests can check
// the order of the steps; the view also keeps what the window would show.

#include "job/handler_context.h"
#include "job/job_view.h"
#include "job/window_events.h"
#include "job/work_thread.h"
#include "engine/audio_decoder.h"
#include "engine/feedback_target.h"
#include "engine/position_map.h"
#include "engine/preview_player.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using CallLog = std::vector<std::string>;

class FakeFeedbackTarget : public FeedbackTarget {
public:
    bool exists() const override { return true; }
    void post(std::int32_t value) override { posted.push_back(value); }
    void mapped() override {}
    void unheard() override {}
    std::vector<std::int32_t> posted;
};

// A place as the log tells it: "37" for a whole percentage, "frame 1234", "1.5 s".
inline std::string describe(const SongPlace& place)
{
    if (const auto* percent = std::get_if<Percent>(&place))
        return std::to_string(percent->value);
    if (const auto* frame = std::get_if<SongFrame>(&place))
        return "frame " + std::to_string(frame->value);
    std::ostringstream seconds;
    seconds << std::get<Seconds>(place).value << " s";
    return seconds.str();
}

inline void PrintTo(const SongPlace& place, std::ostream* out)
{
    *out << describe(place);
}

inline void PrintTo(const FrameMarkText& shown, std::ostream* out)
{
    *out << '"' << shown.text << "\" with the tip \"" << shown.tip << '"';
}

// One piece of news of the cut's thread: a percentage written, or nullopt for its end.
using CutNews = std::optional<std::int32_t>;

// Queues the cut's news, from any thread, until a test hands them to the handlers (see
// deliverCutNews).
class FakeCutNewsTarget : public CutNewsTarget {
public:
    void progressed(std::int32_t percent) override { queue(percent); }
    void ended() override { queue(std::nullopt); }
    // The oldest news, taken from the queue; nothing when none is queued.
    std::optional<CutNews> take()
    {
        std::lock_guard lock(mutex);
        if (queued.empty())
            return std::nullopt;
        const CutNews news = queued.front();
        queued.pop_front();
        return news;
    }
    bool endQueued() const
    {
        std::lock_guard lock(mutex);
        return std::find(queued.begin(), queued.end(), std::nullopt) != queued.end();
    }

private:
    void queue(CutNews news)
    {
        std::lock_guard lock(mutex);
        queued.push_back(news);
    }
    mutable std::mutex mutex;
    std::deque<CutNews> queued;
};

// Runs each piece of work on the calling thread: at once when started, or, while `holding`,
// only when a test calls runHeld() or the handlers join it.
class FakeWorkThread : public WorkThread {
public:
    explicit FakeWorkThread(CallLog& log, std::string name = "cut") : log(log), name(std::move(name)) {}
    void start(std::function<void()> work) override
    {
        log.push_back("start " + name + " thread");
        held = std::move(work);
        if (!holding)
            runHeld();
    }
    void join() override
    {
        log.push_back("join " + name + " thread");
        runHeld();
    }
    void runHeld()
    {
        if (held)
            std::exchange(held, nullptr)();
    }
    CallLog& log;
    const std::string name;
    bool holding = false;
    std::function<void()> held;
};

// Queues the parts of the loudness measure, from any thread, until a test hands them to the
// handlers (see deliverLoudnessNews).
class FakeLoudnessNewsTarget : public LoudnessNewsTarget {
public:
    struct News {
        std::uint64_t measure;
        LoudnessPart part;
    };
    void measured(std::uint64_t measure, LoudnessPart part) override
    {
        std::lock_guard lock(mutex);
        queued.push_back({measure, std::move(part)});
    }
    // The news queued so far, taken from the queue.
    std::deque<News> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(queued, {});
    }

private:
    std::mutex mutex;
    std::deque<News> queued;
};

// The stretch the marker strip shows, as shares of the song in percent.
struct Stretch {
    double start;
    double end;
    bool operator==(const Stretch&) const = default;
};

inline void PrintTo(const Stretch& stretch, std::ostream* out)
{
    *out << stretch.start << " to " << stretch.end;
}

class FakeView : public JobView {
public:
    explicit FakeView(CallLog& log) : log(log) {}

    void showTitle(const std::string& text) override
    {
        log.push_back("show title " + text);
        title = text;
    }
    void showPlayPosition(std::int32_t position) override
    {
        log.push_back("show play position " + std::to_string(position));
        playPosition = position;
    }
    // Logs a whole percentage as its number, a frame as its label's text.
    void showMark(Mark mark, const ShownMark& shown) override
    {
        const auto* frame = std::get_if<FrameMarkText>(&shown);
        log.push_back(std::string(mark == Mark::start ? "show start mark " : "show end mark ") +
                      (frame ? frame->text : std::to_string(std::get<std::int32_t>(shown))));
        (mark == Mark::start ? startMark : endMark) = shown;
    }
    void showCurrentMark(Mark mark) override
    {
        log.push_back(mark == Mark::start ? "show current mark start" : "show current mark end");
        currentMark = mark;
    }
    void showStretch(double start, double end) override
    {
        std::ostringstream step;
        step << "show stretch " << start << " to " << end;
        log.push_back(step.str());
        stretch = Stretch{start, end};
    }
    void hideStretch() override
    {
        log.push_back("hide stretch");
        stretch.reset();
    }
    void clearMarks() override
    {
        log.push_back("clear marks");
        startMark.reset();
        endMark.reset();
        currentMark.reset();
        stretch.reset();
    }
    // Logs the first and last time, which are those of 0% and 100%.
    void showPlaceTimes(const std::vector<std::string>& times) override
    {
        log.push_back(times.empty() ? "show no place times"
                                    : "show place times " + times.front() + " to " + times.back());
        placeTimes = times;
    }
    // Logs how much of the song is measured.
    void showLoudness(const SongLoudness& shown) override
    {
        log.push_back(shown.levels.empty() ? "show no loudness"
                                           : "show loudness of " + std::to_string(shown.levels.size()) + " of " +
                                                 std::to_string(shown.frameCount) + " frames");
        loudness = shown;
    }
    void showSourcePath(const std::string& path) override
    {
        log.push_back("show source " + path);
        sourcePath = path;
    }
    void showOutputPath(const std::string& path) override
    {
        log.push_back("show output " + path);
        outputPath = path;
    }
    void showCutProgress(std::int32_t percent) override
    {
        log.push_back("show cut progress " + std::to_string(percent));
        cutProgress = percent;
    }
    void resetCutProgress() override
    {
        log.push_back("reset cut progress");
        cutProgress = 0;
    }
    void tell(const Message& message) override
    {
        log.push_back("tell " + message.text);
        told.push_back(message);
        if (whileTelling)
            whileTelling(); // events handled nested in the box's wait
    }
    // Answers with the next scripted choice: a path confirms it, nullopt cancels.
    std::optional<std::string> chooseFile(FileDialogKind kind, std::span<const FileType> types,
                                          const std::optional<std::string>& proposed) override
    {
        std::string step = kind == FileDialogKind::open ? "choose a file to open:" : "choose a file to save:";
        for (const FileType& type : types)
            step += " " + type.description + " " + type.pattern;
        if (proposed)
            step += ", proposing " + *proposed;
        log.push_back(step);
        if (whileChoosing)
            whileChoosing(); // events handled nested in the dialog's wait
        std::optional<std::string> choice = choices.empty() ? std::nullopt : choices.front();
        if (!choices.empty())
            choices.pop_front();
        return choice;
    }
    std::shared_ptr<FeedbackTarget> playPositionTarget() override { return target; }
    std::shared_ptr<CutNewsTarget> cutNewsTarget() override { return cutNews; }
    // Logs the tooltip's summary, each line break as "; ".
    void showSettings(const MenuSettings& shown) override
    {
        std::string summary = settingsSummary(shown);
        for (std::size_t at = summary.find('\n'); at != std::string::npos; at = summary.find('\n', at))
            summary.replace(at, 1, "; ");
        log.push_back("show settings " + (summary.empty() ? "at their defaults" : summary));
        settings = shown;
    }
    std::optional<std::int32_t> keptSetting(Setting setting) override
    {
        const auto found = kept.find(setting);
        return found == kept.end() ? std::nullopt : std::optional(found->second);
    }
    void keepSetting(Setting setting, std::int32_t value) override
    {
        log.push_back("keep " + std::string(menuOf(setting).name) + " " + std::to_string(value));
        kept[setting] = value;
    }
    std::shared_ptr<LoudnessNewsTarget> loudnessNewsTarget() override { return loudnessNews; }

    CallLog& log;
    // What the window shows; a mark or stretch that is not shown is nullopt.
    std::string title;
    std::int32_t playPosition = 0;
    std::optional<ShownMark> startMark;
    std::optional<ShownMark> endMark;
    std::optional<Mark> currentMark;
    std::optional<Stretch> stretch;
    std::vector<std::string> placeTimes;
    SongLoudness loudness;
    std::string sourcePath;
    std::string outputPath;
    std::int32_t cutProgress = 0;
    std::vector<Message> told;
    MenuSettings settings;
    // What the settings store holds, as an earlier run left it.
    std::map<Setting, std::int32_t> kept;

    std::deque<std::optional<std::string>> choices;
    std::function<void()> whileTelling;
    std::function<void()> whileChoosing;
    const std::shared_ptr<FakeFeedbackTarget> target = std::make_shared<FakeFeedbackTarget>();
    const std::shared_ptr<FakeCutNewsTarget> cutNews = std::make_shared<FakeCutNewsTarget>();
    const std::shared_ptr<FakeLoudnessNewsTarget> loudnessNews = std::make_shared<FakeLoudnessNewsTarget>();
};

class FakePlayer : public PreviewPlayer {
public:
    explicit FakePlayer(CallLog& log) : log(log) {}
    void play(const std::string& path, const SongPlace& start, std::shared_ptr<FeedbackTarget> target,
              std::optional<LoopedStretch> loop = std::nullopt) override
    {
        std::string step = "play " + path + " " + describe(start);
        if (loop)
            step += " looping " + describe(loop->start) + " to " + describe(loop->end);
        log.push_back(step);
        lastTarget = std::move(target);
        lastLoop = std::move(loop);
        if (failure)
            failure(); // throws as a real player that cannot start its thread would
    }
    void prepare(const std::string& path, std::shared_ptr<FeedbackTarget> target) override
    {
        log.push_back("prepare " + path);
        lastTarget = std::move(target);
    }
    void endLoop() override { log.push_back("end loop"); }
    void setSpeed(double value) override { speed = value; }
    void pause() override { log.push_back("pause"); }
    void stop() override { log.push_back("stop"); }
    void stopWithoutWaiting() override { log.push_back("stop without waiting"); }
    std::optional<std::uint64_t> heardFrame() const override { return heard; }
    CallLog& log;
    std::shared_ptr<FeedbackTarget> lastTarget;
    std::function<void()> failure;
    std::optional<std::uint64_t> heard; // the frame heard, as the test sets it
    std::optional<LoopedStretch> lastLoop;
    double speed = 1;
};

// Gives no decoder: the loudness measure then measures nothing.
inline FrameDecoderFactory noDecoder()
{
    return [] { return std::unique_ptr<FrameDecoder>(); };
}

// The fakes of the window and of the player on one log: everything a handler works on but the
// job state and the files, which each test chooses.
struct FakeUi {
    CallLog log;
    FakeView view{log};
    FakePlayer player{log};
    PositionMaps maps;
    FakeWorkThread cutThread{log};
    FakeWorkThread loudnessThread{log, "loudness"};
    // None unless a test gives one: the loudness is then not measured, and a louder volume's cut
    // is refused unchecked.
    FrameDecoderFactory makeDecoder = noDecoder();

    HandlerContext contextWith(JobState& state, FileAccess& files)
    {
        return {state, view, player, files, maps, cutThread, loudnessThread, makeDecoder};
    }
    // Hands the cut's news queued so far to `events`, in order, as the window would.
    void deliverCutNews(WindowEvents& events)
    {
        while (const std::optional<CutNews> news = view.cutNews->take()) {
            if (*news)
                events.cutProgressed(**news);
            else
                events.cutEnded();
        }
    }
    // Hands the loudness measure's parts queued so far to `events`, in order, as the window would.
    void deliverLoudnessNews(WindowEvents& events)
    {
        for (const FakeLoudnessNewsTarget::News& news : view.loudnessNews->take())
            events.loudnessMeasured(news.measure, news.part);
    }
};
