/*
 * Builds the configuration model from JSON values as they are handed over, with a stack of
 * contexts standing for the containers now open. Value passes each value to the innermost context
 * and pushes a new one when the value opens a container to be read; Close finishes the innermost
 * and pops it. Lists of a unit's values gather in their context and move into the unit when they
 * close. Errors are noted in outcome with their place and path, and reading goes on. Finish comes
 * last, once the whole text is read, since it checks names across the modules.
 */
#include "tools/host/config/reader/config_builder.h"

#include <utility>

#include "tools/host/config/reader/root_fields.h"
#include "tools/host/config/reader/unit_fields.h"

namespace host {

namespace {

using Type = ReadValue::Type;

// An element of a unit's parameters: a hex byte string, or null for one the
// host lacks.
void Parameter(const ReadValue& value, std::vector<std::optional<Bytes>>* parameters,
               std::string* error) {
    if (value.type == Type::kNull) {
        // The empty entry holds the place, so that ["01", null, "02"] gives three parameters and
        // the last stays at index 2.
        parameters->emplace_back();
        return;
    }
    static const std::string kLimit = "the host hands out at most 255 parameter bytes";
    parameters->push_back(CheckHex(value, 255, kLimit, error));
}

// The gathered list into the unit's, which is empty (a list given twice is
// dropped); the gathered one keeps its room.
template <class T>
void HandOver(std::vector<T>* gathered, std::vector<T>* into) {
    into->reserve(gathered->size());
    for (T& element : *gathered) into->push_back(std::move(element));
    gathered->clear();
}

// An element of a unit's unit data; one that is not a 32-bit value marks the
// list bad.
void UnitDataValue(const ReadValue& value, bool* good, std::vector<uint32_t>* values,
                   std::string* error) {
    static const std::string kWhat = "a 32-bit value 0..4294967295";
    if (auto number = CheckInteger(value, 0, 0xFFFFFFFF, kWhat, error)) {
        values->push_back(static_cast<uint32_t>(*number));
    } else {
        *good = false;
    }
}

}  // namespace

JsonTaking ConfigBuilder::Value(const ReadValue& value, const JsonMember& member,
                                const JsonTrail& trail) {
    if (depth_ == 0) {
        if (value.type == Type::kObject) return Push({Part::kRoot}, member);
        AddError(&outcome.errors, member.at, "$",
                 "expected the configuration object, got " + Got(value));
        return {};
    }
    Context& context = contexts_[depth_ - 1];
    // Counted before the value is judged, so that modules given as [5] report the bad element and
    // not an empty array as well.
    ++context.values;
    std::string error;
    const Opened opened = Take(context, value, member, &error);
    if (!error.empty()) AddError(&outcome.errors, member.at, trail.ValuePath(), std::move(error));
    if (opened.part == Part::kNone) return {};
    // Push may grow contexts_ and leave context dangling, so it comes last. The opened value is a
    // copy, and its unit pointer stays good because a moved vector keeps its elements where they
    // are.
    return Push(opened, member);
}

// The value into the model, by the kind of container it is in; a container
// it opens.
Opened ConfigBuilder::Take(Context& context, const ReadValue& value, const JsonMember& member,
                           std::string* error) {
    UnitConfig* const unit = context.opened.unit;
    switch (context.opened.part) {
        case Part::kRoot:
            return RootMember(member.field, value, &outcome.config, error);
        case Part::kModules:
        case Part::kChildren:
            return NewUnit(context, value, error);
        case Part::kUnit:
            return UnitMember(member.field, {unit, context.opened.level, context.opened.unitNumber},
                              value, member.at, &names_, error);
        case Part::kStatus:
            StatusMember(member.field, unit, value, error);
            break;
        case Part::kDefinitions:
            if (value.type == Type::kObject) return {Part::kDefinition, {}, unit};
            *error = "expected a definition value object, got " + Got(value);
            break;
        case Part::kParameters:
            Parameter(value, &context.parameters, error);
            break;
        case Part::kUnitData:
            UnitDataValue(value, &context.good, &context.unitData, error);
            break;
        case Part::kFaults:
            if (value.type == Type::kObject) return {Part::kFault};
            *error = "expected a fault object, got " + Got(value);
            break;
        case Part::kDefinition:
            // The members can come in any order, so they are just kept here and judged together
            // when the object closes.
            KeepDefinitionMember(member.field, value, member.at, &context.definition.members);
            break;
        case Part::kFault:
            KeepFaultMember(member.field, value, member.at, &context.fault);
            break;
        case Part::kNone:
            break;
    }
    return {};
}

// An element of the modules or of a unit's children: a unit one level below,
// added to the model.
Opened ConfigBuilder::NewUnit(Context& list, const ReadValue& value, std::string* error) {
    const bool modules = list.opened.part == Part::kModules;
    const UnitLevel level = modules ? UnitLevel::kModule : list.opened.level;
    if (value.type != Type::kObject) {
        *error = std::string("expected ") + UnitWhat(level) + ", got " + Got(value);
        return {};
    }
    // A module is handed over as it ends, and so stays where it is.
    std::vector<UnitConfig>& units = modules ? outcome.config.modules : list.units;
    // Growing the list may move earlier siblings, but those have closed by now and no open context
    // points to them. The pointer returned holds until the next sibling starts.
    units.emplace_back();
    const size_t number = names_.Start(level, list.opened.unitNumber, units.size() - 1);
    return {Part::kUnit, level, &units.back(), number};
}

const ObjectKeys* ConfigBuilder::KeysOf(const Opened& opened) {
    switch (opened.part) {
        case Part::kRoot:
            return &RootKeys();
        case Part::kUnit:
            return &UnitKeys(opened.level);
        case Part::kStatus:
            return &StatusKeys();
        case Part::kDefinition:
            return &DefinitionKeys();
        case Part::kFault:
            return &FaultKeys();
        default:
            break;
    }
    return nullptr;  // an array
}

JsonTaking ConfigBuilder::Push(const Opened& opened, const JsonMember& member) {
    // Slots above depth_ stay after a Close and are used again: at depth 3 a fourth is added just
    // when nothing so far went deeper, and otherwise the old one is reset below.
    if (contexts_.size() == depth_) contexts_.emplace_back();
    Context& context = contexts_[depth_++];
    context.opened = opened;
    context.at = member.at;
    context.values = 0;
    context.good = true;
    context.units.clear();
    context.parameters.clear();
    context.unitData.clear();
    context.definitions.read.clear();
    context.definitions.given.clear();
    context.definition.at = member.at;
    context.definition.element = member.index;
    DefinitionMembers& definition = context.definition.members;
    // Clearing the flag is enough to forget the last definition. The rest of each Held may still
    // be the earlier one's, so present has to be tested before it is read.
    for (Held* held :
         {&definition.index, &definition.kind, &definition.value, &definition.comment}) {
        held->present = false;
    }
    for (Held* held : {&context.fault.operation, &context.fault.unit, &context.fault.call,
                       &context.fault.status, &context.fault.returns, &context.fault.comment}) {
        held->present = false;
    }
    return {true, KeysOf(opened)};
}

// Ends the innermost container, so it must be called once for each one that Push took, inner
// before outer. A unit's lists have thus reached it by the time the unit itself closes.
void ConfigBuilder::Close(const JsonTrail& trail) {
    Context& context = contexts_[depth_ - 1];
    UnitConfig* const unit = context.opened.unit;
    switch (context.opened.part) {
        case Part::kRoot:
            CloseRoot(trail, context.at, &outcome.errors);
            break;
        case Part::kModules:
            if (context.values == 0) {
                AddError(&outcome.errors, context.at, trail.ContainerPath(),
                         "expected an array of one or more modules, got an empty array");
            }
            break;
        case Part::kUnit:
            CloseUnit(trail, context.at, &outcome.errors);
            // The module goes out whole, its children included. Its index is that of the last
            // module added, so the third one is given 2.
            if (context.opened.level == UnitLevel::kModule && onModule_) {
                names_.ModuleRead(*unit);
                onModule_(*unit, outcome.config.modules.size() - 1);
            }
            break;
        case Part::kChildren:
        case Part::kParameters:
        case Part::kUnitData:
        case Part::kDefinitions:
            CloseList(context);
            break;
        case Part::kDefinition:
            // A definition is pushed right above its list, so the list's context is the one below:
            // at depth 5 the definition is contexts_[4] and its list contexts_[3].
            CloseDefinition(context.definition, trail, &contexts_[depth_ - 2].definitions,
                            &outcome.errors);
            break;
        case Part::kFault:
            // Faults wait in faults_ until Finish, as one may stand in the text before the unit it
            // names.
            faults_.push_back(CloseFault(context.fault, context.at, trail, &outcome.errors));
            break;
        default:
            break;
    }
    --depth_;
}

// A list of a unit's ends: what was gathered goes to the unit.
void ConfigBuilder::CloseList(Context& context) {
    UnitConfig* const unit = context.opened.unit;
    switch (context.opened.part) {
        case Part::kChildren:
            HandOver(&context.units, &unit->children);
            break;
        case Part::kParameters:
            HandOver(&context.parameters, &unit->parameters);
            break;
        case Part::kUnitData:
            // One bad element, as in [1, -1], leaves the unit's data as it was, while [] sets a
            // list that is present but empty.
            if (context.good) {
                unit->unitData.emplace();
                HandOver(&context.unitData, &*unit->unitData);
            }
            break;
        default:
            HandOver(&context.definitions.read, &unit->definitions);
            break;
    }
}

void ConfigBuilder::Finish() {
    names_.Check(outcome.config.modules, &faults_, &outcome.config.faults, &outcome.errors);
    if (onModule_) outcome.unitNames = names_.TakeKept();
}

}  // namespace host
