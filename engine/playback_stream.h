// SPDX-License-Identifier: MIT
#pragma once

// The sound of one playback on its way to the output, and where each frame of the song lies in
// it: the decoder's samples at the song's own tempo, passed through a tempo change for a
// playback slower than the song, with pauses of silence between passes of a loop. A frame's
// sound is placed where its first sample will be written, at the playback's speed from the
// start of its pass, so that its cue runs, and the frame counts as heard, as that sample is
// heard whatever the tempo change holds back.
//
// Threads: a playback's decoding thread uses the stream; WrittenFrames is read from any thread.

#include "engine/audio_decoder.h"
#include "engine/sound_output.h"
#include "engine/tempo_change.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// Where the sound a playback has written comes from, for the GUI thread to tell the frame
// heard: each frame's place in that sound (the sample frames written before it), from the
// frame heard last on; and, once the playback has stopped for good, the frame it stopped at.
class WrittenFrames {
public:
    // Decoding thread: the sound of frame `frame` follows `place` sample frames written, of
    // which `heard` have been heard.
    void add(std::uint64_t place, std::uint64_t frame, std::uint64_t heard);
    // Decoding thread: the playback has played out and stopped at frame `frame`: the song's
    // frame count at its end, or the loop's end after its passes.
    void stopAt(std::uint64_t frame);
    // Any thread: the frame of the last of `heard` sample frames. The playback's thread may
    // have looked at the sound since, and let that frame go: the first it kept was heard then.
    [[nodiscard]] std::optional<std::uint64_t> frameHeard(std::uint64_t heard) const;

private:
    struct Start {
        std::uint64_t place;
        std::uint64_t frame;
    };
    mutable std::mutex mutex_;
    std::deque<Start> starts_;
    std::optional<std::uint64_t> stoppedAt_;
};

class PlaybackStream {
public:
    // `tempo` is used below speed 1 and may be empty at 1, where the samples put are written as
    // they are. `frames` records each frame's place as the sound before it is written.
    PlaybackStream(SoundOutput& output, WrittenFrames& frames, std::unique_ptr<TempoChange> tempo, double speed);

    // The sound put next is frame `frame`'s: its place is noted, and `cue`, unless empty, runs
    // as that sound starts to be heard, or once the sound before it has been where none follows.
    void frameStarts(std::uint64_t frame, HeardCue cue);

    // Takes whole sample frames at the song's tempo, written now or as the tempo change lets
    // them out. The format stays the same within a playback, but for the first sound.
    void put(std::span<const std::int16_t> samples, PcmFormat format);

    // At the end of a pass or of the playback: writes whatever the tempo change holds back, so
    // that everything put has been written, each frame noted in its place. The sound put next
    // starts a new pass, placed from here.
    void endPass();

    // After endPass(), silence of `seconds` at the output, unless nothing was put yet (no
    // format is known). Frames noted before it are placed at its start.
    void putSilence(double seconds);

    // How long `songFrames` sample frames of the song last at the playback's speed, in sample
    // frames of the output.
    [[nodiscard]] std::uint64_t atSpeed(std::uint64_t songFrames) const;

    // Sample frames written to the output since the playback began, silence included.
    [[nodiscard]] std::uint64_t written() const { return written_; }

private:
    // Writes `samples` in the output's tempo, noting each frame that starts before them or within
    // them at its place.
    void write(std::span<const std::int16_t> samples);
    // Notes the frames placed at or before what has been written so far.
    void noteFramesDue();
    // Notes every frame still waiting, at the end of what has been written.
    void noteAllFrames();
    void note(HeardCue& cue, std::uint64_t frame);

    struct Placed {
        std::uint64_t place; // in sample frames written since the playback began
        std::uint64_t frame;
        HeardCue cue;
    };

    SoundOutput& output_;
    WrittenFrames& frames_;
    const std::unique_ptr<TempoChange> tempo_;
    const double speed_;
    std::optional<PcmFormat> format_;
    std::deque<Placed> waiting_;
    std::vector<std::int16_t> slowed_;
    std::uint64_t written_ = 0;   // sample frames written to the output
    std::uint64_t passStart_ = 0; // written_ where the pass began
    std::uint64_t passPut_ = 0;   // sample frames of the song put in the pass
};
