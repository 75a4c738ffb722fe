// SPDX-License-Identifier: MIT
#include "engine/decoding_preview_player.h"

#include "engine/feedback_target.h"
#include "engine/frame_reader.h"
#include "engine/mp3_framing.h"

#include <atomic>
#include <optional>
#include <thread>

struct PlaybackThread {
    // starting -> opening -> playing (or mapping, for a preparation), or -> abandoned by
    // stop() before the thread plays.
    enum class Phase { starting, opening, playing, abandoned };

    std::atomic<bool> ending{false};   // set by stop(): the thread reports nothing more
    // Set by the thread once it has nothing more to play, and from the start for a preparation,
    // which has no sound for pause() to hold.
    std::atomic<bool> finished{false};
    std::atomic<Phase> phase{Phase::starting};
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

// One playback's work, or a preparation's (no start), run on its own thread from start to end.
// It holds its thread's shared state and the file access, so that a thread left behind in its
// open still has both.
class PlaybackRun {
public:
    PlaybackRun(std::string path, std::optional<std::int32_t> start, std::shared_ptr<FeedbackTarget> target,
                std::shared_ptr<FileAccess> files,
                PositionMaps& maps, const FrameDecoderFactory& makeDecoder, SoundOutput& output,
                std::shared_ptr<PlaybackThread> shared)
        : path_(std::move(path)), start_(start), target_(std::move(target)), files_(std::move(files)), maps_(maps),
          makeDecoder_(makeDecoder), output_(output), shared_(std::move(shared)), ending_(shared_->ending)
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
        if (opened.file) {
            const std::shared_ptr<const PositionMap> map = maps_.mapOf(*opened.file, ending_);
            if (map && map->holdsAudio)
                play(*opened.file, *map);
            opened.file.reset();
        }
        reportEnd();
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

    // Decodes and plays from the start position to the end of the audio, or until the
    // playback is ended or decoding fails; then lets the output play out what it holds.
    void play(SourceFile& file, const PositionMap& map)
    {
        const std::unique_ptr<FrameDecoder> decoder = makeDecoder_();
        if (!decoder)
            return;
        const std::uint64_t start = map.frameAt(*start_);
        // The first report is made at once, even when no frame follows the start position.
        reportPosition(start, map.frameCount());
        std::uint64_t k = map.warmUpFrameFor(start);
        FrameReader frames(file, map.offsetOf(k), map.audioEnd, map.firstFrame, ending_);
        while (!ending_) {
            const std::optional<FrameReader::Frame> frame = frames.next();
            if (!frame)
                break;
            // Frames before the start only fill the decoder's bit reservoir and filters.
            const bool heard = k >= start;
            if (heard)
                reportPosition(k, map.frameCount());
            const std::optional<DecodedFrame> sound = decoder->decode(frame->bytes);
            if (!sound)
                break;
            if (heard && !sound->samples.empty())
                output_.write(sound->samples, sound->format);
            ++k;
        }
        output_.drain();
    }

    void reportPosition(std::uint64_t k, std::uint64_t frameCount)
    {
        if (ending_ || !target_->exists())
            return;
        const std::int32_t value = mp3::reportValue(k, frameCount);
        if (value == lastReported_)
            return;
        target_->post(value);
        lastReported_ = value;
    }

    // The single 100 of a playback that ran to its end; a stopped one reports nothing.
    void reportEnd()
    {
        if (ending_)
            return;
        shared_->finished = true;
        if (target_->exists())
            target_->post(endReport);
    }

    const std::string path_;
    const std::optional<std::int32_t> start_;
    const std::shared_ptr<FeedbackTarget> target_;
    const std::shared_ptr<FileAccess> files_;
    PositionMaps& maps_;
    const FrameDecoderFactory& makeDecoder_;
    SoundOutput& output_;
    const std::shared_ptr<PlaybackThread> shared_;
    const std::atomic<bool>& ending_;
    std::optional<std::int32_t> lastReported_;
};

} // namespace

DecodingPreviewPlayer::DecodingPreviewPlayer(FrameDecoderFactory makeDecoder, std::unique_ptr<SoundOutput> output,
                                             std::shared_ptr<FileAccess> files, PositionMaps& maps)
    : makeDecoder_(std::move(makeDecoder)), output_(std::move(output)), files_(std::move(files)), maps_(maps)
{
}

DecodingPreviewPlayer::~DecodingPreviewPlayer()
{
    stop();
}

// The file is opened on the playback's thread, so that no file, however slow to open, holds
// the GUI thread.
void DecodingPreviewPlayer::play(const std::string& path, std::int32_t start, std::shared_ptr<FeedbackTarget> target)
{
    stop();
    if (path.empty())
        return;
    output_->begin();
    launch(path, start, std::move(target));
}

// Mapped on a thread of its own, so that no file, however long to walk, holds the GUI thread.
void DecodingPreviewPlayer::prepare(const std::string& path, std::shared_ptr<FeedbackTarget> target)
{
    stop();
    if (!path.empty())
        launch(path, std::nullopt, std::move(target));
}

void DecodingPreviewPlayer::launch(const std::string& path, std::optional<std::int32_t> start,
                                   std::shared_ptr<FeedbackTarget> target)
{
    auto playback = std::make_shared<PlaybackThread>();
    playback->finished = !start;
    playback->thread = std::thread(
        [run = std::make_unique<PlaybackRun>(path, start, std::move(target), files_, maps_, makeDecoder_, *output_,
                                             playback)] { run->run(); });
    // Kept only once its thread runs: a thread that could not start (std::system_error) leaves
    // no playback behind for the next stop() to end.
    current_ = std::move(playback);
}

void DecodingPreviewPlayer::pause()
{
    if (current_ && !current_->finished)
        output_->pause();
}

void DecodingPreviewPlayer::stop()
{
    if (!current_)
        return;
    current_->ending = true;
    output_->cutOff();
    if (current_->abandonBeforePlaying())
        current_->thread.detach();
    else
        current_->thread.join();
    current_.reset();
}
