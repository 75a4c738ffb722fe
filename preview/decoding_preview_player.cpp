#include "preview/decoding_preview_player.h"

#include "preview/feedback_target.h"
#include "preview/mp3_framing.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace {

constexpr std::int32_t endReport = 100;
constexpr std::uint64_t id3v1Bytes = 128;

// The longest MPEG audio frame: layer II at 160 kbit/s and 8 kHz (MPEG 2.5), padded.
constexpr std::size_t maxFrameBytes = 2881;
// Enough bytes to hold any frame and the header of the one after it, which confirms it.
constexpr std::size_t frameLookahead = 2 * maxFrameBytes + 4;
constexpr std::size_t readBlockBytes = 64 * 1024;

std::uint64_t lengthOf(std::ifstream& file)
{
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

// Up to `count` bytes from `offset`; fewer where the file ends or cannot be read.
std::vector<std::uint8_t> readAt(std::ifstream& file, std::uint64_t offset, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

bool endsWithId3v1(std::ifstream& file, std::uint64_t length)
{
    if (length < id3v1Bytes)
        return false;
    const std::vector<std::uint8_t> tail = readAt(file, length - id3v1Bytes, 3);
    return tail == std::vector<std::uint8_t>{'T', 'A', 'G'};
}

// Runs the start-up search over the head of the file: a leading ID3v2 tag and the reach
// of the search past it.
std::optional<mp3::AudioLayout> locateAudio(std::ifstream& file)
{
    const std::uint64_t length = lengthOf(file);
    const std::uint64_t tagLength = mp3::id3v2TagLength(readAt(file, 0, 10));
    const std::uint64_t headLength = std::min(length, tagLength + mp3::searchReach);
    const std::vector<std::uint8_t> head = readAt(file, 0, static_cast<std::size_t>(headLength));
    return mp3::locateAudio(head, length, endsWithId3v1(file, length));
}

// Hands out the frames of the audio one by one, from a byte offset on. It reads the file in
// blocks and never past the end of the audio, so a trailing ID3v1 tag is never taken for a
// frame. Junk between frames is skipped.
class FrameReader {
public:
    FrameReader(std::ifstream& file, std::uint64_t from, std::uint64_t audioEnd, const mp3::FrameHeader& like)
        : file_(file), like_(like), audioEnd_(audioEnd), nextReadOffset_(std::min(from, audioEnd)),
          buffer_(readBlockBytes)
    {
    }

    // The next whole frame, valid until the next call; nullopt at the end of the audio.
    std::optional<std::span<const std::uint8_t>> next()
    {
        for (;;) {
            if (filled_ - cursor_ <= frameLookahead && !atAudioEnd())
                refill();
            const std::span<const std::uint8_t> window(buffer_.data(), filled_);
            const std::optional<std::size_t> found = mp3::findFrame(window, cursor_, like_);
            // A frame is trusted once the header after it is in the window too, or when the
            // audio ends within the window.
            if (found && (filled_ - *found >= frameLookahead || atAudioEnd())) {
                const std::uint32_t frameBytes = mp3::parseFrameHeader(window.subspan(*found))->frameBytes;
                cursor_ = *found + frameBytes;
                return window.subspan(*found, frameBytes);
            }
            if (atAudioEnd())
                return std::nullopt;
            // Look again after reading more: from the frame that could not be confirmed, or
            // from where a frame might still begin whose end has not been read yet.
            cursor_ = found ? *found : filled_ - frameLookahead;
        }
    }

private:
    bool atAudioEnd() const { return nextReadOffset_ >= audioEnd_; }

    // Keeps the bytes from the cursor on and fills the rest of the buffer from the file. A
    // short read (the file shrank or cannot be read) ends the audio where the data ends.
    void refill()
    {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(cursor_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
        filled_ -= cursor_;
        cursor_ = 0;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, audioEnd_ - nextReadOffset_));
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(nextReadOffset_));
        file_.read(reinterpret_cast<char*>(buffer_.data() + filled_), static_cast<std::streamsize>(wanted));
        const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file_.gcount(), 0));
        filled_ += got;
        nextReadOffset_ += got;
        if (got < wanted)
            audioEnd_ = nextReadOffset_;
    }

    std::ifstream& file_;
    const mp3::FrameHeader like_;
    std::uint64_t audioEnd_;
    std::uint64_t nextReadOffset_; // file offset of the byte after the buffered ones
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0; // bytes of buffer_ holding file data
    std::size_t cursor_ = 0; // where the search for the next frame begins
};

// One playback's work, run on its own thread from start to end.
class PlaybackRun {
public:
    PlaybackRun(std::ifstream file, std::int32_t start, std::shared_ptr<FeedbackTarget> target,
                const FrameDecoderFactory& makeDecoder, SoundOutput& output, std::atomic<bool>& ending,
                std::atomic<bool>& finished)
        : file_(std::move(file)), start_(start), target_(std::move(target)), makeDecoder_(makeDecoder),
          output_(output), ending_(ending), finished_(finished)
    {
    }

    void run()
    {
        if (const std::optional<mp3::AudioLayout> audio = locateAudio(file_))
            play(*audio);
        file_.close();
        reportEnd();
    }

private:
    // Decodes and plays from the start position to the end of the audio, or until the
    // playback is ended or decoding fails; then lets the output play out what it holds.
    void play(const mp3::AudioLayout& audio)
    {
        const std::unique_ptr<FrameDecoder> decoder = makeDecoder_();
        if (!decoder)
            return;
        const mp3::StartPoint startAt = mp3::startPoint(audio, start_);
        std::uint64_t k = startAt.frameIndex;
        // The first report is made at once, even when no frame follows the start position.
        reportPosition(k, audio.frameCount);
        FrameReader frames(file_, startAt.byteOffset, audio.audioLength, audio.firstFrame);
        while (!ending_) {
            const std::optional<std::span<const std::uint8_t>> frame = frames.next();
            if (!frame)
                break;
            reportPosition(k, audio.frameCount);
            const std::optional<DecodedFrame> sound = decoder->decode(*frame);
            if (!sound)
                break;
            if (!sound->samples.empty())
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

    std::ifstream file_;
    const std::int32_t start_;
    const std::shared_ptr<FeedbackTarget> target_;
    const FrameDecoderFactory& makeDecoder_;
    SoundOutput& output_;
    const std::atomic<bool>& ending_;
    std::atomic<bool>& finished_;
    std::optional<std::int32_t> lastReported_;
};

} // namespace

DecodingPreviewPlayer::DecodingPreviewPlayer(FrameDecoderFactory makeDecoder, std::unique_ptr<SoundOutput> output)
    : makeDecoder_(std::move(makeDecoder)), output_(std::move(output))
{
}

DecodingPreviewPlayer::~DecodingPreviewPlayer()
{
    stop();
}

void DecodingPreviewPlayer::play(const std::string& path, std::int32_t start, std::shared_ptr<FeedbackTarget> target)
{
    stop();
    if (path.empty())
        return;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return;
    current_ = std::make_unique<Playback>();
    output_->begin();
    current_->thread = std::thread(
        [run = std::make_unique<PlaybackRun>(std::move(file), start, std::move(target), makeDecoder_, *output_,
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
