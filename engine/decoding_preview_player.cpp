// SPDX-License-Identifier: MIT
#include "engine/decoding_preview_player.h"

#include "engine/feedback_target.h"
#include "engine/frame_reader.h"
#include "engine/gain_plan.h"
#include "engine/mp3_framing.h"
#include "engine/playback_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct PlaybackThread {
    // starting -> opening -> playing (or mapping, for a preparation), or -> abandoned by
    // stop() before the thread plays.
    enum class Phase { starting, opening, playing, abandoned };

    std::atomic<bool> ending{false};   // set by stop(): the thread reports nothing more
    // Set by the thread once it has nothing more to play, and from the start for a preparation,
    // which has no sound for pause() to hold.
    std::atomic<bool> finished{false};
    std::atomic<bool> looping{true}; // cleared by endLoop(): the playback plays on to the song's end
    std::atomic<Phase> phase{Phase::starting};
    bool sounds = false; // a playback, not a preparation
    WrittenFrames written;
    std::thread thread;

    // Called by the thread as it goes from one phase to the next: whether it may, or stop()
    // has left it behind.
    bool advance(Phase from, Phase to) { return phase.compare_exchange_strong(from, to); }
    // Called by stop(): whether the thread had not yet played (not started, or held in its
    // open) and is now left to end by itself without waiting for it.
    bool abandonBeforePlaying() { return advance(Phase::starting, Phase::abandoned) || advance(Phase::opening, Phase::abandoned); }
};

namespace {

constexpr std::int32_t endReport = 100;

// The frames a loop plays pass after pass: from `first` up to, not including, `end`.
struct LoopFrames {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// What a playback's thread is given besides its source, start and target.
struct PlaybackSetup {
    std::optional<LoopedStretch> loop;
    double speed = 1;
    std::unique_ptr<TempoChange> tempo; // below speed 1
};

// One playback's work, or a preparation's (no start), run on its own thread from start to end.
// It holds its thread's shared state and the file access, so that a thread left behind in its
// open still has both.
class PlaybackRun {
public:
    PlaybackRun(std::string path, std::optional<SongPlace> start, PlaybackSetup setup,
                std::shared_ptr<FeedbackTarget> target, std::shared_ptr<FileAccess> files, PositionMaps& maps,
                const FrameDecoderFactory& makeDecoder, SoundOutput& output, std::shared_ptr<PlaybackThread> shared)
        : path_(std::move(path)), start_(start), loop_(std::move(setup.loop)), target_(std::move(target)),
          files_(std::move(files)), maps_(maps), makeDecoder_(makeDecoder), output_(output),
          shared_(std::move(shared)), ending_(shared_->ending),
          stream_(output, shared_->written, std::move(setup.tempo), setup.speed)
    {
    }

    // A file that cannot be opened plays nothing and reports nothing; anything but a regular
    // file, and a file that holds no sound, reports 100 at once. A file that fails to be read
    // plays up to the failed bytes, as if its sound ended there. Left behind in its open, the
    // playback touches nothing more.
    void run()
    {
        using Phase = PlaybackThread::Phase;
        if (!shared_->advance(Phase::starting, Phase::opening))
            return;
        OpenedSource opened = files_->openSource(path_);
        if (!shared_->advance(Phase::opening, Phase::playing))
            return;
        if (!start_) {
            tellMapped(opened);
            return;
        }
        if (!opened.file && opened.cause != notARegularFile) {
            shared_->finished = true;
            return;
        }
        std::uint64_t frameCount = 0;
        bool stoppedInLoop = false;
        if (opened.file) {
            const std::shared_ptr<const PositionMap> map = maps_.mapOf(*opened.file, ending_);
            if (map && map->holdsAudio) {
                stoppedInLoop = play(*opened.file, *map);
                frameCount = map->frameCount();
            }
            opened.file.reset();
        }
        if (!stoppedInLoop)
            reportEnd(frameCount);
    }

private:
    // A preparation: the map of a file that opened, built unless kept, and the news that it is
    // kept, unless stop() came first or a read failed, which keeps no map.
    void tellMapped(const OpenedSource& opened)
    {
        if (!opened.file)
            return;
        const std::shared_ptr<const PositionMap> map = maps_.mapOf(*opened.file, ending_);
        if (map && !map->readError && !ending_)
            target_->mapped();
    }

