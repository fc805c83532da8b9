// The containers of a configuration file that its reader takes into the
// model, and what a member's value opens.
#pragma once

#include <cstddef>
#include <string>

#include "tools/host/config/config_model.h"
#include "tools/host/config/config_values.h"

namespace host {

enum class Part {
    kNone,  // not taken: a scalar, or a container whose contents are not read
    kRoot,
    kModules,
    kUnit,
    kChildren,  // a module's channels, a channel's sub-units
    kStatus,
    kDefinitions,
    kDefinition,
    kParameters,
    kUnitData,
    kFaults,
    kFault,
};

// A container a value opens, and the unit it is or belongs to.
struct Opened {
    Part part = Part::kNone;
    UnitLevel level = UnitLevel::kModule;  // kUnit: its own; kChildren: its elements'
    UnitConfig* unit = nullptr;
    size_t unitNumber = 0;  // kUnit: units started before it in the file; kChildren: its unit's
};

// A string member's value into *into, or the error.
inline void TakeString(const ReadValue& value, std::string* into, std::string* error) {
    if (value.IsString()) {
        into->assign(value.text);
    } else {
        *error = "expected a string, got " + Got(value);
    }
}

}  // namespace host
