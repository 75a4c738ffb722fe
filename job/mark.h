// SPDX-License-Identifier: MIT
#pragma once

// The two marks of the stretch, and how far a step moves one.
enum class Mark { start, end };

// One frame, or the whole frames nearest to a tenth of a second (4 frames at 44.1 kHz).
enum class MarkStep { frame, tenthOfASecond };
