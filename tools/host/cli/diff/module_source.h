// One side of a diff as a source of module reports, pulled one at a time, so
// that a comparison holds no more of either side than the modules it has not
// matched yet. A report file and a configuration run through the plug-in
// give the same entries: each is an element of the "modules" array that
// run --json writes.
#pragma once

#include <optional>
#include <string>

#include "tools/host/cli/diff/unit_changes.h"
#include "tools/host/json/json_value.h"

namespace host::diff {

// The Json it holds may throw from its destructor (see json_builder.h).
// NOLINTNEXTLINE(bugprone-exception-escape)
struct SideModule {
    Json report;  // {"module": NAME, "passes": [...]}
    // A configuration's module: where each of its sub-units is.
    std::optional<ModulePlaces> places;
};

enum class Pulled {
    kModule,  // *module holds the next one
    kEnd,     // every module has been pulled
    kFailed,  // said on the error stream; the source's status() tells the exit status
};

class ModuleSource {
  public:
    ModuleSource() = default;
    ModuleSource(const ModuleSource&) = delete;
    ModuleSource& operator=(const ModuleSource&) = delete;
    virtual ~ModuleSource() = default;

    // "configuration" or "report".
    virtual const char* kind() const = 0;
    // The report's "plugin": the plug-in's identity, known once the side is
    // open.
    virtual const Json& plugin() const = 0;
    // The next module into *module.
    virtual Pulled Next(SideModule* module) = 0;
    // The exit status of a failed Next.
    virtual int status() const = 0;
};

}  // namespace host::diff
