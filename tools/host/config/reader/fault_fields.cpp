/*
 * Turns the members of one fault object, kept while it was read, into a PendingFault once the
 * object ends. CloseFault bundles the members, place, path and error list into a FaultCheck and
 * passes it through four checks, which fill the same PendingFault. A failed check does not stop
 * the others, so one reading reports the problems of several fields. The unit's name is not
 * resolved here, just stored with its place and path for a later lookup.
 */
#include "tools/host/config/reader/fault_fields.h"

#include <climits>
#include <optional>
#include <string>

#include "tools/host/config/config_values.h"
#include "tools/host/config/reader/json_path.h"
#include "tools/unittree/tree_operations.h"

namespace host {

namespace {

using unittree::HostOp;

struct FaultField {
    const char* name;
    Held FaultMembers::*member;
};

// The position of a row is its field number, shared by FaultKeys and KeepFaultMember, so the order
// may change but both must go on using this one table.
constexpr FaultField kFaultFields[] = {
    {"operation", &FaultMembers::operation}, {"unit", &FaultMembers::unit},
    {"call", &FaultMembers::call},           {"status", &FaultMembers::status},
    {"returns", &FaultMembers::returns},     {"comment", &FaultMembers::comment},
};

// A fault being checked: its members, where the object starts and its path.
struct FaultCheck {
    // The references point at CloseFault's arguments and locals, so a check must not outlive that
    // call.
    const FaultMembers& members;
    const TextPlace& at;
    const std::string& path;
    std::vector<ReadError>* errors;
    PendingFault* pending;

    void Error(const Held& held, const char* field, const std::string& what) const {
        AddError(errors, held.at, MemberPath(path, field), what);
    }
};

void FaultComment(const FaultCheck& check) {
    const Held& comment = check.members.comment;
    if (!comment.present) return;
    if (comment.value().IsString()) {
        check.pending->fault.comment = comment.text;
    } else {
        // Unlike the other checks, this one leaves good as it is: a bad comment is reported but
        // does not spoil the fault.
        check.Error(comment, "comment", "expected a string, got " + Got(comment.value()));
    }
}

// The fault's operation, which must be one of the unit tree's.
void FaultOperation(const FaultCheck& check) {
    const Held& operation = check.members.operation;
    // Built before the checks because both errors below list the accepted names.
    std::string operations;
    for (HostOp op : unittree::kUnitTreeOperations) {
        operations += std::string(operations.empty() ? "" : ", ") + unittree::HostOpName(op);
    }
    if (!operation.present) {
        // A missing operation has no place of its own, so the error stands at the object and
        // carries the object's path.
        AddError(check.errors, check.at, check.path,
                 "missing field \"operation\": expected one of " + operations);
        check.pending->good = false;
        return;
    }
    std::optional<HostOp> op;
    if (operation.value().IsString()) op = unittree::HostOpFromName(operation.text);
    // Three cases share this error: a value that is not a string, a name that is no operation, and
    // an operation outside the unit tree's. The test for an empty op must come first, since the
    // second half reads it.
    if (!op || !unittree::IsUnitTreeOperation(*op)) {
        check.Error(
            operation, "operation",
            "expected a unit tree operation (" + operations + "), got " + Got(operation.value()));
        check.pending->good = false;
    } else {
        check.pending->fault.operation = *op;
    }
}

void FaultUnit(const FaultCheck& check) {
    const Held& unit = check.members.unit;
    if (!unit.present) return;
    // An empty name is refused like a value of the wrong type, while leaving the member out is
    // allowed.
    if (!unit.value().IsString() || unit.text.empty()) {
        check.Error(unit, "unit", "expected the name of a unit, got " + Got(unit.value()));
        check.pending->good = false;
    } else {
        check.pending->fault.unit = unit.text;
        check.pending->named = true;
        // The trail moves on after this object, so an error found in the later lookup needs the
        // place and path stored now.
        check.pending->unitAt = unit.at;
        check.pending->path = check.path;
    }
}

// The fault's call number and the status and result it answers with,
// those it gives.
void FaultNumbers(const FaultCheck& check) {
    std::string error;
    const Held& call = check.members.call;
    if (call.present) {
        // Calls count from 1, so 0 is refused; an absent number leaves the fault's default.
        auto number =
            CheckInteger(call.value(), 1, 0xFFFFFFFF,
                         "a call number: 1 for the first call, 2 for the second, ...", &error);
        if (number) {
            check.pending->fault.call = static_cast<uint32_t>(*number);
        } else {
            check.Error(call, "call", error);
            check.pending->good = false;
        }
    }
    const std::pair<const char*, const Held*> words[] = {{"status", &check.members.status},
                                                         {"returns", &check.members.returns}};
    // Runs parallel to words: entry 0 is status and entry 1 is returns in both, so a change to one
    // array needs the same change in the other.
    int32_t* const into[] = {&check.pending->fault.status, &check.pending->fault.returns};
    for (size_t i = 0; i < std::size(words); ++i) {
        const auto& [name, held] = words[i];
        if (!held->present) continue;
        // A failed call number, or the word before, may have left its message here.
        error.clear();
        // The range is signed, so 4294967295 is refused and the same 32 bits are given as -1.
        auto number =
            CheckInteger(held->value(), INT32_MIN, INT32_MAX, "a 32-bit signed integer", &error);
        if (number) {
            *into[i] = static_cast<int32_t>(*number);
        } else {
            check.Error(*held, name, error);
            check.pending->good = false;
        }
    }
}

}  // namespace

// The keys are built on the first call and stay for the life of the program, so the reference may
// be held while objects are being read.
const ObjectKeys& FaultKeys() {
    static const ObjectKeys keys = KeysOf("a fault object", kFaultFields);
    return keys;
}

// The field indexes the table unchecked, so it must be a number found through FaultKeys; the
// follower does not pass unknown or repeated keys on to the receiver.
void KeepFaultMember(int field, const ReadValue& value, const TextPlace& at,
                     FaultMembers* members) {
    (members->*kFaultFields[field].member).Keep(value, at);
}

PendingFault CloseFault(const FaultMembers& members, const TextPlace& at, const JsonTrail& trail,
                        std::vector<ReadError>* errors) {
    const std::string path = trail.ContainerPath();
    PendingFault pending;
    const FaultCheck check{members, at, path, errors, &pending};
    FaultComment(check);
    FaultOperation(check);
    FaultUnit(check);
    FaultNumbers(check);
    // The fault is returned even when a check failed; the caller has to look at good before using
    // it.
    return pending;
}

}  // namespace host
