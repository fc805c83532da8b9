// Large modules for measuring the passes: the unit tree a plant's host holds,
// with the parameters and definition values a full record needs.
#pragma once

#include <cstdint>
#include <string>

#include "tools/unittree/unit_tree.h"

namespace nx640bench {

enum class Shape {
    Drives,     // 256 drive channels of 24 drives
    SpecialIO,  // 256 special I/O channels of 12 units
    Mixed,      // 256 channels: drive, special I/O and kind-3 channels in turn
};

enum class Marking {
    // Every kind-0 change bit and both kind-1 bits on every unit: the analysis
    // marks every unit, the compilation writes every record.
    Everything,
    // No bit anywhere: the analysis reads every status word and marks
    // nothing, the compilation tests every sub-unit and writes nothing.
    Nothing,
};

struct ModuleCounts {
    uint32_t channels = 0;
    uint32_t driveChannels = 0;
    uint32_t specialIOChannels = 0;
    uint32_t drives = 0;
    uint32_t specialIOUnits = 0;
    uint32_t subUnits() const { return drives + specialIOUnits; }
};

inline constexpr uint32_t kChannelsPerModule = 256;
inline constexpr uint32_t kDrivesPerChannel = 24;
inline constexpr uint32_t kSpecialIOPerChannel = 12;

// A drive whose record has a 16-byte fixed block, a 4-byte drive type and
// mask and two datasets (31 bytes). Even positions hold basic templates, odd
// ones their extensions, so no drive draws a message.
void AddDrive(unittree::UnitTree& tree, UnitId channel, const std::string& name);
// A special I/O unit whose record has a 16-byte fixed block and two datasets
// (25 bytes).
void AddSpecialIO(unittree::UnitTree& tree, UnitId channel, const std::string& name);

// Adds one module of the shape to the tree and returns its id.
UnitId AddModule(unittree::UnitTree& tree, Shape shape, Marking marking,
                 const std::string& name = "M", ModuleCounts* counts = nullptr);

const char* ShapeName(Shape shape);
const char* MarkingName(Marking marking);

}  // namespace nx640bench
