// SPDX-License-Identifier: MIT
#pragma once

// The preview player over the file access, the decoder and sound output ports, on standard
// threads.
//
// Each playback runs on one thread of its own that opens the file, gets its position map
// (built by the first playback or preparation of a source, kept while the file is unchanged),
// decodes each frame and writes its sound to the output, which paces the thread by blocking
// while about 100 ms of sound is queued; a frame that changes the position shown is preceded
// by a cue, which the output runs on the thread as the frame starts to be heard, to post the
// report then. After its first sound it tells the target once when the output has no device.
// The sound written is what a gapless decoder gives: the source's encoder delay and padding are
// left out; below the song's speed it passes through a tempo change (PlaybackStream places
// each frame's cue where the slowed sound of its first sample is written). A loop is played by
// the same thread into the same stream: at the loop's end it takes a fresh decoder and goes
// on, after the unheard warm-up frames and the loop's pause, from the loop's start; frames of a
// stretch with fades or a volume are rewritten by its GainPlan before they are decoded, as the
// cut rewrites them. A preparation is a
// playback that ends once the map is kept, with no sound and no report. The output is shared
// by all playbacks and used by one at a time: a playback's thread has finished with it before
// the next one starts. A thread that the system holds up in its open (a stalled network mount)
// is not waited for: stop() leaves it to end by itself once the open returns, touching nothing
// of the player's.

#include "engine/audio_decoder.h"
#include "engine/file_access.h"
#include "engine/position_map.h"
#include "engine/preview_player.h"
#include "engine/sound_output.h"
#include "engine/tempo_change.h"

#include <memory>
#include <optional>

// A playback's thread and what it shares with the GUI thread.
struct PlaybackThread;

class DecodingPreviewPlayer : public PreviewPlayer {
public:
    // `maps` outlives the player and is shared with the cut. `files` is shared with each
    // playback's thread, which may outlive the player in a stalled open. Without
    // `makeTempoChange` every playback plays at the song's own speed.
    DecodingPreviewPlayer(FrameDecoderFactory makeDecoder, std::unique_ptr<SoundOutput> output,
                          std::shared_ptr<FileAccess> files, PositionMaps& maps,
                          TempoChangeFactory makeTempoChange = {});
    // Ends a playback still running, as stop() does.
    ~DecodingPreviewPlayer() override;

    void play(const std::string& path, const SongPlace& start, std::shared_ptr<FeedbackTarget> target,
              std::optional<LoopedStretch> loop = std::nullopt) override;
    void endLoop() override;
    void setSpeed(double speed) override;
    void prepare(const std::string& path, std::shared_ptr<FeedbackTarget> target) override;
    void pause() override;
    void stop() override;
    void stopWithoutWaiting() override;
    std::optional<std::uint64_t> heardFrame() const override;

private:
    // Starts the thread of a playback from start, or of a preparation without one.
    void launch(const std::string& path, std::optional<SongPlace> start, std::optional<LoopedStretch> loop,
                std::shared_ptr<FeedbackTarget> target);

    FrameDecoderFactory makeDecoder_;
    TempoChangeFactory makeTempoChange_;
    std::unique_ptr<SoundOutput> output_;
    std::shared_ptr<FileAccess> files_;
    PositionMaps& maps_;
    std::shared_ptr<PlaybackThread> current_; // changed on the GUI thread only
    double speed_ = 1;                         // of the playbacks started next
};
