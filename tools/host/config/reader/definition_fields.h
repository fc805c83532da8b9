// The fields of a definition value object, checked together once the object
// ends, and the list of them a unit has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/reader/held_value.h"
#include "tools/host/config/reader/json_follower.h"

namespace host {

struct DefinitionMembers {
    Held index;
    Held kind;
    Held value;
    Held comment;
};

// A unit's list of definitions as it is read.
struct DefinitionList {
    // The indexes given so far, each with the element that gave it.
    std::vector<std::pair<int64_t, size_t>> given;
    // The good definitions so far, for the unit once the list ends.
    std::vector<DefinitionConfig> read;
};

// A definition object being read: where it starts, its element in the list,
// and its members so far.
struct DefinitionRead {
    TextPlace at;
    size_t element = 0;
    DefinitionMembers members;
};

const ObjectKeys& DefinitionKeys();

// Every member is kept until the object ends.
void KeepDefinitionMember(int field, const ReadValue& value, const TextPlace& at,
                          DefinitionMembers* members);

// The object ends: the definition is added to the list, or the errors in it
// are noted (the trail holds the object, in its list).
void CloseDefinition(const DefinitionRead& read, const JsonTrail& trail, DefinitionList* list,
                     std::vector<ReadError>* errors);

}  // namespace host
