#pragma once

// The preview player over the file access, the decoder and sound output ports, on standard
// threads.
//
// Each playback runs on one thread of its own that opens the file, gets its position map
// (built on the first playback of a source, kept while the file is unchanged), reports the
// position before each frame, decodes it and writes its sound to the output, which paces the
// thread by blocking while about 100 ms of sound is queued. The output is shared by all
// playbacks and used by one at a time: a playback's thread has finished before the next one
// starts.

#include "preview/audio_decoder.h"
#include "preview/file_access.h"
#include "preview/position_map.h"
#include "preview/preview_player.h"
#include "preview/sound_output.h"

#include <atomic>
#include <thread>

class DecodingPreviewPlayer : public PreviewPlayer {
public:
    // `files` and `maps` outlive the player; `maps` is shared with the cut.
    DecodingPreviewPlayer(FrameDecoderFactory makeDecoder, std::unique_ptr<SoundOutput> output, FileAccess& files,
                          PositionMaps& maps);
    // Ends a playback still running, as stop() does.
    ~DecodingPreviewPlayer() override;

    void play(const std::string& path, std::int32_t start, std::shared_ptr<FeedbackTarget> target) override;
    void pause() override;
    void stop() override;

private:
    // The thread of the current playback and the flags it shares with the GUI thread.
    struct Playback {
        std::atomic<bool> ending{false};   // set by stop(): the thread reports nothing more
        std::atomic<bool> finished{false}; // set by the thread once it has reported 100
        std::thread thread;
    };

    FrameDecoderFactory makeDecoder_;
    std::unique_ptr<SoundOutput> output_;
    FileAccess& files_;
    PositionMaps& maps_;
    std::unique_ptr<Playback> current_; // changed on the GUI thread only
};
