/*
 * Prints one unit and everything below it as JSON, member by member, into a writer that appends to
 * the caller's buffer. AppendUnitText sets up the writer at the wanted depth; AppendUnit and
 * AppendChildren then call each other down the tree, with the level deciding what the children are
 * called. Optional members are left out together with their key, so that an absent value stays
 * absent in the text.
 */
#include "tools/host/config/config_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/json/json_text_writer.h"
#include "tools/unittree/hex_text.h"

namespace host {

namespace {

void Hex(JsonTextWriter* out, const Bytes& bytes) { out->Hex(bytes.data(), bytes.size()); }

// A status word as the file writes it: "0x0003".
void Word(JsonTextWriter* out, uint16_t word) {
    std::string text;  // short enough to stay in the string itself
    unittree::AppendHexWord(&text, word, 4);
    out->String(text);
}

// Declared ahead because AppendChildren and AppendUnit call each other.
void AppendUnit(JsonTextWriter* out, const UnitConfig& unit, UnitLevel level);

void AppendStatus(JsonTextWriter* out, const UnitConfig& unit) {
    out->Key("status");
    out->BeginObject();
    out->Key("kind0");
    Word(out, unit.kind0);
    out->Key("kind1");
    Word(out, unit.kind1);
    out->EndObject();
}

void AppendDefinitions(JsonTextWriter* out, const std::vector<DefinitionConfig>& definitions) {
    if (definitions.empty()) return;
    out->Key("definitions");
    out->BeginArray();
    for (const DefinitionConfig& definition : definitions) {
        out->BeginObject();
        if (!definition.comment.empty()) {
            out->Key("comment");
            out->String(definition.comment);
        }
        out->Key("index");
        out->Value(definition.index);
        out->Key("kind");
        out->Value(definition.kind);
        out->Key("value");
        // Kind 3 prints its bytes; the other kinds print number in full, so kind 0 with 300 stays
        // 300 and is not cut to its low byte.
        if (definition.kind == 3) {
            Hex(out, definition.bytes);
        } else {
            out->Value(definition.number);
        }
        out->EndObject();
    }
    out->EndArray();
}

// The parameters, the unit data and the compiled data, those the unit has.
void AppendData(JsonTextWriter* out, const UnitConfig& unit) {
    if (!unit.parameters.empty()) {
        out->Key("parameters");
        out->BeginArray();
        for (const std::optional<Bytes>& parameter : unit.parameters) {
            // The list goes by index, so an absent parameter needs a null in its place: with only
            // parameter 1 set, leaving out entry 0 would turn it into parameter 0.
            if (parameter) {
                Hex(out, *parameter);
            } else {
                out->Null();
            }
        }
        out->EndArray();
    }
    // A list that is present but empty still prints as [], unlike an absent one, which prints
    // nothing.
    if (unit.unitData) {
        out->Key("unitData");
        out->BeginArray();
        for (const uint32_t value : *unit.unitData) {
            out->Value(value);
        }
        out->EndArray();
    }
    if (unit.compiledData) {
        out->Key("compiledData");
        Hex(out, *unit.compiledData);
    }
}

// A module's channels, a channel's sub-units; a sub-unit has none.
void AppendChildren(JsonTextWriter* out, const UnitConfig& unit, UnitLevel level) {
    // Stops the recursion by level alone, before a key is written; children held by a sub-unit do
    // not get printed.
    if (level == UnitLevel::kSubUnit) return;
    if (level == UnitLevel::kModule) {
        out->Key("channels");
    } else {
        out->Key("units");
    }
    const UnitLevel below = level == UnitLevel::kModule ? UnitLevel::kChannel : UnitLevel::kSubUnit;
    // Written even without children, so a module always shows its channels and a channel its
    // units.
    out->BeginArray();
    for (const UnitConfig& child : unit.children) {
        AppendUnit(out, child, below);
    }
    out->EndArray();
}

void AppendUnit(JsonTextWriter* out, const UnitConfig& unit, UnitLevel level) {
    out->BeginObject();
    out->Key("name");
    out->String(unit.name);
    if (!unit.comment.empty()) {
        out->Key("comment");
        out->String(unit.comment);
    }
    if (unit.position) {
        out->Key("position");
        out->Value(*unit.position);
    }
    if (unit.location) {
        out->Key("location");
        out->Hex(unit.location->data(), unit.location->size());
    }
    AppendStatus(out, unit);
    AppendDefinitions(out, unit.definitions);
    AppendData(out, unit);
    AppendChildren(out, unit, level);
    out->EndObject();
}

}  // namespace

void AppendUnitText(std::string* text, const UnitConfig& unit, UnitLevel level, size_t depth) {
    JsonTextWriter out(text, depth);
    AppendUnit(&out, unit, level);
}

}  // namespace host
