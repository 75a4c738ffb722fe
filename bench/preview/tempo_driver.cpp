// SPDX-License-Identifier: MIT
// What a slower preview costs beyond decoding: decodes a file's frames as a playback does
// (the program's file access, frame reader and libmpg123 decoder) and, below speed 1, passes
// their sound through the SoundTouch tempo change a decoded frame at a time, its output then
// dropped; at speed 1 it only decodes. Prints the seconds of sound it would have played.
// Used by bench/preview/tempo_cost.sh, which times the whole process.
//   tempo_driver FILE SPEED

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "window/soundtouch_tempo_change.h"
#include "engine/frame_reader.h"
#include "engine/position_map.h"

#include <algorithm>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: tempo_driver FILE SPEED\n";
        return 2;
    }
    const double speed = std::stod(argv[2]);
    PosixFileAccess files;
    const OpenedSource opened = files.openSource(argv[1]);
    const std::shared_ptr<const PositionMap> map = opened.file ? buildPositionMap(*opened.file) : nullptr;
    if (!map || !map->holdsAudio) {
        std::cerr << argv[1] << ": no MPEG audio\n";
        return 1;
    }
    FrameReader frames(*opened.file, map->offsetOf(0), map->audioEnd, map->firstFrame);
    const std::unique_ptr<FrameDecoder> decoder = makeMpg123Decoder();
    const std::unique_ptr<TempoChange> tempo = makeSoundTouchTempoChange();
    std::vector<std::int16_t> played;
    double playedFrames = 0;
    PcmFormat format;
    while (const std::optional<FrameReader::Frame> frame = frames.next()) {
        const std::optional<DecodedFrame> decoded = decoder->decode(frame->bytes);
        if (!decoded || decoded->samples.empty())
            continue;
        if (format != decoded->format) {
            format = decoded->format;
            tempo->begin(format, speed);
        }
        played.clear();
        if (speed < 1)
            tempo->put(decoded->samples, played);
        else
            played.assign(decoded->samples.begin(), decoded->samples.end());
        playedFrames += double(played.size()) / format.channels;
    }
    played.clear();
    if (speed < 1)
        tempo->flush(played);
    playedFrames += double(played.size()) / std::max(format.channels, 1);
    std::cout << playedFrames / std::max(format.sampleRate, 1) << "\n";
    return 0;
}
