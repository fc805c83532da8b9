/*
 * Picks the host call that best accounts for an unsuccessful pass, the last unit tree operation in
 * it with a nonzero status or result, and describes such a call as JSON.
 */
#include "tools/host/failed_call.h"

#include "tools/host/config_model.h"

namespace host {

using unittree::HostCall;
using unittree::HostOp;

std::optional<size_t> FailedCallOf(const PassRun& pass, const unittree::TreeHost& host) {
    if (pass.skipped || pass.successful()) return std::nullopt;
    // Goes backwards, and endCall is exclusive: with firstCall 4 and endCall 8, call 7 is tested
    // first and 4 last.
    for (size_t i = pass.endCall; i-- > pass.firstCall;) {
        const HostCall& call = host.calls()[i];
        if (!IsUnitTreeOperation(call.op)) continue;
        if (call.status != 0 || call.result != 0) return i;
    }
    return std::nullopt;
}

Json FailedCallJson(const HostCall& call, const unittree::UnitTree& tree) {
    Json out = {{"operation", unittree::HostOpName(call.op)}, {"unit", tree.NameOf(call.unit)}};
    if (call.op == HostOp::GetParameterValue || call.op == HostOp::GetDefinitionValue) {
        out["index"] = call.index;
    }
    if (call.op == HostOp::GetDefinitionValue || call.op == HostOp::GetUnitStatus ||
        call.op == HostOp::SetUnitStatus) {
        out["kind"] = call.kind;
    }
    out["status"] = call.status;
    out["returns"] = call.result;
    return out;
}

}  // namespace host
