// nx640-host diff OLD NEW: what a configuration change, or a new build of
// the plug-in, does to the compiled data, field by field.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace host::diff {

struct DiffOptions {
    std::string before, after;         // OLD and NEW: configurations or reports
    std::string module;                // --module: both sides
    std::string moduleOld, moduleNew;  // --module-old, --module-new: one side each
    std::string html;                  // --html FILE; "-": standard output, in place of the text
    bool json = false;
    bool ignoreMessages = false;
    bool onlyData = false;
};

// The exit status as diff(1)'s: 0 the same, 1 different, 2 bad arguments or
// a bad file, 3 and 4 as run.
int RunDiff(const DiffOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace host::diff
