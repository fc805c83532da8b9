// Checks of a configuration that has loaded without errors, for what the
// plug-in will refuse or read differently from what the file seems to say: a
// channel with more sub-units than the analysis takes, a record that has no
// room for the datasets or bytes given, a definition value that the plug-in
// reads in another kind than the file gives it, a value the host lacks that
// fails a pass. The file is still valid; the host reports these as warnings.
//
// Each warning says what `run` will do: the checks follow the analysis
// through the status words the file gives (which units it marks, where it
// fails) and the compilation that follows it (which records it builds, where
// it stops), so that nothing is warned of that the passes never reach. The
// file's faults are not taken into account.
#pragma once

#include <string>
#include <vector>

#include "tools/host/config/config_model.h"

namespace host {

struct ConfigWarning {
    std::string path;  // of the unit: "$.modules[0].channels[1].units[3]"
    std::string unit;  // its name
    std::string what;

    // "file: path "unit": warning: what"
    std::string Text(const std::string& file) const;
};

// In file order.
std::vector<ConfigWarning> CheckConfig(const Config& config);
// Those of one module, the index-th of the file's modules.
std::vector<ConfigWarning> CheckModule(const UnitConfig& module, size_t index);

}  // namespace host
