// One side of a diff as the report's JSON model: a report that run --json
// wrote earlier, read as it is, or a configuration, run through the plug-in
// in this process exactly as run --json runs it (faults included).
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "tools/host/cli/diff/unit_changes.h"
#include "tools/host/json/json_value.h"

namespace host::diff {

struct SideSource {
    std::string file;  // "-": a configuration on standard input
    std::string
        module;  // the plug-in module to load for a configuration; empty: the registered class
};

// The Json it holds may throw from its destructor (see json_builder.h).
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Side {
    Json report;
    std::string kind;  // "configuration" or "report"
    // A configuration file's sub-units: where each is.
    std::optional<UnitPlaces> places;
};

// Reads or runs the side; what = "OLD" or "NEW" for the messages. Returns 0
// with *side set, or the exit status of the failure, said on err: 2 for a
// bad file or a report of another format version, 3 and 4 as run.
int LoadSide(const char* what, const SideSource& source, std::istream& in, std::ostream& err,
             Side* side);

}  // namespace host::diff