    // Decodes and plays from the start position to the end of the audio, pass after pass of
    // the loop while it lasts, each followed by the loop's pause, or until the playback is
    // ended or decoding fails; then lets the output play out what it holds. A pass of the loop
    // that holds no sound at all (frames that decode to nothing) ends the loop: with nothing to
    // wait for, passes would follow each other as fast as the thread runs. Whether it stopped
    // at the loop's end after the loop's passes.
    bool play(SourceFile& file, const PositionMap& map)
    {
        std::uint64_t from = frameOrEnd(map, *start_);
        const std::optional<LoopFrames> loop = loopFrom(from, map);
        if (loop && !loop_->gain.changesNothing() && map.firstFrame.layer == 3)
            gainPlan_.emplace(map, loop->first, loop->end, loop_->gain);
        for (std::int32_t pass = 1;; ++pass, from = loop->first) {
            const std::uint64_t writtenBefore = stream_.written();
            if (!playPass(file, map, from, loop))
                break;
            stream_.endPass();
            if (from == loop->first && stream_.written() == writtenBefore)
                shared_->looping = false;
            if (shared_->looping)
                pauseAfterPass(*loop, map);
            if (pass == loop_->passes)
                return stopAtLoopEnd(loop->end, map.frameCount());
        }
        stream_.endPass();
        output_.drain();
        return false;
    }

    // The loop's frames, when there is a loop and the playback reaches its end.
    std::optional<LoopFrames> loopFrom(std::uint64_t start, const PositionMap& map) const
    {
        if (!loop_)
            return std::nullopt;
        const LoopFrames frames{frameOrEnd(map, loop_->start), frameOrEnd(map, loop_->end)};
        if (frames.first >= frames.end || start >= frames.end)
            return std::nullopt;
        return frames;
    }

    // The loop's pause after a pass: its end reported and heard as the pause starts, then
    // silence.
    void pauseAfterPass(const LoopFrames& loop, const PositionMap& map)
    {
        const double seconds = loop_->pauseAsLongAsStretch ? stretchSeconds(loop, map)
                                                           : loop_->pauseMilliseconds / 1000.0;
        if (seconds <= 0)
            return;
        lastReported_.reset();
        stream_.frameStarts(loop.end, reportCue(loop.end, map.frameCount()));
        stream_.putSilence(seconds);
    }

    // How long the stretch's sound lasts at the playback's speed.
    double stretchSeconds(const LoopFrames& loop, const PositionMap& map) const
    {
        const PositionMap::SampleRange stretch = map.gaplessSamplesOf(loop.first, loop.end);
        return double(stream_.atSpeed(stretch.end - stretch.begin)) / map.firstFrame.sampleRate;
    }

    // After the loop's passes and the pause after the last: the loop's end reported as the
    // last pass's end is heard, unless its pause did, the sound played out, and the playback
    // stopped there as a pause stops it. Always true.
    bool stopAtLoopEnd(std::uint64_t loopEnd, std::uint64_t frameCount)
    {
        stream_.frameStarts(loopEnd, reportCue(loopEnd, frameCount));
        stream_.endPass();
        output_.drain();
        if (!ending_)
            shared_->written.stopAt(loopEnd);
        shared_->finished = true;
        return true;
    }

