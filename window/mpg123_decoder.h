// SPDX-License-Identifier: MIT
#pragma once

// FrameDecoder over libmpg123's feed mode.

#include "engine/audio_decoder.h"

// Decoders of any MPEG audio libmpg123 plays (MPEG 1, 2 and 2.5, layers 1 to 3, mono and
// stereo) to signed 16-bit samples at the stream's own rate and channel count. Each frame
// decodes to exactly its own samples: no read-ahead, no gapless trimming.
std::unique_ptr<FrameDecoder> makeMpg123Decoder();
