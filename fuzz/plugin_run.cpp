#include "fuzz/plugin_run.h"

#include <string>

#include "plugin/ph_interfaces.h"
#include "server/stddll.h"
#include "tools/activation/plugin_object.h"

namespace fuzzhost {

namespace {

// A pass that reached its closing message stores the status of that message's
// location read, which is the pass's last location read.
void CheckResult(FuzzHost& host, const char* pass, int32_t result, bool mustWrite) {
    if (result == kUnwrittenResult) {
        if (mustWrite) host.Violation(std::string(pass) + " did not write its result");
        return;
    }
    if (!host.locationRead()) {
        host.Violation(std::string(pass) + " wrote a result without a closing message");
    } else if (result != host.lastLocationStatus()) {
        host.Violation(std::string(pass) + " result " + std::to_string(result) +
                       " is not its closing message's location status " +
                       std::to_string(host.lastLocationStatus()));
    }
}

}  // namespace

void RunPlugin(FuzzHost& host) {
    // Making and querying the object calls nothing of the host, so the attach
    // phase may start before them.
    host.SetPhase(Phase::Attach);
    activation::PluginObject plugin =
        activation::PluginObject::Activate(&DllGetClassObject, host.host());
    if (plugin.common() == nullptr) {
        host.Violation(plugin.error());
        return;
    }
    // A refused host is a broken rule, but the passes still run unattached.
    if (plugin.failed() == activation::Step::kAttachHost) host.Violation(plugin.error());
    IPhConfigRK* config = plugin.config();
    const UnitId module = host.reader().Number();

    host.SetPhase(Phase::Analyze);
    int32_t result = kUnwrittenResult;
    HRESULT returned = config->Analyze(module, 0, &result);
    if (!host.unitTreeGiven()) {
        // Without a unit tree the passes refuse to run and write nothing.
        if (returned != E_FAIL || result != kUnwrittenResult) {
            host.Violation("Analyze without a unit tree gave " + activation::HresultText(returned));
        }
    } else {
        CheckResult(host, "Analyze", result, false);
    }

    host.SetPhase(Phase::Compile);
    result = kUnwrittenResult;
    returned = config->Compile(module, 0, &result);
    if (!host.unitTreeGiven()) {
        if (returned != E_FAIL || result != kUnwrittenResult) {
            host.Violation("Compile without a unit tree gave " + activation::HresultText(returned));
        }
    } else {
        if (returned != S_OK)
            host.Violation("Compile returned " + activation::HresultText(returned));
        CheckResult(host, "Compile", result, true);
    }

    host.SetPhase(Phase::Done);
    const ULONG left = plugin.Release();
    if (left != 0)
        host.Violation("the plug-in object kept " + std::to_string(left) + " references");
}

}  // namespace fuzzhost