    // Plays with a fresh decoder from frame `from`, as a new playback from there would, up to
    // the loop's end while the playback loops, else to the end of the audio. Whether it
    // reached the loop's end, so that the next pass follows.
    bool playPass(SourceFile& file, const PositionMap& map, std::uint64_t from, const std::optional<LoopFrames>& loop)
    {
        const std::unique_ptr<FrameDecoder> decoder = makeDecoder_();
        if (!decoder)
            return false;
        // Each pass's first report is made as its sound starts to be heard, or once the sound
        // before it has been, when no frame follows its start.
        lastReported_.reset();
        stream_.frameStarts(from, reportCue(from, map.frameCount()));
        std::uint64_t k = map.decodingStartFor(from);
        FrameReader frames(file, map.offsetOf(k), map.audioEnd, map.firstFrame, ending_);
        while (!ending_) {
            if (loop && k == loop->end && shared_->looping)
                return true;
            const std::optional<FrameReader::Frame> frame = frames.next();
            if (!frame)
                break;
            // Frames before the start only fill the decoder's bit reservoir and filters.
            const bool heard = k >= from;
            if (heard && k > from)
                stream_.frameStarts(k, reportCue(k, map.frameCount()));
            const std::optional<DecodedFrame> sound = decoder->decode(soundOf(k, from, frame->bytes, loop));
            if (!sound)
                break;
            if (heard && writeGapless(k, *sound, map))
                tellWhetherUnheard();
            ++k;
        }
        return false;
    }

    // The bytes to decode for frame k in a pass from frame `from`: within the stretch of a loop
    // with a gain, and before it in a pass from its start (warm-up), the frame rewritten by the
    // stretch's gain plan, as the cut writes it; else the frame as it is.
    std::span<const std::uint8_t> soundOf(std::uint64_t k, std::uint64_t from, std::span<const std::uint8_t> bytes,
                                          const std::optional<LoopFrames>& loop)
    {
        if (!gainPlan_ || k >= loop->end || (k < loop->first && from < loop->first))
            return bytes;
        rewritten_.assign(bytes.begin(), bytes.end());
        gainPlan_->rewrite(k, rewritten_);
        return rewritten_;
    }

    // Writes what a gapless decoder keeps of frame k's sound; whether that was any. A frame may
    // decode to nothing, before its format is even known.
    bool writeGapless(std::uint64_t k, const DecodedFrame& sound, const PositionMap& map)
    {
        if (sound.samples.empty())
            return false;
        const auto channels = std::size_t(sound.format.channels);
        const std::uint64_t first = k * map.firstFrame.samplesPerFrame;
        const std::uint64_t last = first + sound.samples.size() / channels;
        const PositionMap::SampleRange kept = map.gaplessSamples();
        const std::uint64_t from = std::clamp(kept.begin, first, last) - first;
        const std::uint64_t to = std::clamp(kept.end, first, last) - first;
        if (to <= from)
            return false;
        stream_.put(sound.samples.subspan(from * channels, (to - from) * channels), sound.format);
        return true;
    }

    // The cue of frame k's report, when it changes the position shown; empty otherwise. The
    // output runs no cue once the playback is
    // stopped, and holds none beyond it.
    HeardCue reportCue(std::uint64_t k, std::uint64_t frameCount)
    {
        if (ending_ || !target_->exists())
            return {};
        const std::int32_t value = mp3::reportValue(k, frameCount);
        if (value == lastReported_)
            return {};
        lastReported_ = value;
        return [this, value] {
            if (!ending_ && target_->exists())
                target_->post(value);
        };
    }

    // After the first sound is written, when the output has found no device: the news, once.
    void tellWhetherUnheard()
    {
        if (std::exchange(outputAsked_, true))
            return;
        if (output_.deviceMissing() && !ending_ && target_->exists())
            target_->unheard();
    }

    // The single 100 of a playback that ran to its end, all of its sound heard; a stopped one
    // reports nothing.
    void reportEnd(std::uint64_t frameCount)
    {
        if (ending_)
            return;
        shared_->written.stopAt(frameCount);
        shared_->finished = true;
        if (target_->exists())
            target_->post(endReport);
    }

