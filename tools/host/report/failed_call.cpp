/*
 * Finds the host call that ended an unsuccessful pass by searching its calls from the last to the
 * first, and writes that call as a JSON object. The index returned by the first function selects
 * the call given to the second.
 */
#include "tools/host/report/failed_call.h"

#include "tools/host/config/config_model.h"
#include "tools/unittree/tree_operations.h"

namespace host {

using unittree::HostCall;
using unittree::HostOp;

std::optional<size_t> FailedCallOf(const PassRun& pass, const unittree::TreeHost& host) {
    if (pass.skipped || pass.successful()) return std::nullopt;
    for (size_t i = pass.endCall; i-- > pass.firstCall;) {
        const HostCall& call = host.calls()[i];
        // Other calls, such as a message reported after the failure, must not hide the tree call
        // that failed.
        if (!unittree::IsUnitTreeOperation(call.op)) continue;
        if (call.status != 0 || call.result != 0) return i;
    }
    return std::nullopt;
}

void WriteFailedCall(JsonOut& out, const HostCall& call, const unittree::UnitTree& tree) {
    out.BeginObject();
    out.Field("operation", unittree::HostOpName(call.op));
    out.Field("unit", tree.NameOf(call.unit));
    if (call.op == HostOp::GetParameterValue || call.op == HostOp::GetDefinitionValue) {
        out.Field("index", call.index);
    }
    // A status write names its kind too, like the reads.
    if (call.op == HostOp::GetDefinitionValue || call.op == HostOp::GetUnitStatus ||
        call.op == HostOp::SetUnitStatus) {
        out.Field("kind", call.kind);
    }
    out.Field("status", call.status);
    out.Field("returns", call.result);
    out.EndObject();
}

}  // namespace host
