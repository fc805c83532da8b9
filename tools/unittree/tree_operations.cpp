/*
 * Scans the fixed operation table linearly; an operation not listed yields false.
 */
#include "tools/unittree/tree_operations.h"

namespace unittree {

bool IsUnitTreeOperation(HostOp op) {
    for (HostOp candidate : kUnitTreeOperations) {
        if (candidate == op) return true;
    }
    return false;
}

}  // namespace unittree
