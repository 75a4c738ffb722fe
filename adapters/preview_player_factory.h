#pragma once

#include "preview/preview_player.h"

#include <memory>

class FileAccess;
class PositionMaps;

// The preview player of the program: libmpg123 decoding, SDL sound output, reading through
// `files` and mapping sources in `maps`, which outlives it.
std::unique_ptr<PreviewPlayer> makePreviewPlayer(std::shared_ptr<FileAccess> files, PositionMaps& maps);
