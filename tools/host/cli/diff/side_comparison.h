// Two sides compared module by module as they are pulled, OLD and NEW in
// turn: a module is matched by name with the other side's module of that
// name (the k-th of a name with the other side's k-th), compared, and only
// its changes kept. Modules wait in a map only until their match comes, so
// that two plants in the same order hold one module of each side at a time;
// in another order they still match.
#pragma once

#include <optional>

#include "tools/host/cli/diff/module_source.h"
#include "tools/host/cli/diff/unit_changes.h"

namespace host::diff {

// The diff of the two sides, their identities without the sources' names
// (the caller's); modules in the new side's order, then those only in the
// old side in its order. Units are shown as moved when both sides know
// their places (both are configurations) and these differ. Nothing, with
// *status set, when a side failed.
std::optional<DiffResult> CompareSides(ModuleSource& before, ModuleSource& after,
                                       const DiffScope& scope, int* status);

}  // namespace host::diff
