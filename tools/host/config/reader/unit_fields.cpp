/*
 * Fills one UnitConfig from the members of its JSON object, by one table of fields that modules,
 * channels and sub-units share. UnitMember bundles its arguments and picks the handler by field
 * number. Plain values are stored at once; a container is answered with the part to open and the
 * unit its values belong to. A value that fails its check leaves a message in *error. CloseUnit
 * comes last, when it is certain whether a name was given.
 */
#include "tools/host/config/reader/unit_fields.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

using Type = ReadValue::Type;

// A member's value of a unit, and where the member's value goes.
struct UnitValue {
    // The references and pointers are borrowed from the arguments of UnitMember, so a UnitValue
    // must not outlive that call.
    const UnitAt& at;
    const ReadValue& value;
    const TextPlace& start;
    UnitNames* names;
    std::string* error;
};

using TakeUnitField = Opened (*)(const UnitValue& member);

struct UnitField {
    const char* name;
    TakeUnitField take;
};

Opened TakeName(const UnitValue& member) {
    if (!member.value.IsString() || member.value.text.empty()) {
        *member.error = "expected a unit name (a non-empty string), got " + Got(member.value);
    } else {
        member.at.unit->name = member.value.text;
        // Reached only with a non-empty name, so a unit whose name was refused is not reported to
        // names.
        member.names->Named(member.at.number, member.start);
    }
    return {};
}

Opened TakeComment(const UnitValue& member) {
    TakeString(member.value, &member.at.unit->comment, member.error);
    return {};
}

Opened TakePosition(const UnitValue& member) {
    static const std::string kWhat = "a position 0..65535";
    // The test is for a result, not for a nonzero one, so position 0 is stored. The upper bound
    // 0xFFFF keeps the cast to 16 bits from losing anything.
    if (auto position = CheckInteger(member.value, 0, 0xFFFF, kWhat, member.error)) {
        member.at.unit->position = static_cast<uint16_t>(*position);
    }
    return {};
}

Opened TakeLocation(const UnitValue& member) {
    static const std::string kLimit = "a location has 16 bytes";
    auto bytes = CheckHex(member.value, 16, kLimit, member.error);
    if (!bytes) return {};
    // The 16 given to CheckHex is only an upper limit, so a shorter value needs this test: 15
    // bytes end here with "got 15". The copy below relies on the exact size to fill the array
    // without running past it.
    if (bytes->size() != 16) {
        *member.error = "expected 16 location bytes, got " + std::to_string(bytes->size());
        return {};
    }
    std::array<uint8_t, 16> location{};
    std::copy(bytes->begin(), bytes->end(), location.begin());
    member.at.unit->location = location;
    return {};
}

Opened TakeStatus(const UnitValue& member) {
    // The empty braces stand in the place of the level, which only TakeChildren sets.
    if (member.value.type == Type::kObject) return {Part::kStatus, {}, member.at.unit};
    *member.error = "expected a status object, got " + Got(member.value);
    return {};
}

Opened TakeDefinitions(const UnitValue& member) {
    if (member.value.type == Type::kArray) return {Part::kDefinitions, {}, member.at.unit};
    *member.error = "expected an array of definition values, got " + Got(member.value);
    return {};
}

Opened TakeParameters(const UnitValue& member) {
    if (member.value.type == Type::kArray) return {Part::kParameters, {}, member.at.unit};
    *member.error =
        "expected an array of hex byte strings (null for a parameter the host lacks), got " +
        Got(member.value);
    return {};
}

Opened TakeUnitData(const UnitValue& member) {
    if (member.value.type == Type::kArray) return {Part::kUnitData, {}, member.at.unit};
    *member.error = "expected an array of 32-bit values, got " + Got(member.value);
    return {};
}

Opened TakeCompiledData(const UnitValue& member) {
    static const std::string kLimit = "compiled data holds at most 65535 bytes";
    // Unlike a location, any length up to the limit will do. The result is assigned untested, so a
    // failed check leaves the field without a value.
    member.at.unit->compiledData = CheckHex(member.value, 0xFFFF, kLimit, member.error);
    return {};
}

