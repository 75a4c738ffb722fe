// SPDX-License-Identifier: MIT
#include "window/preview_player_factory.h"

#include "window/mpg123_decoder.h"
#include "window/sdl_sound_output.h"
#include "window/soundtouch_tempo_change.h"
#include "engine/clock_paced_output.h"
#include "engine/decoding_preview_player.h"
#include "engine/fallback_sound_output.h"

std::unique_ptr<SoundOutput> makeSoundOutput(const std::string& library)
{
    // FallbackSoundOutput takes the SDL output first and the clock-paced output second, so the
    // clock stands in when the device fails.
    return std::make_unique<FallbackSoundOutput>(std::make_unique<SdlSoundOutput>(library),
                                                 std::make_unique<ClockPacedOutput>());
}

std::unique_ptr<PreviewPlayer> makePreviewPlayer(std::shared_ptr<FileAccess> files, PositionMaps& maps)
{
    // The sound output is built once here from sdlLibrary, while the decoder and the tempo change
    // are passed as the factory functions themselves, not built.
    return std::make_unique<DecodingPreviewPlayer>(makeMpg123Decoder, makeSoundOutput(sdlLibrary),
                                                   std::move(files), maps, makeSoundTouchTempoChange);
}
