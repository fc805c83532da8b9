// The diff as one self-contained HTML page, in the report page's look:
// changed units first, changed bytes highlighted, filters for units whose
// compiled data or messages changed. All text from either side is escaped
// and isolated.
#pragma once

#include <string>

#include "tools/host/cli/diff/unit_changes.h"

namespace host::diff {

std::string DiffPage(const DiffResult& diff);

}  // namespace host::diff
