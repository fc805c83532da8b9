/*
 * Carries a configuration into the unit tree, takes the results back out of it and writes the
 * configuration as JSON text. Units are added depth first, modules in file order, so that in a
 * fresh tree ids count up from 1 and later steps can match a unit to its id by counting instead of
 * by name. Faults looked up in the tree are added after its units. For output, ConfigWriter writes
 * the document around the modules and leaves each module to AppendUnitText.
 */
#include "tools/host/config/config_tree.h"

#include <cstdio>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <type_traits>
#include <utility>
#include <sstream>

#include "tools/host/config/config_text.h"
#include "tools/host/json/json_layout.h"

namespace host {

namespace {

// Takes the unit's values from config: copied, or moved when Config is not
// const, so that the configuration shrinks while the tree grows.
template <class Config>
void AddUnit(Config& config, unittree::UnitRef unit, unittree::UnitTree* tree) {
    if (config.location) {
        UnitLocation location{};
        for (int word = 0; word < 8; ++word) {
            // Little-endian words, as the 16 bytes lie in memory on the host.
            location.word[word] = static_cast<uint16_t>((*config.location)[2 * word] |
                                                        ((*config.location)[2 * word + 1] << 8));
        }
        unit.Location(location);
    }
    // Comes after AddModule or AddChild has set the default from the index, so that a position
    // given in the file replaces it.
    if (config.position) unit.Position(*config.position);
    unit.Kind0(config.kind0).Kind1(config.kind1);
    // Config is deduced as const UnitConfig from BuildTree and as UnitConfig from the moving
    // callers; auto& keeps that constness for the children, so one call copies or moves
    // throughout.
    constexpr bool kMove = !std::is_const_v<Config>;
    for (auto& definition : config.definitions) {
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
        // A gap is skipped but still counts: for the list null, 0a only parameter 1 is set.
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
    // Each child goes in with its whole subtree before its next sibling; this is the depth-first
    // id order that Update and AddFaultsByOrder count on.
    for (auto& child : config.children) {
        AddUnit(child, tree->AddChild(unit.id(), child.name), tree);
    }
}

// Counts the unit itself and all below it: a module with two channels of three sub-units each
// gives 1 + 2 * (1 + 3) = 9.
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
        injected.unit = fault.unit.empty() ? 0 : tree.Find(fault.unit);
        injected.nth = fault.call;
        injected.status = fault.status;
        injected.result = fault.returns;
        host->AddFault(injected);
    }
}

// BuildTree gave the units their ids in file order, depth first: the unit
// of config is the next id, which saves a lookup by name per unit.
void Update(UnitConfig* config, const unittree::UnitTree& tree, UnitId* next) {
    // The counter steps on even when the guess fails and the name decides, so one mismatch does
    // not shift the ids tried for the units after it.
    UnitId id = (*next)++;
    if (!tree.Contains(id) || tree.at(id).name != config->name) id = tree.Find(config->name);
    const unittree::Unit& unit = tree.at(id);
    config->kind0 = unit.status[0];
    config->kind1 = unit.status[1];
    config->unitData = unit.unitData;
    config->compiledData = unit.compiledData;
    for (UnitConfig& child : config->children) Update(&child, tree, next);
}

// Channels and sub-units get their index as position from the tree; a
// module, a root there, gets its index among the file's modules here.
unittree::UnitRef AddModule(const std::string& name, size_t index, unittree::UnitTree* tree) {
    unittree::UnitRef root = tree->AddRoot(name);
    root.Position(static_cast<uint16_t>(index));
    return root;
}

}  // namespace

void BuildTree(const Config& config, unittree::UnitTree* tree, unittree::TreeHost* host) {
    for (size_t index = 0; index < config.modules.size(); ++index) {
        const UnitConfig& module = config.modules[index];
        AddUnit(module, AddModule(module.name, index, tree), tree);
    }
    AddFaults(config.faults, *tree, host);
}

