// SPDX-License-Identifier: MIT
#pragma once

// TempoChange over SoundTouch (libSoundTouch, LGPL 2.1), whose time stretch keeps the pitch.

#include "engine/tempo_change.h"

#include <memory>

std::unique_ptr<TempoChange> makeSoundTouchTempoChange();
