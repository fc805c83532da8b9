// The views of a diff: a readable review as text, and JSON
// (docs/diff.schema.json describes it).
#pragma once

#include <string>

#include "tools/host/cli/diff/unit_changes.h"
#include "tools/host/json/json_value.h"

namespace host::diff {

// The JSON diff's "formatVersion": raised whenever a field changes its
// meaning or type or goes away.
constexpr int kDiffFormatVersion = 1;

// One block per changed unit, under its module; unchanged units counted.
std::string DiffText(const DiffResult& diff);

// The JSON text, with a line end: the layout that printing it with an
// indent of two gives.
std::string DiffJson(const DiffResult& diff);

// "Drive channel 1, position 0"
std::string PlaceText(const UnitPlace& place);
// "only in OLD" / "only in NEW", or empty for a unit on both sides.
const char* PresenceText(Presence presence);

}  // namespace host::diff
