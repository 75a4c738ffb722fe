// SPDX-License-Identifier: MIT
#pragma once

// A layer III frame rebuilt to need no bit reservoir, so that it can stand first in a stream
// and still decode as it did in its own: what bit-reservoir repackers make.

#include "engine/mp3_framing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mp3 {

// The bytes of a layer III frame's own main data: the part2_3_length bits of its granules and
// channels, rounded up to whole bytes. Precondition: `frame` holds the header, CRC and side
// information that `header` describes.
std::size_t ownMainDataBytes(std::span<const std::uint8_t> frame, const FrameHeader& header);

// `frames` are whole consecutive layer III frames of one stream, the last the one to rebuild.
// The rebuilt frame has its side information with main_data_begin 0, no CRC, and the lowest
// bit rate whose main data area holds its own main data and, after zeros, every byte of the
// main data areas from the end of its main data to its own end: the bytes the frames after it
// draw on, which so lie as far back from them as before. nullopt when the frames before it
// do not hold all of the reservoir it begins in, or no bit rate holds that much.
std::optional<std::vector<std::uint8_t>> selfContainedFrame(std::span<const std::vector<std::uint8_t>> frames);

} // namespace mp3
