#include "preview/decoding_preview_player.h"

#include "preview/feedback_target.h"
#include "preview/frame_reader.h"
#include "preview/mp3_framing.h"

#include <optional>

namespace {

constexpr std::int32_t endReport = 100;

// One playback's work, run on its own thread from start to end.
class PlaybackRun {
public:
    PlaybackRun(std::string path, std::int32_t start, std::shared_ptr<FeedbackTarget> target, FileAccess& files,
                PositionMaps& maps, const FrameDecoderFactory& makeDecoder, SoundOutput& output,
                std::atomic<bool>& ending, std::atomic<bool>& finished)
        : path_(std::move(path)), start_(start), target_(std::move(target)), files_(files), maps_(maps),
          makeDecoder_(makeDecoder), output_(output), ending_(ending), finished_(finished)
    {
    }

    // A file that cannot be opened plays nothing and reports nothing; one that holds no sound
    // reports 100 at once.
    void run()
    {
        std::unique_ptr<SourceFile> file = files_.openSource(path_);
        if (!file) {
            finished_ = true;
            return;
        }
        const std::shared_ptr<const PositionMap> map = maps_.mapOf(*file, ending_);
        if (map && map->holdsAudio)
            play(*file, *map);
        file.reset();
        reportEnd();
    }

private:
    // Decodes and plays from the start position to the end of the audio, or until the
    // playback is ended or decoding fails; then lets the output play out what it holds.
    void play(SourceFile& file, const PositionMap& map)
    {
        const std::unique_ptr<FrameDecoder> decoder = makeDecoder_();
        if (!decoder)
            return;
        const std::uint64_t start = map.frameAt(start_);
        // The first report is made at once, even when no frame follows the start position.
        reportPosition(start, map.frameCount());
        std::uint64_t k = map.warmUpFrameFor(start);
        FrameReader frames(file, map.offsetOf(k), map.audioEnd, map.firstFrame);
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
        target_->post(value, 0);
        lastReported_ = value;
    }

    // The single 100 of a playback that ran to its end; a stopped one reports nothing.
    void reportEnd()
    {
        if (ending_)
            return;
        finished_ = true;
        if (target_->exists())
            target_->post(endReport, 0);
    }

    const std::string path_;
    const std::int32_t start_;
    const std::shared_ptr<FeedbackTarget> target_;
    FileAccess& files_;
    PositionMaps& maps_;
    const FrameDecoderFactory& makeDecoder_;
    SoundOutput& output_;
    const std::atomic<bool>& ending_;
    std::atomic<bool>& finished_;
    std::optional<std::int32_t> lastReported_;
};

} // namespace

DecodingPreviewPlayer::DecodingPreviewPlayer(FrameDecoderFactory makeDecoder, std::unique_ptr<SoundOutput> output,
                                             FileAccess& files, PositionMaps& maps)
    : makeDecoder_(std::move(makeDecoder)), output_(std::move(output)), files_(files), maps_(maps)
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
    current_ = std::make_unique<Playback>();
    output_->begin();
    current_->thread = std::thread(
        [run = std::make_unique<PlaybackRun>(path, start, std::move(target), files_, maps_, makeDecoder_, *output_,
                                             current_->ending, current_->finished)] { run->run(); });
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
    current_->thread.join();
    current_.reset();
}
