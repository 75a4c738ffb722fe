// SPDX-License-Identifier: MIT
#pragma once

#include "engine/preview_player.h"
#include "engine/sound_output.h"

#include <memory>
#include <string>

class FileAccess;
class PositionMaps;

// The program's sound output: the SDL2 device, loaded from the file `library`,
// with the clock standing in for it when it will not open or fails while it plays.
std::unique_ptr<SoundOutput> makeSoundOutput(const std::string& library);

// The preview player of the program: libmpg123 decoding, the sound output above over the
// system's SDL2, reading through `files` and mapping sources in `maps`, which outlives it.
std::unique_ptr<PreviewPlayer> makePreviewPlayer(std::shared_ptr<FileAccess> files, PositionMaps& maps);
