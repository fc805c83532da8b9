/*
 * Turns the members of one definition object into a DefinitionConfig at the end of the unit's
 * list, or into errors. KeepDefinitionMember stores values unchecked, since what a value may be
 * depends on a kind that can come after it in the text. CloseDefinition then checks presence,
 * comment, index and kind, the value by its kind, and last whether the index is taken. The
 * DefinitionList carries the indexes from one object to the next, so the same one must be passed
 * for a whole list.
 */
#include "tools/host/config/reader/definition_fields.h"

#include <optional>
#include <string>

#include "tools/host/config/config_values.h"
#include "tools/host/config/reader/json_path.h"

namespace host {

namespace {

struct DefinitionField {
    const char* name;
    Held DefinitionMembers::*member;
};

// A row's position is the field number: DefinitionKeys takes its names from here and
// KeepDefinitionMember indexes the same rows. The follower notes given fields as bits of a 64-bit
// word, so the table must stay within 64 rows.
constexpr DefinitionField kDefinitionFields[] = {
    {"index", &DefinitionMembers::index},
    {"kind", &DefinitionMembers::kind},
    {"value", &DefinitionMembers::value},
    {"comment", &DefinitionMembers::comment},
};

constexpr const char* kKinds = "0 (byte), 1 (32-bit value) or 3 (byte string)";

// Whether the object has the members every definition needs, with an error
// at the object for each it lacks.
bool Complete(const DefinitionRead& read, const ContainerPathOnce& at,
              std::vector<ReadError>* errors) {
    const DefinitionMembers& members = read.members;
    bool complete = true;
    const std::pair<const char*, const Held*> needed[] = {
        {"index", &members.index}, {"kind", &members.kind}, {"value", &members.value}};
    for (const auto& [name, held] : needed) {
        // The loop goes on after a miss, so an empty object gives three errors, placed at the
        // object because an absent member has no place of its own.
        if (!held->present) {
            AddError(errors, read.at, at.get(), std::string("missing field \"") + name + "\"");
            complete = false;
        }
    }
    return complete;
}

// The definition's value, read as its kind says; false, with the error at
// the value, when it is not one of that kind.
bool DefinitionValue(const Held& value, const ContainerPathOnce& at, DefinitionConfig* definition,
                     std::vector<ReadError>* errors) {
    static const std::string kByte = "a byte 0..255";
    static const std::string kWord = "a 32-bit value 0..4294967295";
    static const std::string kLimit = "a byte string holds at most 65535 bytes";
    std::string error;
    if (definition->kind == 0 || definition->kind == 1) {
        // 256 is too large for kind 0 but fine for kind 1. Both upper bounds fit 32 bits, so the
        // cast below loses nothing.
        auto read = definition->kind == 0
                        ? CheckInteger(value.value(), 0, 0xFF, kByte, &error)
                        : CheckInteger(value.value(), 0, 0xFFFFFFFF, kWord, &error);
        if (!read) {
            AddError(errors, value.at, MemberPath(at.get(), "value"), error);
            return false;
        }
        definition->number = static_cast<uint32_t>(*read);
        return true;
    }
    // Kind 3 is left here, as CloseDefinition has already turned away the kinds it does not know.
    auto bytes = CheckHex(value.value(), 0xFFFF, kLimit, &error);
    if (!bytes) {
        AddError(errors, value.at, MemberPath(at.get(), "value"), error);
        return false;
    }
    definition->bytes = std::move(*bytes);
    return true;
}

// Whether an element before this one in the list gave the index, with the
// error at it then; otherwise the index is noted as given here.
bool IndexGivenBefore(const DefinitionRead& read, const ContainerPathOnce& at, int64_t number,
                      const JsonTrail& trail, DefinitionList* list,
                      std::vector<ReadError>* errors) {
    for (const auto& [given, element] : list->given) {
        if (given == number) {
            // The trail stands in the definition object, so one step outward is the list, and the
            // element number added to that names the earlier definition.
            AddError(errors, read.members.index.at, MemberPath(at.get(), "index"),
                     "definition index " + std::to_string(number) + " is already given at " +
                         ElementPath(trail.ContainerPath(1), element));
            return true;
        }
    }
    list->given.emplace_back(number, read.element);
    return false;
}

}  // namespace

const ObjectKeys& DefinitionKeys() {
    static const ObjectKeys keys = KeysOf("a definition value object", kDefinitionFields);
    return keys;
}

void KeepDefinitionMember(int field, const ReadValue& value, const TextPlace& at,
                          DefinitionMembers* members) {
    (members->*kDefinitionFields[field].member).Keep(value, at);
}

void CloseDefinition(const DefinitionRead& read, const JsonTrail& trail, DefinitionList* list,
                     std::vector<ReadError>* errors) {
    const ContainerPathOnce at(trail);
    const DefinitionMembers& members = read.members;
    // An absent member would read as null and draw a second, misleading error below.
    if (!Complete(read, at, errors)) return;
    const Held& comment = members.comment;
    // A comment of the wrong type is an error but does not stop the definition, which is added
    // without it.
    if (comment.present && !comment.value().IsString()) {
        AddError(errors, comment.at, MemberPath(at.get(), "comment"),
                 "expected a string, got " + Got(comment.value()));
    }
    static const std::string kIndex = "a definition index 0..2147483647";
    static const std::string kKind = std::string("a definition kind: ") + kKinds;
    std::string error;
    auto number = CheckInteger(members.index.value(), 0, 0x7FFFFFFF, kIndex, &error);
    if (!number) AddError(errors, members.index.at, MemberPath(at.get(), "index"), error);
    error.clear();
    auto code = CheckInteger(members.kind.value(), 0, 0x7FFFFFFF, kKind, &error);
    if (!code) AddError(errors, members.kind.at, MemberPath(at.get(), "kind"), error);
    if (!number || !code) return;
    // A kind of 2 passes the range check above and is refused here.
    if (*code != 0 && *code != 1 && *code != 3) {
        AddError(errors, members.kind.at, MemberPath(at.get(), "kind"),
                 "unknown definition kind " + std::to_string(*code) + ": expected " + kKinds);
        return;
    }
    DefinitionConfig definition;
    if (comment.present && comment.value().IsString()) definition.comment = comment.text;
    definition.index = static_cast<int32_t>(*number);
    definition.kind = static_cast<int32_t>(*code);
    if (!DefinitionValue(members.value, at, &definition, errors)) return;
    // This comes after the value check, so a definition with a bad value does not claim its index:
    // if element 0 fails that way with index 5, element 1 may still give 5.
    if (IndexGivenBefore(read, at, *number, trail, list, errors)) return;
    list->read.push_back(std::move(definition));
}

}  // namespace host
