// Runs the plug-in's passes over a module of a tree and notes which host
// calls each pass made. One plug-in object serves every module in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/ph_interfaces.h"
#include "tools/unittree/tree_host.h"

namespace host {

enum class Command { kRun, kAnalyze, kCompile };

enum class PassKind { kAnalyze, kCompile };

struct PassRun {
    PassKind kind = PassKind::kAnalyze;
    UnitId module = 0;
    bool skipped = false;  // run: the module's analysis closed unsuccessfully
    size_t firstCall = 0;  // the host calls of the pass: [firstCall, endCall)
    size_t endCall = 0;
    HRESULT returned = 0;
    int32_t result = 0;
    // The last closing message (2/3 or 4/5) on the module during the pass;
    // -1 when it got none (an analysis that returned early).
    int closingMessage = -1;
    bool successful() const {
        return !skipped && closingMessage == (kind == PassKind::kAnalyze ? 2 : 4);
    }
};

// The passes of one module: run, the analysis and, if it closed
// successfully, the compilation; analyze and compile, that pass.
std::vector<PassRun> RunModule(Command command, UnitId module, IPhConfigRK* config,
                               unittree::TreeHost* host);

}  // namespace host
