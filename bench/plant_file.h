// Plant files for the benchmarks of nx640-host: generated configurations of
// any number of modules, in two module layouts, written indented as the
// program's own --save writes them or compact (no whitespace at all).
#pragma once

#include <string>

namespace nx640bench {

// How a plant's modules are laid out.
enum class PlantLayout {
    // Four drive channels of six drives, two special I/O channels of four
    // units, a kind-3 channel and an empty drive channel; about 25 KB of
    // indented JSON per module.
    kStandard,
    // Two drive channels of 24 drives and one special I/O channel of 12
    // units, with longer names: fewer, larger channels, more of the file in
    // strings.
    kWide,
};

// The faults a plant's file holds.
enum class Faults {
    kNone,
    // One fault, on a call that the run never makes.
    kNeverFires,
    // One per unit: its first location read answers with status 0 and
    // delivers nothing. It fires on every module and sub-unit and on the
    // empty channel (whose message reads its location) and leaves every
    // pass successful.
    kEveryUnit,
};

// Writes a plant of that many modules, a module at a time, indented. Every
// module has the change bit that makes the analysis mark every unit, so the
// compilation writes every record.
bool WritePlant(const std::string& file, int modules, PlantLayout layout = PlantLayout::kStandard,
                Faults faults = Faults::kNone);

// Writes the JSON of `from` to `to` without any whitespace between tokens;
// strings and numbers keep their text.
bool WriteCompact(const std::string& from, const std::string& to);

}  // namespace nx640bench