    const std::string path_;
    const std::optional<SongPlace> start_;
    const std::optional<LoopedStretch> loop_;
    const std::shared_ptr<FeedbackTarget> target_;
    const std::shared_ptr<FileAccess> files_;
    PositionMaps& maps_;
    const FrameDecoderFactory& makeDecoder_;
    SoundOutput& output_;
    const std::shared_ptr<PlaybackThread> shared_;
    const std::atomic<bool>& ending_;
    PlaybackStream stream_;
    std::optional<GainPlan> gainPlan_;  // a loop's fades and volume
    std::vector<std::uint8_t> rewritten_; // the frame being decoded, rewritten by gainPlan_
    std::optional<std::int32_t> lastReported_;
    bool outputAsked_ = false;  // whether it has a device, after the first sound
};

} // namespace

DecodingPreviewPlayer::DecodingPreviewPlayer(FrameDecoderFactory makeDecoder, std::unique_ptr<SoundOutput> output,
                                             std::shared_ptr<FileAccess> files, PositionMaps& maps,
                                             TempoChangeFactory makeTempoChange)
    : makeDecoder_(std::move(makeDecoder)), makeTempoChange_(std::move(makeTempoChange)), output_(std::move(output)),
      files_(std::move(files)), maps_(maps)
{
}

DecodingPreviewPlayer::~DecodingPreviewPlayer()
{
    stop();
}

// The file is opened on the playback's thread, so that no file, however slow to open, holds
// the GUI thread.
void DecodingPreviewPlayer::play(const std::string& path, const SongPlace& start, std::shared_ptr<FeedbackTarget> target,
                                 std::optional<LoopedStretch> loop)
{
    stop();
    if (path.empty())
        return;
    output_->begin();
    launch(path, start, loop, std::move(target));
}

void DecodingPreviewPlayer::endLoop()
{
    if (current_)
        current_->looping = false;
}

void DecodingPreviewPlayer::setSpeed(double speed)
{
    speed_ = speed;
}

// Mapped on a thread of its own, so that no file, however long to walk, holds the GUI thread.
void DecodingPreviewPlayer::prepare(const std::string& path, std::shared_ptr<FeedbackTarget> target)
{
    stop();
    if (!path.empty())
        launch(path, std::nullopt, std::nullopt, std::move(target));
}

void DecodingPreviewPlayer::launch(const std::string& path, std::optional<SongPlace> start,
                                   std::optional<LoopedStretch> loop, std::shared_ptr<FeedbackTarget> target)
{
    auto playback = std::make_shared<PlaybackThread>();
    playback->finished = !start;
    playback->sounds = start.has_value();
    PlaybackSetup setup{std::move(loop), speed_, nullptr};
    if (speed_ < 1 && makeTempoChange_)
        setup.tempo = makeTempoChange_();
    playback->thread = std::thread(
        [run = std::make_unique<PlaybackRun>(path, start, std::move(setup), std::move(target), files_, maps_,
                                             makeDecoder_, *output_, playback)] { run->run(); });
    // Kept only once its thread runs: a thread that could not start (std::system_error) leaves
    // no playback behind for the next stop() to end.
    current_ = std::move(playback);
}

void DecodingPreviewPlayer::pause()
{
    if (current_ && !current_->finished)
        output_->pause();
}

std::optional<std::uint64_t> DecodingPreviewPlayer::heardFrame() const
{
    if (!current_ || !current_->sounds)
        return std::nullopt;
    return current_->written.frameHeard(output_->samplesHeard());
}

void DecodingPreviewPlayer::stop()
{
    if (!current_)
        return;
    stopWithoutWaiting();
    if (current_->abandonBeforePlaying())
        current_->thread.detach();
    else
        current_->thread.join();
    current_.reset();
}

void DecodingPreviewPlayer::stopWithoutWaiting()
{
    if (!current_)
        return;
    current_->ending = true;
    output_->cutOff();
}
