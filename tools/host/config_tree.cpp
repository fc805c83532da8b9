/*
 * Carries a configuration into the unit tree, back out of it once the passes have run, and into
 * JSON text. BuildTree and MoveIntoTree both go through AddUnit, which sets a unit's values and
 * then recurses into its children; faults are added last, because a fault names a unit that has to
 * be in the tree already. UpdateConfig walks the configuration and looks each unit up by name to
 * fetch the values that passes may change. ConfigWriter emits the document in pieces, Begin,
 * Module for each module, then End, so that one module's JSON is held at a time.
 */
#include "tools/host/config_tree.h"

#include <cstdio>
#include <type_traits>
#include <utility>
#include <sstream>

#include "tools/host/json_layout.h"
#include "tools/host/records.h"

namespace host {

namespace {

// Takes the unit's values from config: copied, or moved when Config is not
// const, so that the configuration shrinks while the tree grows.
template <class Config>
void AddUnit(Config& config, unittree::UnitRef unit, unittree::UnitTree* tree) {
    if (config.location) {
        UnitLocation location{};
        // Word n takes bytes 2n and 2n + 1, the low byte first: bytes 0x34, 0x12 become the word
        // 0x1234.
        for (int word = 0; word < 8; ++word) {
            // Little-endian words, as the 16 bytes lie in memory on the host.
            location.word[word] = static_cast<uint16_t>((*config.location)[2 * word] |
                                                        ((*config.location)[2 * word + 1] << 8));
        }
        unit.Location(location);
    }
    // Comes after the position AddModule set for a root, so a position given in the configuration
    // has the last word.
    if (config.position) unit.Position(*config.position);
    unit.Kind0(config.kind0).Kind1(config.kind1);
    constexpr bool kMove = !std::is_const_v<Config>;
    for (auto& definition : config.definitions) {
        // Kind 3 holds its value in bytes, every other kind in number; UnitJson makes the same
        // distinction when it writes the value.
        if (definition.kind == 3) {
            if constexpr (kMove) {
                unit.DefBytes(definition.index, std::move(definition.bytes));
            } else {
                unit.DefBytes(definition.index, definition.bytes);
            }
        } else {
            unit.Def(definition.index, definition.number);
        }
    }
    for (size_t index = 0; index < config.parameters.size(); ++index) {
        // A parameter without a value is left out, but still uses up its index: of {A, none, B}, A
        // goes to 0 and B to 2.
        if (!config.parameters[index]) continue;
        if constexpr (kMove) {
            unit.Param(static_cast<int32_t>(index), std::move(*config.parameters[index]));
        } else {
            unit.Param(static_cast<int32_t>(index), *config.parameters[index]);
        }
    }
    if constexpr (kMove) {
        unit.unit().unitData = std::move(config.unitData);
        unit.unit().compiledData = std::move(config.compiledData);
    } else {
        unit.unit().unitData = config.unitData;
        unit.unit().compiledData = config.compiledData;
    }
    // Parents go in before their children, since AddChild needs the parent's id. The child's name
    // is read, not moved, and child is const exactly when config is, so the whole subtree is
    // either copied or moved.
    for (auto& child : config.children) {
        AddUnit(child, tree->AddChild(unit.id(), child.name), tree);
    }
}

// Counts the unit itself and everything below it: a module with two channels of three sub-units
// each gives 1 + 2 * (1 + 3) = 9.
size_t CountUnits(const UnitConfig& unit) {
    size_t count = 1;
    for (const UnitConfig& child : unit.children) count += CountUnits(child);
    return count;
}

void AddFaults(const std::vector<FaultConfig>& faults, const unittree::UnitTree& tree,
               unittree::TreeHost* host) {
    for (const FaultConfig& fault : faults) {
        unittree::Fault injected;
        injected.op = fault.operation;
        // A fault that names no unit gets id 0, the id that LevelOf takes to mean "no parent".
        // Find needs the finished tree, so this must not run before all modules are added.
        injected.unit = fault.unit.empty() ? 0 : tree.Find(fault.unit);
        injected.nth = fault.call;
        injected.status = fault.status;
        injected.result = fault.returns;
        host->AddFault(injected);
    }
}

// Fetches the two status words, the unit data and the compiled data; comments, definitions,
// parameters and the rest stay as configured. The name is the only link between the two sides, so
// it has to be the one the tree was built with, and units sharing a name would get the same
// values.
void Update(UnitConfig* config, const unittree::UnitTree& tree) {
    const unittree::Unit& unit = tree.at(tree.Find(config->name));
    config->kind0 = unit.status[0];
    config->kind1 = unit.status[1];
    config->unitData = unit.unitData;
    config->compiledData = unit.compiledData;
    for (UnitConfig& child : config->children) Update(&child, tree);
}

std::string Hex(const Bytes& bytes) { return HexBytes(bytes); }

std::string Word(uint16_t word) {
    // A 16-bit word needs at most four hex digits, so the text takes seven characters with its
    // terminating null: 10 becomes "0x000a".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", word);
    return text;
}

Json UnitJson(const UnitConfig& unit, UnitLevel level) {
    Json out = Json::object();
    // Ten is the most members a unit can get below: nine from name to compiledData and one list of
    // children. Room made at once spares the copying of members as the object grows.
    MakeRoom(&out, 10);
    out["name"] = unit.name;
    if (!unit.comment.empty()) out["comment"] = unit.comment;
    if (unit.position) out["position"] = *unit.position;
    if (unit.location) out["location"] = Hex(Bytes(unit.location->begin(), unit.location->end()));
    out["status"] = {{"kind0", Word(unit.kind0)}, {"kind1", Word(unit.kind1)}};
    if (!unit.definitions.empty()) {
        Json definitions = Json::array();
        for (const DefinitionConfig& definition : unit.definitions) {
            Json entry = Json::object();
            // At most comment, index, kind and value.
            MakeRoom(&entry, 4);
            if (!definition.comment.empty()) entry["comment"] = definition.comment;
            entry["index"] = definition.index;
            entry["kind"] = definition.kind;
            if (definition.kind == 3) {
                entry["value"] = Hex(definition.bytes);
            } else {
                entry["value"] = definition.number;
            }
            definitions.push_back(entry);
        }
        out["definitions"] = definitions;
    }
    if (!unit.parameters.empty()) {
        Json parameters = Json::array();
        for (const std::optional<Bytes>& parameter : unit.parameters) {
            // A missing parameter is written as null instead of being dropped, so that those after
            // it keep their index.
            parameters.push_back(parameter ? Json(Hex(*parameter)) : Json(nullptr));
        }
        out["parameters"] = parameters;
    }
    if (unit.unitData) out["unitData"] = *unit.unitData;
    if (unit.compiledData) out["compiledData"] = Hex(*unit.compiledData);
    // Modules and channels get their list even when it is empty; a sub-unit has none. The level
    // alone decides the list's name: "channels" in a module, "units" in a channel.
    if (level != UnitLevel::kSubUnit) {
        Json children = Json::array();
        const UnitLevel below =
            level == UnitLevel::kModule ? UnitLevel::kChannel : UnitLevel::kSubUnit;
        for (const UnitConfig& child : unit.children) children.push_back(UnitJson(child, below));
        out[level == UnitLevel::kModule ? "channels" : "units"] = children;
    }
    return out;
}

// Channels and sub-units get their index as position from the tree; a
// module, a root there, gets its index among the file's modules here.
unittree::UnitRef AddModule(const std::string& name, size_t index, unittree::UnitTree* tree) {
    unittree::UnitRef root = tree->AddRoot(name);
    root.Position(static_cast<uint16_t>(index));
    return root;
}

}  // namespace

// Leaves config as it was, for callers that still need it afterwards, such as for UpdateConfig.
void BuildTree(const Config& config, unittree::UnitTree* tree, unittree::TreeHost* host) {
    for (size_t index = 0; index < config.modules.size(); ++index) {
        const UnitConfig& module = config.modules[index];
        AddUnit(module, AddModule(module.name, index, tree), tree);
    }
    AddFaults(config.faults, *tree, host);
}

void MoveIntoTree(Config config, unittree::UnitTree* tree, unittree::TreeHost* host) {
    // Counted before the first module is moved from, so that the tree is asked once for room for
    // all units.
    size_t units = 0;
    for (const UnitConfig& module : config.modules) units += CountUnits(module);
    tree->Reserve(units);
    for (size_t index = 0; index < config.modules.size(); ++index) {
        UnitConfig& module = config.modules[index];
        AddUnit(module, AddModule(module.name, index, tree), tree);
        // Moving took only the byte values and data; this also releases the names, lists and
        // children left behind, before the next module is added.
        module = UnitConfig();
    }
    AddFaults(config.faults, *tree, host);
}

Config UpdatedConfig(const Config& config, const unittree::UnitTree& tree) {
    Config updated = config;
    UpdateConfig(&updated, tree);
    return updated;
}

void UpdateConfig(Config* config, const unittree::UnitTree& tree) {
    for (UnitConfig& module : config->modules) Update(&module, tree);
}

std::string ConfigJson(const Config& config) {
    std::ostringstream out;
    WriteConfigJson(config, out);
    return out.str();
}

void WriteConfigJson(const Config& config, std::ostream& out) {
    ConfigWriter writer(out);
    writer.Begin(config.comment);
    for (const UnitConfig& module : config.modules) writer.Module(module);
    writer.End(config.faults);
}

// What printing {"comment", "modules", "faults"} with an indent of two gives,
// without holding the document.
void ConfigWriter::Begin(const std::string& comment) {
    out_ << "{\n";
    if (!comment.empty()) {
        WriteMembers(out_, Json{{"comment", comment}});
        out_ << ",\n";
    }
    out_ << "  \"modules\": [";
}

void ConfigWriter::Module(const UnitConfig& module) {
    // The separator goes before each module, not after it, because the writer can't know which one
    // is the last. End also uses the count.
    out_ << (modules_++ == 0 ? "\n    " : ",\n    ");
    // An element of "modules" lies two levels deep, at two spaces each.
    WriteIndented(out_, UnitJson(module, UnitLevel::kModule), 4);
}

void ConfigWriter::End(const std::vector<FaultConfig>& faults) {
    // With no modules the bracket closes on the same line, giving "modules": [], as the JSON
    // library prints an empty array.
    out_ << (modules_ == 0 ? "]" : "\n  ]");
    if (!faults.empty()) {
        Json entries = Json::array();
        for (const FaultConfig& fault : faults) {
            Json entry = Json::object();
            if (!fault.comment.empty()) entry["comment"] = fault.comment;
            entry["operation"] = unittree::HostOpName(fault.operation);
            if (!fault.unit.empty()) entry["unit"] = fault.unit;
            entry["call"] = fault.call;
            entry["status"] = fault.status;
            entry["returns"] = fault.returns;
            entries.push_back(entry);
        }
        out_ << ",\n  \"faults\": ";
        WriteIndented(out_, entries, 2);
    }
    out_ << "\n}\n";
}

UnitLevel LevelOf(const unittree::UnitTree& tree, UnitId unit) {
    // An id the tree does not hold counts as a module; testing that first also keeps at() from
    // being called with it. A parent of 0 marks a root.
    if (!tree.Contains(unit) || tree.at(unit).parent == 0) return UnitLevel::kModule;
    if (tree.at(tree.at(unit).parent).parent == 0) return UnitLevel::kChannel;
    return UnitLevel::kSubUnit;
}

}  // namespace host
