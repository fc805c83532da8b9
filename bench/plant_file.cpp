/*
 * Generates plant configurations and rewrites existing JSON without whitespace. WritePlant turns a
 * layout into counts and name prefixes, builds each module in memory as a tree of channels and
 * sub-units, and hands it to the configuration writer before building the next one. Faults are
 * gathered on the way and handed over at the end, once all modules are written. WriteCompact
 * builds no tree: it streams the tokens of one file straight into another through fixed buffers.
 */
#include "bench/plant_file.h"

#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include <rapidjson/filereadstream.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/reader.h>
#include <rapidjson/writer.h>

#include "tools/host/config/config_model.h"
#include "tools/host/config/config_tree.h"

namespace nx640bench {

namespace {

using host::UnitConfig;

// The channels and sub-units of one module of a layout, and how its names
// are made.
struct LayoutCounts {
    int driveChannels;
    int drivesPerChannel;
    int specialIOChannels;
    int specialIOPerChannel;
    bool plainChannels;  // a kind-3 channel and an empty drive channel
    const char* modulePrefix;
    const char* drivePrefix;
    const char* specialIOPrefix;
};

// A standard module has 8 channels (4 for drives, 2 for special I/O and the 2 from plainChannels)
// and 4 * 6 + 2 * 4 = 32 sub-units; a wide one has 3 channels and 2 * 24 + 12 = 60.
LayoutCounts CountsOf(PlantLayout layout) {
    if (layout == PlantLayout::kWide) return {2, 24, 1, 12, false, "Line", ".Drive", ".Sensor"};
    return {4, 6, 2, 4, true, "M", ".D", ".S"};
}

host::DefinitionConfig Number(int32_t index, int32_t kind, uint32_t number) {
    host::DefinitionConfig definition;
    definition.index = index;
    definition.kind = kind;
    definition.number = number;
    return definition;
}

// Kind 3 here is the kind of the definition, not the channel kind 3, which PlantModule passes to
// Channel as a number.
host::DefinitionConfig ByteString(int32_t index, host::Bytes bytes) {
    host::DefinitionConfig definition;
    definition.index = index;
    definition.kind = 3;
    definition.bytes = std::move(bytes);
    return definition;
}

// The channel's kind is the number held by definition 0; the 1 is that definition's own kind.
UnitConfig Channel(const std::string& name, uint32_t kind) {
    UnitConfig channel;
    channel.name = name;
    channel.definitions.push_back(Number(0, 1, kind));
    return channel;
}

UnitConfig Drive(const std::string& name, int position) {
    UnitConfig drive;
    drive.name = name;
    const uint8_t templateKind = position % 2 == 0 ? 1 : 2;
    // Parameters carry no index, unlike definitions: only the place in the list tells them apart,
    // so inserting one shifts those after it. The second alternates 1, 2, 1, 2 with the drive's
    // position.
    drive.parameters = {host::Bytes{2},
                        host::Bytes{templateKind},
                        host::Bytes{0x20, 0x21, 0x22, 0x23},
                        host::Bytes{0x30, 0x31, 0x32, 0x33},
                        host::Bytes{0x40, 0x41, 0x42, 0x43},
                        host::Bytes{0x50, 0x51, 0x52, 0x53},
                        host::Bytes{0x11, 1, 1},
                        host::Bytes{0x12, 2, 0}};
    drive.definitions.push_back(ByteString(0, {0xA0, 0xA1, 0xA2, 0xA3}));
    drive.definitions.push_back(ByteString(1, {0xFF, 0xFF, 0x0F, 0x0F}));
    return drive;
}

UnitConfig SpecialIO(const std::string& name) {
    UnitConfig unit;
    unit.name = name;
    unit.parameters = {host::Bytes{2}, host::Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17},
                       host::Bytes{0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27},
                       host::Bytes{0x31, 1, 1}, host::Bytes{0x32, 2, 0}};
    return unit;
}

// Module number m of a plant.
UnitConfig PlantModule(int m, const LayoutCounts& counts) {
    const std::string prefix = counts.modulePrefix + std::to_string(m);
    UnitConfig module;
    module.name = prefix;
    // Change bit 0x0008: the analysis marks every unit.
    module.kind0 = 0x0008;
    const int32_t kinds[7] = {1, 1, 1, 0, 1, 0, 1};
    for (int32_t index = 0; index < 7; ++index) {
        // The two kind-0 entries, at 3 and 5, get 0x43 and 0x45; the others get 0x100 plus their
        // index, up to 0x106.
        module.definitions.push_back(
            Number(index, kinds[index], kinds[index] == 0 ? 0x40u + index : 0x100u + index));
    }
    // Counts on across all the loops, which keeps channel names unique within the module: in the
    // standard layout .C0 to .C3 hold drives, .C4 and .C5 special I/O, .C6 is the kind-3 channel
    // and .C7 the empty one.
    int c = 0;
    for (int i = 0; i < counts.driveChannels; ++i, ++c) {
        UnitConfig channel = Channel(prefix + ".C" + std::to_string(c), 0);
        for (int d = 0; d < counts.drivesPerChannel; ++d) {
            channel.children.push_back(
                Drive(channel.name + counts.drivePrefix + std::to_string(d), d));
        }
        module.children.push_back(std::move(channel));
    }
    for (int i = 0; i < counts.specialIOChannels; ++i, ++c) {
        UnitConfig channel = Channel(prefix + ".C" + std::to_string(c), 1);
        for (int u = 0; u < counts.specialIOPerChannel; ++u) {
            channel.children.push_back(
                SpecialIO(channel.name + counts.specialIOPrefix + std::to_string(u)));
        }
        module.children.push_back(std::move(channel));
    }
    if (counts.plainChannels) {
        UnitConfig plain = Channel(prefix + ".C" + std::to_string(c++), 3);
        plain.parameters = {host::Bytes{9, 8, 7, 6}};
        module.children.push_back(std::move(plain));
        module.children.push_back(Channel(prefix + ".C" + std::to_string(c++), 0));
    }
    return module;
}

host::FaultConfig LocationFault(const std::string& unit, uint32_t call) {
    host::FaultConfig fault;
    fault.operation = unittree::HostOp::GetUnitLocation;
    fault.unit = unit;
    fault.call = call;
    return fault;
}

// Adds the unit before its children and gives every one a fault, channels included: 1 + 8 + 32 =
// 41 for a standard module.
void AddUnitFaults(const UnitConfig& unit, std::vector<host::FaultConfig>* faults) {
    faults->push_back(LocationFault(unit.name, 1));
    for (const UnitConfig& child : unit.children) AddUnitFaults(child, faults);
}

// rapidjson's writer puts a number read as text between quotes; this one
// writes it as it was read.
struct CompactWriter : rapidjson::Writer<rapidjson::FileWriteStream> {
    using Writer::Writer;
    // The reader calls this on the CompactWriter type itself, so hiding the base method is enough
    // without it being virtual. A number such as 1.50 is copied as text and does not become 1.5.
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool /*copy*/) {
        return RawValue(text, length, rapidjson::kNumberType);
    }
};

}  // namespace