void MoveIntoTree(Config config, unittree::UnitTree* tree, unittree::TreeHost* host) {
    size_t units = 0;
    for (const UnitConfig& module : config.modules) units += CountUnits(module);
    tree->Reserve(units);
    for (size_t index = 0; index < config.modules.size(); ++index) {
        UnitConfig& module = config.modules[index];
        AddUnit(module, AddModule(module.name, index, tree), tree);
        // Frees what the move left behind, such as names, comments and the emptied lists, before
        // the next module is copied into the tree's own storage.
        module = UnitConfig();
    }
    AddFaults(config.faults, *tree, host);
}

UnitId MoveModuleIntoTree(UnitConfig* module, size_t index, unittree::UnitTree* tree) {
    const unittree::UnitRef root = AddModule(module->name, index, tree);
    AddUnit(*module, root, tree);
    return root.id();
}

void AddFaultsByOrder(const std::vector<FaultConfig>& faults, const NameList& unitNames,
                      unittree::TreeHost* host) {
    // The keys are views into faults, which outlives the map; faults on the same unit share one
    // entry, and 0 means not found yet.
    std::unordered_map<std::string_view, UnitId> named;
    for (const FaultConfig& fault : faults) {
        if (!fault.unit.empty()) named.emplace(fault.unit, 0);
    }
    for (size_t number = 0; number < unitNames.size(); ++number) {
        auto found = named.find(unitNames[number]);
        // The list counts from 0 and ids from 1: with the names M, A, B a fault on B gets 3. The
        // test for 0 lets the first of equal names win.
        if (found != named.end() && found->second == 0) found->second = number + 1;
    }
    for (const FaultConfig& fault : faults) {
        unittree::Fault injected;
        injected.op = fault.operation;
        injected.unit = fault.unit.empty() ? 0 : named[fault.unit];
        injected.nth = fault.call;
        injected.status = fault.status;
        injected.result = fault.returns;
        host->AddFault(injected);
    }
}

Config UpdatedConfig(const Config& config, const unittree::UnitTree& tree) {
    Config updated = config;
    UpdateConfig(&updated, tree);
    return updated;
}

void UpdateConfig(Config* config, const unittree::UnitTree& tree) {
    // Ids start at 1, and one counter runs on through all modules; the lookup is saved only while
    // config keeps the order the tree was built in.
    UnitId next = 1;
    for (UnitConfig& module : config->modules) Update(&module, tree, &next);
}

std::string ConfigJson(const Config& config) {
    std::ostringstream out;
    WriteConfigJson(config, out);
    return out.str();
}

void WriteConfigJson(const Config& config, std::ostream& out) {
    ConfigWriter writer(out);
    writer.Begin(config.comment, config.schema);
    for (const UnitConfig& module : config.modules) writer.Module(module);
    writer.End(config.faults);
}

// What printing {"$schema", "comment", "modules", "faults"} with an indent of
// two gives, without holding the document.
void ConfigWriter::Begin(const std::string& comment, const std::string& schema) {
    out_ << "{\n";
    // Each optional member brings its own comma, which fits because modules follows in every case.
    if (!schema.empty()) {
        WriteMembers(out_, Json{{"$schema", schema}});
        out_ << ",\n";
    }
    if (!comment.empty()) {
        WriteMembers(out_, Json{{"comment", comment}});
        out_ << ",\n";
    }
    out_ << "  \"modules\": [";
}

// The comma goes before every module but the first, as it is not known here whether another
// follows. The four spaces and the depth 4 belong together.
void ConfigWriter::Module(const UnitConfig& module) {
    // One write per module, from a buffer that keeps its room.
    text_.assign(modules_++ == 0 ? "\n    " : ",\n    ");
    AppendUnitText(&text_, module, UnitLevel::kModule, 4);
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
}

void ConfigWriter::End(const std::vector<FaultConfig>& faults) {
    // Without modules the bracket closes at once as []; otherwise it gets a line of its own.
    out_ << (modules_ == 0 ? "]" : "\n  ]");
    if (!faults.empty()) {
        Json entries = Json::array();
        for (const FaultConfig& fault : faults) {
            Json entry = Json::object();
            if (!fault.comment.empty()) entry["comment"] = fault.comment;
            entry["operation"] = unittree::HostOpName(fault.operation);
            // Left out when empty, which stands for any unit.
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

}  // namespace host
