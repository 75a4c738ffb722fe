/*
 * Builds the program's preview player by joining an mpg123 decoder maker and a new SDL sound
 * output to the shared file access and maps.
 */
#include "adapters/preview_player_factory.h"

#include "adapters/mpg123_decoder.h"
#include "adapters/sdl_sound_output.h"
#include "preview/decoding_preview_player.h"

std::unique_ptr<PreviewPlayer> makePreviewPlayer(std::shared_ptr<FileAccess> files, PositionMaps& maps)
{
    // makeMpg123Decoder goes in as an uncalled function; the sound output's unique_ptr hands its
    // ownership to the player.
    return std::make_unique<DecodingPreviewPlayer>(makeMpg123Decoder, std::make_unique<SdlSoundOutput>(),
                                                   std::move(files), maps);
}
