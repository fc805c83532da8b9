// Why a pass failed, when a host call did it: the last unit tree call of the
// pass that answered a nonzero status or return value. The plug-in stops a
// pass at the first host failure it does not pass over, so for an
// unsuccessful pass this is the call that ended it.
#pragma once

#include <optional>

#include "tools/host/json/json_out.h"
#include "tools/host/run/session.h"
#include "tools/unittree/tree_host.h"

namespace host {

// Index into host.calls() of that call; none for a successful or skipped
// pass, or one that no host call failed (a record refused, a channel kind
// without handle).
std::optional<size_t> FailedCallOf(const PassRun& pass, const unittree::TreeHost& host);

// {"operation", "unit", "index"?, "kind"?, "status", "returns"}: index for a
// parameter or definition read, kind for a definition or status read.
void WriteFailedCall(JsonOut& out, const unittree::HostCall& call, const unittree::UnitTree& tree);

}  // namespace host