// A module's channels, a channel's sub-units.
Opened TakeChildren(const UnitValue& member) {
    // Whatever is not a module counts as a channel here. A sub-unit does not get this far, because
    // its keys include none for children.
    const bool module = member.at.level == UnitLevel::kModule;
    if (member.value.type == Type::kArray) {
        return {Part::kChildren, module ? UnitLevel::kChannel : UnitLevel::kSubUnit, member.at.unit,
                member.at.number};
    }
    *member.error = std::string("expected an array of ") + (module ? "channels" : "sub-units") +
                    ", got " + Got(member.value);
    return {};
}

// Every unit's fields; a module and a channel have their children after them
// (kChildrenField), under the name childrenKey gives.
constexpr UnitField kUnitFields[] = {
    {"name", TakeName},
    {"comment", TakeComment},
    {"position", TakePosition},
    {"location", TakeLocation},
    {"status", TakeStatus},
    {"definitions", TakeDefinitions},
    {"parameters", TakeParameters},
    {"unitData", TakeUnitData},
    {"compiledData", TakeCompiledData},
};
// KeysOf puts the extra key after the table's own, so with nine entries, fields 0 to 8, the
// children are field 9. Both must keep that order.
constexpr int kChildrenField = static_cast<int>(std::size(kUnitFields));
constexpr int kNameField = FieldOf(kUnitFields, "name");

struct StatusField {
    const char* name;
    // A pointer to member lets StatusMember write either word with the same statement: field 0
    // sets kind0, field 1 sets kind1.
    uint16_t UnitConfig::*word;
};

constexpr StatusField kStatusFields[] = {
    {"kind0", &UnitConfig::kind0},
    {"kind1", &UnitConfig::kind1},
};

}  // namespace

const char* UnitWhat(UnitLevel level) {
    return level == UnitLevel::kModule    ? "a module object"
           : level == UnitLevel::kChannel ? "a channel object"
                                          : "a sub-unit object";
}

const ObjectKeys& UnitKeys(UnitLevel level) {
    // Each set is built on the first call and then kept, so the returned references stay valid.
    // The extra key differs by level but lands on the same field number.
    static const ObjectKeys module = KeysOf(UnitWhat(UnitLevel::kModule), kUnitFields, "channels");
    static const ObjectKeys channel = KeysOf(UnitWhat(UnitLevel::kChannel), kUnitFields, "units");
    static const ObjectKeys subUnit = KeysOf(UnitWhat(UnitLevel::kSubUnit), kUnitFields);
    return level == UnitLevel::kModule ? module : level == UnitLevel::kChannel ? channel : subUnit;
}

const ObjectKeys& StatusKeys() {
    static const ObjectKeys keys = KeysOf("a status object", kStatusFields);
    return keys;
}

Opened UnitMember(int field, const UnitAt& unit, const ReadValue& value, const TextPlace& at,
                  UnitNames* names, std::string* error) {
    const UnitValue member{unit, value, at, names, error};
    // This must come before the lookup, since kChildrenField is one past the table's last entry.
    if (field == kChildrenField) return TakeChildren(member);
    return kUnitFields[field].take(member);
}

void StatusMember(int field, UnitConfig* unit, const ReadValue& value, std::string* error) {
    // A value that is refused leaves the word as it was.
    if (auto word = CheckWord(value, error)) unit->*kStatusFields[field].word = *word;
}

void CloseUnit(const JsonTrail& trail, const TextPlace& at, std::vector<ReadError>* errors) {
    // A name that was given but refused already has its error from TakeName, so only a missing key
    // counts. The trail still holds the unit, so ContainerPath names the unit itself, such as
    // "$.modules[0]".
    if (!trail.Given(kNameField)) {
        AddError(errors, at, trail.ContainerPath(),
                 "missing field \"name\": every unit needs a name");
    }
}

}  // namespace host
