// SPDX-License-Identifier: MIT
#include "engine/playback_stream.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>

void WrittenFrames::add(std::uint64_t place, std::uint64_t frame, std::uint64_t heard)
{
    std::lock_guard lock(mutex_);
    // Drops a start only while the next one lies before `heard`, so the start covering `heard`
    // survives. Places 0, 100, 200 with heard 150 leave 100, 200.
    while (starts_.size() > 1 && starts_[1].place < heard)
        starts_.pop_front(); // heard whole: never asked for again
    starts_.push_back({place, frame});
}

void WrittenFrames::stopAt(std::uint64_t frame)
{
    std::lock_guard lock(mutex_);
    stoppedAt_ = frame;
}

std::optional<std::uint64_t> WrittenFrames::frameHeard(std::uint64_t heard) const
{
    std::lock_guard lock(mutex_);
    if (stoppedAt_)
        return stoppedAt_;
    if (heard == 0 || starts_.empty())
        return std::nullopt;
    // Picks the start before the first one at or past `heard`. With 100, 200 and heard 150, that
    // is frame 100's.
    const auto next = std::find_if(starts_.begin(), starts_.end(), [&](const Start& s) { return s.place >= heard; });
    return next == starts_.begin() ? next->frame : std::prev(next)->frame;
}

PlaybackStream::PlaybackStream(SoundOutput& output, WrittenFrames& frames, std::unique_ptr<TempoChange> tempo,
                               double speed)
    : output_(output), frames_(frames), tempo_(speed < 1 ? std::move(tempo) : nullptr), speed_(tempo_ ? speed : 1)
{
}

std::uint64_t PlaybackStream::atSpeed(std::uint64_t songFrames) const
{
    // E.g. 1152 song frames at speed 0.5 last 2304 output frames.
    return tempo_ ? static_cast<std::uint64_t>(std::llround(double(songFrames) / speed_)) : songFrames;
}

void PlaybackStream::frameStarts(std::uint64_t frame, HeardCue cue)
{
    // The place is the pass start plus the song frames put so far in this pass, scaled to the
    // output's tempo. This is where this frame's first sample will come out.
    waiting_.push_back({passStart_ + atSpeed(passPut_), frame, std::move(cue)});
}

void PlaybackStream::put(std::span<const std::int16_t> samples, PcmFormat format)
{
    if (samples.empty())
        return;
    // format_ starts empty, so the first put also starts the tempo change.
    if (format_ != format) {
        format_ = format;
        if (tempo_)
            tempo_->begin(format, speed_);
    }
    // Counted at the song's tempo, before the tempo change.
    passPut_ += samples.size() / std::size_t(format.channels);
    if (!tempo_) {
        write(samples);
        return;
    }
    slowed_.clear();
    tempo_->put(samples, slowed_);
    write(slowed_);
}

void PlaybackStream::endPass()
{
    if (tempo_ && format_) {
        slowed_.clear();
        tempo_->flush(slowed_);
        write(slowed_);
    }
    // Notes any frame whose rounded place lies past what was written, at the end of the written
    // sound.
    noteAllFrames();
    passStart_ = written_;
    passPut_ = 0;
}

void PlaybackStream::putSilence(double seconds)
{
    if (!format_)
        return;
    noteAllFrames();
    const auto channels = std::size_t(format_->channels);
    std::uint64_t left = static_cast<std::uint64_t>(std::llround(seconds * format_->sampleRate));
    // A tenth of a second at a time, so that the output paces the silence as it paces sound.
    const std::vector<std::int16_t> silence(std::size_t(format_->sampleRate / 10 + 1) * channels, 0);
    while (left > 0) {
        const std::uint64_t frames = std::min<std::uint64_t>(left, silence.size() / channels);
        output_.write(std::span(silence).first(frames * channels), *format_);
        written_ += frames;
        left -= frames;
    }
    passStart_ = written_;
}

void PlaybackStream::write(std::span<const std::int16_t> samples)
{
    const auto channels = std::size_t(format_->channels);
    while (!samples.empty()) {
        noteFramesDue();
        const std::uint64_t available = samples.size() / channels;
        // Writes stop at the next waiting frame's place. noteFramesDue() has just removed every
        // place at or before written_, so the waiting frame is noted exactly as its first sample
        // is written.
        const std::uint64_t frames = waiting_.empty() ? available
                                                      : std::min(available, waiting_.front().place - written_);
        output_.write(samples.first(frames * channels), *format_);
        written_ += frames;
        samples = samples.subspan(frames * channels);
    }
}

void PlaybackStream::noteFramesDue()
{
    while (!waiting_.empty() && waiting_.front().place <= written_) {
        note(waiting_.front().cue, waiting_.front().frame);
        waiting_.pop_front();
    }
}

void PlaybackStream::noteAllFrames()
{
    for (Placed& placed : waiting_)
        note(placed.cue, placed.frame);
    waiting_.clear();
}

void PlaybackStream::note(HeardCue& cue, std::uint64_t frame)
{
    // Records the place actually reached (written_), passing what has been heard so stale starts
    // are pruned.
    frames_.add(written_, frame, output_.samplesHeard());
    if (cue)
        output_.cue(std::move(cue));
}
