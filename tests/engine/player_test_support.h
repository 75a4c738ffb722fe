// SPDX-License-Identifier: MIT
#pragma once

// Helpers for driving the preview player in tests: the fixture files, a feedback target that
// records reports, and a sound output that records what it is given.

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "window/soundtouch_tempo_change.h"
#include "engine/decoding_preview_player.h"
#include "engine/feedback_target.h"
#include "engine/position_map.h"
#include "engine/song_place.h"
#include "engine/sound_output.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

inline std::string fixturePath(const std::string& name)
{
    const char* folder = std::getenv("QUORVEL_FIXTURES");
    return std::string(folder ? folder : ".") + "/" + name;
}

// A place in a test's name: "37" for a whole percentage, "f37" for frame 37.
inline std::string nameOf(const SongPlace& place)
{
    if (const auto* frame = std::get_if<SongFrame>(&place))
        return "f" + std::to_string(frame->value);
    return std::to_string(std::get<Percent>(place).value);
}

// What a player reads through: the real file access, and a position map cache of its own,
// made before the player and ended after it.
struct PlayerSources {
    std::shared_ptr<PosixFileAccess> files = std::make_shared<PosixFileAccess>();
    PositionMaps maps;
};

// The position map of a fixture file, as the player and the cut see it.
inline std::shared_ptr<const PositionMap> mapOfFixture(const std::string& name)
{
    PosixFileAccess files;
    const std::unique_ptr<SourceFile> file = files.openSource(fixturePath(name)).file;
    return file ? buildPositionMap(*file) : nullptr;
}

// Waits on `signal` until `done` holds; false if that takes longer than a stuck player could
// take (the guard keeps a broken player from hanging the test run).
template <typename Done>
bool waitFor(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, Done done)
{
    return signal.wait_for(lock, std::chrono::seconds(60), done);
}

// Records the reports and the news a player posts, from any thread.
class RecordingTarget : public FeedbackTarget {
public:
    bool exists() const override
    {
        std::lock_guard lock(mutex_);
        return alive_;
    }
    void post(std::int32_t value) override
    {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(value);
        }
        posted_.notify_all();
    }
    void mapped() override
    {
        {
            std::lock_guard lock(mutex_);
            ++mappedNews_;
        }
        posted_.notify_all();
    }

    void unheard() override
    {
        std::lock_guard lock(mutex_);
        ++unheardNews_;
    }

    // The control goes away: from now on exists() is false.
    void destroy()
    {
        std::lock_guard lock(mutex_);
        alive_ = false;
    }
    std::vector<std::int32_t> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    int mappedNews() const
    {
        std::lock_guard lock(mutex_);
        return mappedNews_;
    }
    int unheardNews() const
    {
        std::lock_guard lock(mutex_);
        return unheardNews_;
    }
    // Waits until the news of a kept map has arrived.
    bool waitForMapped() { return waitUntil([this] { return mappedNews_ > 0; }); }
    // Waits until the end report 100 has arrived; false if it never does.
    bool waitForEnd() { return waitUntil([this] { return !values_.empty() && values_.back() == 100; }); }
    // Waits until a report of at least `value` has arrived.
    bool waitForAtLeast(std::int32_t value)
    {
        return waitUntil([&] { return !values_.empty() && values_.back() >= value; });
    }
    bool waitForCount(std::size_t count)
    {
        return waitUntil([&] { return values_.size() >= count; });
    }
    // Waits until `done` holds for the reports so far.
    template <typename Done>
    bool waitForReports(Done done)
    {
        return waitUntil([&] { return done(values_); });
    }

private:
    template <typename Done>
    bool waitUntil(Done done)
    {
        std::unique_lock lock(mutex_);
        return waitFor(posted_, lock, done);
    }

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    bool alive_ = true;
    std::vector<std::int32_t> values_;
    int mappedNews_ = 0;
    int unheardNews_ = 0;
};

// An unpaced output that keeps every sample written and notes the calls it gets. What is
// written is heard at once: a cue runs as the next sound is written, or at the drain.
class RecordingOutput : public SoundOutput {
public:
    void begin() override
    {
        std::lock_guard lock(mutex_);
        cut_ = false;
        drained_ = false;
        heard_ = 0;
        cues_.clear();
    }
    void write(std::span<const std::int16_t> samples, PcmFormat format) override
    {
        runCues();
        std::lock_guard lock(mutex_);
        if (cut_)
            return;
        samples_.insert(samples_.end(), samples.begin(), samples.end());
        formats_.push_back(format);
        heard_ += samples.size() / std::size_t(format.channels);
    }
    void cue(HeardCue cue) override
    {
        std::lock_guard lock(mutex_);
        if (!cut_)
            cues_.push_back(std::move(cue));
    }
    void drain() override
    {
        runCues();
        {
            std::lock_guard lock(mutex_);
            drained_ = true;
        }
        changed_.notify_all();
    }
    void pause() override {}
    void cutOff() override
    {
        std::lock_guard lock(mutex_);
        cut_ = true;
        cues_.clear();
    }
    std::uint64_t samplesHeard() const override
    {
        std::lock_guard lock(mutex_);
        return heard_;
    }

    std::vector<std::int16_t> samples() const
    {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<PcmFormat> formats() const
    {
        std::lock_guard lock(mutex_);
        return formats_;
    }
    // Waits until the current playback has handed over its last sound.
    bool waitForDrain()
    {
        std::unique_lock lock(mutex_);
        return waitFor(changed_, lock, [this] { return drained_; });
    }

private:
    void runCues()
    {
        std::vector<HeardCue> due;
        {
            std::lock_guard lock(mutex_);
            due.swap(cues_);
        }
        for (const HeardCue& cue : due)
            cue();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool cut_ = false;
    bool drained_ = false;
    std::uint64_t heard_ = 0;
    std::vector<HeardCue> cues_;
    std::vector<std::int16_t> samples_;
    std::vector<PcmFormat> formats_;
};

// A player over the real decoder and tempo change and an output kept by the test.
template <typename Output>
struct PlayerWith {
    template <typename... Args>
    explicit PlayerWith(Args&&... args)
    {
        auto owned = std::make_unique<Output>(std::forward<Args>(args)...);
        output = owned.get();
        player = std::make_unique<DecodingPreviewPlayer>(makeMpg123Decoder, std::move(owned), sources.files,
                                                         sources.maps, makeSoundTouchTempoChange);
    }
    PlayerSources sources;
    Output* output;
    std::unique_ptr<DecodingPreviewPlayer> player;
};
