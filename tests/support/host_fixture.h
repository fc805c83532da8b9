// What every test that drives the plug-in against the test host shares: a
// unit tree, a host over it that records each call, faults on that host, and
// the calls it saw, one line each as TreeHost::Described writes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace testsupport {

using unittree::Bytes;
using unittree::Fault;
using unittree::HostOp;
using unittree::UnitRef;
using Lines = std::vector<std::string>;

// A fault written in a table before the tree exists: the unit is named, not
// numbered. Rows name their fields ({.op = ..., .unit = "S", .nth = 2}); a
// field left out keeps the default below.
struct FaultRow {
    HostOp op = HostOp::GetUnitStatus;
    const char* unit = "";  // "" for any unit
    uint32_t nth = 1;
    int32_t status = 0;
    int32_t result = 0;
    bool withEffect = false;
    bool deliverNull = false;
};

class HostTreeTest : public ::testing::Test {
  protected:
    // The nth call of op on the unit of that name ("" for any unit) answers
    // status and result.
    Fault FaultOn(HostOp op, const std::string& unit, uint32_t nth, int32_t status,
                  int32_t result = 0) const;
    void AddFaults(const std::vector<FaultRow>& faults);

    // Every host call in order, or only the calls of the operations named.
    Lines Calls() const { return host.Described(); }
    Lines Calls(std::initializer_list<HostOp> only) const { return host.Described(only); }

    // A fresh tree, host log and fault list for the next row of a table.
    void StartOver();

    unittree::UnitTree tree;
    unittree::TreeHost host{tree};
};

// `token` `count` times, separated by spaces: a long run of one byte as the
// call lines write it ("11 11 11").
std::string Spaced(const std::string& token, size_t count);

}  // namespace testsupport
