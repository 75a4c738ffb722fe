#pragma once

#include <array>
#include <cstdint>
#include <string>

// The one record of the job, shared by every handler through the GUI thread only, so it
// needs no lock. Slots are addressed by the fixed slot names below; the unnamed slots
// (paths 3 to 5, positions 4 and 5) exist but nothing uses them.
class JobState {
public:
    enum PathSlot : int { sourcePath = 1, outputPath = 2 };
    enum PositionSlot : int { startMark = 1, endMark = 2, playPosition = 3 };
    static constexpr int slotCount = 5;

    // An empty slot reads as the empty text. Paths are the file system's bytes, in whatever
    // encoding the name was made.
    const std::string& path(PathSlot slot) const { return pathSlots[slot - 1]; }
    void setPath(PathSlot slot, std::string text) { pathSlots[slot - 1] = std::move(text); }

    // Positions are whole percentages of the source.
    std::int32_t position(PositionSlot slot) const { return positionSlots[slot - 1]; }
    void setPosition(PositionSlot slot, std::int32_t value) { positionSlots[slot - 1] = value; }

    // 1 once an end mark has been taken, 0 again after a start mark. Readers compare with 1.
    std::int32_t segmentReady = 0;

private:
    std::array<std::string, slotCount> pathSlots;
    std::array<std::int32_t, slotCount> positionSlots{};
};
