/*
 * Turns fault rows that name units into faults that carry the unit's number, and resets the state
 * a table of cases shares. Names are looked up when the fault is built, so a row's unit must be in
 * the tree before AddFaults runs.
 */
#include "tests/support/host_fixture.h"

namespace testsupport {

Fault HostTreeTest::FaultOn(HostOp op, const std::string& unit, uint32_t nth, int32_t status,
                            int32_t result) const {
    Fault fault;
    fault.op = op;
    fault.unit = unit.empty() ? 0 : tree.Find(unit);
    fault.nth = nth;
    fault.status = status;
    fault.result = result;
    return fault;
}

void HostTreeTest::AddFaults(const std::vector<FaultRow>& faults) {
    for (const FaultRow& row : faults) {
        Fault fault = FaultOn(row.op, row.unit, row.nth, row.status, row.result);
        fault.withEffect = row.withEffect;
        fault.deliverNull = row.deliverNull;
        host.AddFault(fault);
    }
}

void HostTreeTest::StartOver() {
    tree = unittree::UnitTree();
    host.ClearLog();
    host.ClearFaults();
}

std::string Spaced(const std::string& token, size_t count) {
    std::string text;
    // The separator precedes each token but the first, so a count of 0 gives an empty string.
    for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + token;
    return text;
}

}  // namespace testsupport
