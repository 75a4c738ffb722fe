#pragma once

#include "preview/preview_player.h"

#include <memory>

class FileAccess;
class PositionMaps;

// The preview player of the program: libmpg123 decoding, SDL sound output, reading through
// `files` and mapping sources in `maps`, both of which outlive it.
std::unique_ptr<PreviewPlayer> makePreviewPlayer(FileAccess& files, PositionMaps& maps);
