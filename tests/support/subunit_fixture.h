// A plug-in object made directly (not through the module) and attached to a
// host over an in-memory unit tree, for driving the sub-unit handles and their
// record builders one call at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "plugin/CPhNX640RK.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace subunittest {

using unittree::Bytes;

// The parts one after the other, as a record lays them out.
Bytes Cat(std::initializer_list<Bytes> parts);
using unittree::Fault;
using unittree::HostOp;
using unittree::UnitRef;

class SubUnitTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A channel named "C" under a module "M", with `count` sub-units named
    // "1", "2", ... in host order.
    std::vector<UnitRef> AddRun(uint32_t count);

    // The host calls in short form, one token per call, separated by spaces:
    // R kind-0 status read, K kind-1 status read, M mark (kind 1, value 2),
    // N next sibling, L location, P parameter, D definition, W compiled data,
    // C child count, F first child, E/I message (with its number). Each token
    // names the unit; P and D add ".index". A nonzero status adds "!status",
    // a nonzero return value "=value". With `only`, just those operations.
    std::string Steps(std::initializer_list<HostOp> only = {}) const;

    // The numbers of the messages sent, each with its unit: "9@D".
    std::vector<std::string> Messages() const;

    // The byte strings handed to SetCompiledData, in order.
    std::vector<Bytes> Writes() const;

    Fault FaultOn(HostOp op, const std::string& unit, uint32_t nth, int32_t status,
                  int32_t result = 0) const;

    // A fault written before the tree exists: the unit is named, not numbered.
    struct FaultPlan {
        HostOp op;
        const char* unit;  // "" for any unit
        uint32_t nth;
        int32_t status;
        int32_t result = 0;
        bool withEffect = false;
        bool deliverNull = false;
    };
    void AddFaults(const std::vector<FaultPlan>& faults);

    // A fresh tree and host log for the next row of a table.
    void StartOver();

    IPhUnitTree* unitTreeInterface() { return plugIn->UnitTree(); }
    int8_t& drivesMarked() { return *plugIn->DrivesMarked(); }

    unittree::UnitTree tree;
    unittree::TreeHost host{tree};
    CPhNX640RK* plugIn = nullptr;
};

// Message number of a text the plug-in sent; -1 when it is none of 0 to 15.
int MessageNumber(const std::string& text);

}  // namespace subunittest
