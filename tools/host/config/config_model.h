// The host application's configuration: modules, their channels and the
// channels' sub-units, as the configuration file describes them, and the host
// faults to inject.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_level.h"

namespace host {

using unittree::Bytes;

using unittree::UnitLevel;

// A definition value as the file writes it. The host answers a read of any
// kind from it: kind 0 gets the number's low byte, kind 1 the number, kind 3
// the bytes (empty for a number).
struct DefinitionConfig {
    std::string comment;
    int32_t index = 0;
    int32_t kind = 1;  // 0 byte, 1 32-bit number, 3 byte string
    uint32_t number = 0;
    Bytes bytes;
};

struct UnitConfig {
    std::string name;
    std::string comment;
    std::optional<uint16_t> position;  // default: index among its siblings
    std::optional<std::array<uint8_t, 16>> location;
    uint16_t kind0 = 0;  // change bits
    uint16_t kind1 = 0;  // 0x0001 unit data due, 0x0002 compiled data due
    std::vector<DefinitionConfig> definitions;
    // By index; an absent parameter is one the host does not have.
    std::vector<std::optional<Bytes>> parameters;
    // Results of earlier runs, kept so that a saved file continues from there.
    std::optional<std::vector<uint32_t>> unitData;
    std::optional<Bytes> compiledData;
    std::vector<UnitConfig> children;  // a module's channels, a channel's sub-units
};

struct FaultConfig {
    std::string comment;
    unittree::HostOp operation = unittree::HostOp::GetUnitStatus;
    std::string unit;  // empty: any unit
    uint32_t call = 1;
    int32_t status = 0;
    int32_t returns = 0;
};

struct Config {
    // The JSON schema the file names for editors ("$schema"); kept, not read.
    std::string schema;
    std::string comment;
    std::vector<UnitConfig> modules;
    std::vector<FaultConfig> faults;
};

}  // namespace host