bool WritePlant(const std::string& file, int modules, PlantLayout layout, Faults faults) {
    std::ofstream out(file, std::ios::binary);
    host::ConfigWriter writer(out);
    writer.Begin("Generated plant: " + std::to_string(modules) +
                 " NX640 modules, everything marked.");
    const LayoutCounts counts = CountsOf(layout);
    std::vector<host::FaultConfig> faultList;
    for (int m = 0; m < modules; ++m) {
        const UnitConfig module = PlantModule(m, counts);
        if (faults == Faults::kEveryUnit) AddUnitFaults(module, &faultList);
        writer.Module(module);
    }
    // A module's location is read twice per run, by the closing messages.
    if (faults == Faults::kNeverFires)
        faultList.push_back(LocationFault(counts.modulePrefix + std::string("0"), 1000));
    writer.End(faultList);
    return static_cast<bool>(out);
}

bool WriteCompact(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    std::vector<char> inBuffer(1 << 16);
    std::vector<char> outBuffer(1 << 16);
    rapidjson::FileReadStream inStream(in, inBuffer.data(), inBuffer.size());
    rapidjson::FileWriteStream outStream(out, outBuffer.data(), outBuffer.size());
    CompactWriter writer(outStream);
    rapidjson::Reader reader;
    const bool parsed =
        !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(inStream, writer).IsError();
    outStream.Put('\n');
    // The stream has a buffer of its own, which fclose knows nothing of, so it is emptied before
    // the file is closed.
    outStream.Flush();
    std::fclose(in);
    // The last bytes may leave the C library's buffer only here, so a failed close counts as a
    // failed write. After a parse error the partial output stays on disk and the result is false.
    const bool closed = std::fclose(out) == 0;
    return parsed && closed;
}

}  // namespace nx640bench
