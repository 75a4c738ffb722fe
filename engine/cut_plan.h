// SPDX-License-Identifier: MIT
#pragma once

#include "engine/file_access.h"
#include "engine/position_map.h"

#include <cstdint>
#include <optional>
#include <vector>

// What the cut writes for the stretch between two marks, as pieces of the output in order.
//
// A source with MPEG audio gives whole frames only, copied unchanged: from the first byte of
// the frame the start mark names up to the last byte before the frame the end mark names. The
// source's leading ID3v2 tag goes in front and its ID3v1 tag at the end, whole, so that title,
// artist and cover stay with the stretch. When the source has a Xing/Info frame, or its layer
// III frames vary in bit rate, a Xing/Info frame describing the output comes before the
// frames, so that players read the stretch's own length. A source without MPEG audio gives the bytes between
// the two percentages of its length.
//
// nullopt when the stretch holds nothing: no whole frame (equal marks, the end before the
// start, a stretch shorter than a frame), or no byte of a file without audio.
std::optional<std::vector<OutputPiece>> planCut(const PositionMap& source, std::int32_t startMark,
                                                std::int32_t endMark);

// The same for a source with MPEG audio and the frames [first, end) of it, however they were
// chosen; nullopt when end is not after first. Both are at most N.
std::optional<std::vector<OutputPiece>> planFrameCut(const PositionMap& source, std::uint64_t first,
                                                     std::uint64_t end);
