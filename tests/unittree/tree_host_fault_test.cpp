// Which call of the tree host a fault answers: the nth call of its operation
// on its unit, or on any unit, counted from when the first fault was added.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

using unittree::Fault;
using unittree::HostOp;
using unittree::TreeHost;
using unittree::UnitTree;

constexpr HostOp kCount = HostOp::GetChildCount;
constexpr HostOp kStatus = HostOp::GetUnitStatus;

// One step of a case: a call and the status it must get, a fault added or
// every fault dropped. Unit "" is unit 0: any unit, for a fault.
struct Step {
    // kCall uses op, unit and status; kAdd uses nth as well; kClear uses none of them.
    enum class Kind { kCall, kAdd, kClear };
    Kind kind;
    HostOp op = kCount;
    std::string unit;
    // Counted from 1: a fault with nth 1 answers the first matching call. Calls leave it 0.
    uint32_t nth = 0;
    int32_t status = 0;  // a call's expected status, or the fault's
};

// `expected` is 0 for a call that succeeds, kAbsent for one on unit 0 that no fault answers, or
// the status of the fault that must answer.
Step Call(HostOp op, const std::string& unit, int32_t expected) {
    return {Step::Kind::kCall, op, unit, 0, expected};
}
Step Add(HostOp op, const std::string& unit, uint32_t nth, int32_t status) {
    return {Step::Kind::kAdd, op, unit, nth, status};
}
Step Clear() { return {Step::Kind::kClear, kCount, "", 0, 0}; }

// The tree host's status for a unit it does not hold (unit 0).
constexpr int32_t kAbsent = TreeHost::kNotFound;

struct FaultCase {
    const char* label;
    std::vector<Step> steps;
};

// In the second case the fault waits for the third GetChildCount on any unit: A is call 1, unit 0
// is call 2 and still gets kAbsent, B is call 3 and gets 12, and the next A is call 4 and gets 0.
// Cases that start with a fault on B's ninth GetUnitStatus never reach that call; the fault is
// there only to start the counting, so that A's earlier call is already number 1 when the second
// fault is added. Fault statuses differ within a case, so a wrong status shows which fault
// answered.
const FaultCase kCases[] = {
    {"a unit's fault counts the calls on that unit only",
     {Add(kCount, "A", 2, 11), Call(kCount, "A", 0), Call(kCount, "B", 0), Call(kCount, "A", 11),
      Call(kCount, "A", 0)}},
    {"a fault on any unit counts the calls on every unit, unit 0 included",
     {Add(kCount, "", 3, 12), Call(kCount, "A", 0), Call(kCount, "", kAbsent),
      Call(kCount, "B", 12), Call(kCount, "A", 0)}},
    {"calls on unit 0 count once, as calls on any unit",
     {Add(kCount, "", 2, 12), Call(kCount, "", kAbsent), Call(kCount, "", 12)}},
    {"calls of another operation do not count",
     {Add(kCount, "A", 2, 11), Call(kStatus, "A", 0), Call(kCount, "A", 0), Call(kStatus, "A", 0),
      Call(kCount, "A", 11)}},
    {"of a fault on any unit and one on the unit, the one added first answers",
     {Add(kCount, "", 2, 12), Add(kCount, "B", 1, 11), Call(kCount, "A", 0),
      Call(kCount, "B", 12)}},
    {"of a fault on the unit and one on any unit, the one added first answers",
     {Add(kCount, "B", 1, 11), Add(kCount, "", 2, 12), Call(kCount, "A", 0),
      Call(kCount, "B", 11)}},
    {"of two faults on the same call, the one added first answers",
     {Add(kCount, "A", 1, 11), Add(kCount, "A", 1, 13), Call(kCount, "A", 11)}},
    {"several faults on one unit each answer their own call",
     {Add(kCount, "A", 3, 13), Add(kCount, "A", 1, 11), Add(kStatus, "A", 1, 14),
      Call(kCount, "A", 11), Call(kStatus, "A", 14), Call(kCount, "A", 0), Call(kCount, "A", 13)}},
    {"calls before the first fault do not count",
     {Call(kCount, "A", 0), Call(kCount, "A", 0), Add(kCount, "A", 1, 11), Call(kCount, "A", 11)}},
    {"a fault added later counts the calls made since the first fault",
     {Add(kStatus, "B", 9, 14), Call(kCount, "A", 0), Add(kCount, "A", 2, 11),
      Call(kCount, "A", 11)}},
    {"a fault added later on any unit counts every call since the first fault",
     {Add(kStatus, "B", 9, 14), Call(kCount, "A", 0), Call(kCount, "B", 0), Add(kCount, "", 3, 12),
      Call(kCount, "A", 12)}},
    {"dropping the faults restarts the counts",
     {Add(kCount, "A", 2, 11), Call(kCount, "A", 0), Clear(), Add(kCount, "A", 2, 11),
      Call(kCount, "A", 0), Call(kCount, "A", 11)}},
    {"a unit counted last, then dropped and counted again",
     {Add(kCount, "A", 5, 11), Call(kCount, "A", 0), Clear(), Add(kCount, "B", 1, 12),
      Call(kCount, "A", 0), Call(kCount, "B", 12)}},
};

// Plays each case step by step against a tree and host of its own, so that no count or fault
// carries over from one case to the next. Only call steps check something; add and clear steps
// just change the host's faults.
TEST(TreeHostFaults, EachFaultAnswersItsOwnCall) {
    for (const FaultCase& c : kCases) {
        SCOPED_TRACE(c.label);
        UnitTree tree;
        const UnitId a = tree.AddRoot("A");
        const UnitId b = tree.AddRoot("B");
        // Maps a step's unit name to an id: "" to 0, "A" to the first root, and whatever else to
        // the second, so a mistyped name would silently mean B.
        const auto id = [&](const std::string& unit) {
            return unit.empty() ? UnitId{0} : unit == "A" ? a : b;
        };
        TreeHost host(tree);
        int step = 0;
        for (const Step& s : c.steps) {
            // Raised before use, so steps are numbered from 1 in the order the case lists them; a
            // failure shows the case's label and this number.
            SCOPED_TRACE("step " + std::to_string(++step));
            if (s.kind == Step::Kind::kAdd) {
                Fault fault;
                fault.op = s.op;
                fault.unit = id(s.unit);
                fault.nth = s.nth;
                fault.status = s.status;
                host.AddFault(fault);
            } else if (s.kind == Step::Kind::kClear) {
                host.ClearFaults();
            } else {
                // No step expects -1, so a call that leaves the status unwritten fails the check
                // below instead of passing for success.
                int32_t status = -1;
                // Operations other than kCount go to GetUnitStatus; a case that uses a third
                // operation needs a branch here.
                if (s.op == kCount) {
                    uint32_t count = 0;
                    host.GetChildCount(id(s.unit), &count, &status);
                } else {
                    uint16_t word = 0;
                    host.GetUnitStatus(id(s.unit), 0, &word, &status);
                }
                EXPECT_EQ(status, s.status);
                // The log entry just made must say whether a fault answered. The comparison relies
                // on the table's fault statuses, 11 to 14, being greater than kAbsent, and on 0
                // not being greater: a new row with a fault status at or below kAbsent would be
                // taken for the host's own answer.
                EXPECT_EQ(host.calls().back().faulted, s.status > kAbsent);
            }
        }
    }
}

}  // namespace
