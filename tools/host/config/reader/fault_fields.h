// The fields of a fault object, checked together once the object ends.
#pragma once

#include <vector>

#include "tools/host/config/reader/held_value.h"
#include "tools/host/config/reader/json_follower.h"
#include "tools/host/config/reader/unit_names.h"

namespace host {

struct FaultMembers {
    Held operation;
    Held unit;
    Held call;
    Held status;
    Held returns;
    Held comment;
};

const ObjectKeys& FaultKeys();

// Every member is kept until the object ends.
void KeepFaultMember(int field, const ReadValue& value, const TextPlace& at, FaultMembers* members);

// The object, which started at `at`, ends: the fault, whose unit is looked
// up once every unit is read, with the errors in it noted.
PendingFault CloseFault(const FaultMembers& members, const TextPlace& at, const JsonTrail& trail,
                        std::vector<ReadError>* errors);

}  // namespace host
