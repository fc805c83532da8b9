/*
 * Sends each member of the top-level object through one table, whose order gives both the key list
 * for messages and the field numbers. Text goes straight into the Config, while an array is only
 * checked for its type and answered with the part to open. A value of the wrong type fills *error
 * and opens nothing. What is absent can be told only when the object closes.
 */
#include "tools/host/config/reader/root_fields.h"

namespace host {

namespace {

using Type = ReadValue::Type;

using TakeRootField = Opened (*)(const ReadValue& value, Config* config, std::string* error);

struct RootField {
    const char* name;
    TakeRootField take;
};

Opened TakeSchema(const ReadValue& value, Config* config, std::string* error) {
    TakeString(value, &config->schema, error);
    return {};
}

Opened TakeComment(const ReadValue& value, Config* config, std::string* error) {
    TakeString(value, &config->comment, error);
    return {};
}

Opened TakeModules(const ReadValue& value, Config*, std::string* error) {
    if (value.type == Type::kArray) return {Part::kModules};
    *error = "expected an array of one or more modules, got " + Got(value);
    return {};
}

Opened TakeFaults(const ReadValue& value, Config*, std::string* error) {
    if (value.type == Type::kArray) return {Part::kFaults};
    *error = "expected an array of faults, got " + Got(value);
    return {};
}

constexpr RootField kRootFields[] = {
    {"$schema", TakeSchema},
    {"comment", TakeComment},
    {"modules", TakeModules},
    {"faults", TakeFaults},
};
constexpr int kModulesField = FieldOf(kRootFields, "modules");

}  // namespace

const ObjectKeys& RootKeys() {
    static const ObjectKeys keys = KeysOf("the configuration object", kRootFields);
    return keys;
}

Opened RootMember(int field, const ReadValue& value, Config* config, std::string* error) {
    // The field must be an index into the table: the -1 of an unknown key would read before its
    // start.
    return kRootFields[field].take(value, config, error);
}

void CloseRoot(const JsonTrail& trail, const TextPlace& at, std::vector<ReadError>* errors) {
    // This asks for the key, not for a good value: "modules": 5 has its error from TakeModules and
    // gets no second one here.
    if (!trail.Given(kModulesField)) {
        AddError(errors, at, "$",
                 "missing field \"modules\": expected an array of one or more modules");
    }
}

}  // namespace host
