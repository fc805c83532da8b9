// The ten operations on the unit tree, out of all the calls a plug-in makes
// on its host: the ones a configured host fault can name.
#pragma once

#include "tools/unittree/tree_host.h"

namespace unittree {

inline constexpr HostOp kUnitTreeOperations[] = {
    HostOp::GetParameterValue,  HostOp::GetFirstChild,  HostOp::GetUnitStatus,
    HostOp::GetUnitLocation,    HostOp::GetNextSibling, HostOp::GetChildCount,
    HostOp::GetDefinitionValue, HostOp::SetUnitData,    HostOp::SetCompiledData,
    HostOp::SetUnitStatus,
};

bool IsUnitTreeOperation(HostOp op);

}  // namespace unittree
