// The half of the configuration reader that knows the configuration: it
// takes the values the JSON follower hands over into the model as they come,
// each kind of object through its table of fields, and notes what is wrong
// with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "tools/host/config/reader/config_parts.h"
#include "tools/host/config/reader/config_reader.h"
#include "tools/host/config/reader/definition_fields.h"
#include "tools/host/config/reader/fault_fields.h"
#include "tools/host/config/reader/json_follower.h"
#include "tools/host/config/reader/unit_names.h"

namespace host {

class ConfigBuilder final : public JsonReceiver {
  public:
    explicit ConfigBuilder(const ModuleReader& onModule)
        : onModule_(onModule), names_(static_cast<bool>(onModule)) {}

    ReadOutcome outcome;

    JsonTaking Value(const ReadValue& value, const JsonMember& member,
                     const JsonTrail& trail) override;
    void Close(const JsonTrail& trail) override;

    // After the text has been read to its end: the checks of names.
    void Finish();

  private:
    // A container taken into the model, and what it holds so far. The lists
    // of a unit's values are gathered here and handed to the unit whole when
    // they end, so that each takes one allocation of its own size, while
    // these keep theirs for the next container at the same depth.
    struct Context {
        Opened opened;
        TextPlace at;
        size_t values = 0;  // its elements or members read so far
        // kChildren
        std::vector<UnitConfig> units;
        // kParameters
        std::vector<std::optional<Bytes>> parameters;
        // kUnitData
        bool good = true;
        std::vector<uint32_t> unitData;
        // kDefinitions
        DefinitionList definitions;
        // kDefinition
        DefinitionRead definition;
        // kFault
        FaultMembers fault;
    };
    // A unit being read is an element of the units of the context around
    // it, and contexts move when their stack grows: only a move keeps the
    // units where they are.
    static_assert(std::is_nothrow_move_constructible_v<Context>);

    Opened Take(Context& context, const ReadValue& value, const JsonMember& member,
                std::string* error);
    Opened NewUnit(Context& list, const ReadValue& value, std::string* error);
    static void CloseList(Context& context);
    JsonTaking Push(const Opened& opened, const JsonMember& member);
    static const ObjectKeys* KeysOf(const Opened& opened);

    const ModuleReader& onModule_;
    UnitNames names_;
    std::vector<Context> contexts_;
    size_t depth_ = 0;  // contexts_ in use
    std::vector<PendingFault> faults_;
};

}  // namespace host
