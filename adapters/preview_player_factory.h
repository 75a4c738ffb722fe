#pragma once

#include "preview/preview_player.h"

#include <memory>

// The preview player of the program: libmpg123 decoding, SDL sound output.
std::unique_ptr<PreviewPlayer> makePreviewPlayer();
