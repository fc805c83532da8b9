// One side of a diff as a source of module reports: a report that run --json
// wrote earlier, read as it is, or a configuration, run through the plug-in
// in this process exactly as run --json runs it (faults included). A file
// whose top level has a "formatVersion" is a report; standard input may
// hold either.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "tools/host/cli/diff/module_source.h"

namespace host::diff {

struct SideSource {
    std::string file;  // "-": standard input
    std::string
        module;  // the plug-in module to load for a configuration; empty: the registered class
};

// Opens the side; what = "OLD" or "NEW" for the messages. Returns 0 with
// *side set, or the exit status of the failure, said on err: 2 for a bad
// file or a report of another format version, 3 and 4 as run. Standard
// input is read from in, once.
int OpenSide(const char* what, const SideSource& source, std::istream& in, std::ostream& err,
             std::unique_ptr<ModuleSource>* side);

}  // namespace host::diff
