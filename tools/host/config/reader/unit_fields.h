// The fields of a unit object (a module, a channel, a sub-unit) and of its
// status object.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/reader/config_parts.h"
#include "tools/host/config/reader/json_follower.h"
#include "tools/host/config/reader/unit_names.h"

namespace host {

// The unit object whose member is read.
struct UnitAt {
    UnitConfig* unit = nullptr;
    UnitLevel level = UnitLevel::kModule;
    size_t number = 0;  // among the units in the file, for its name
};

const ObjectKeys& UnitKeys(UnitLevel level);
const ObjectKeys& StatusKeys();

// "a module object", "a channel object", "a sub-unit object"
const char* UnitWhat(UnitLevel level);

// A member of a unit object, that starts at `at`: a value taken into the
// unit, or a container it opens.
Opened UnitMember(int field, const UnitAt& unit, const ReadValue& value, const TextPlace& at,
                  UnitNames* names, std::string* error);
// A member of a unit's status object.
void StatusMember(int field, UnitConfig* unit, const ReadValue& value, std::string* error);

// The unit object ends, which started at `at`.
void CloseUnit(const JsonTrail& trail, const TextPlace& at, std::vector<ReadError>* errors);

}  // namespace host
