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
#include "tests/support/host_fixture.h"

namespace subunittest {

using testsupport::Bytes;
using testsupport::Fault;
using testsupport::FaultRow;
using testsupport::HostOp;
using testsupport::Lines;
using testsupport::UnitRef;

// The parts one after the other, as a record lays them out.
Bytes Cat(std::initializer_list<Bytes> parts);

class SubUnitTest : public testsupport::HostTreeTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A channel named "C" under a module "M", with `count` sub-units named
    // "1", "2", ... in host order.
    std::vector<UnitRef> AddRun(uint32_t count);

    // The numbers of the messages sent, each with its unit: "9@D".
    std::vector<std::string> Messages() const;

    // The byte strings handed to SetCompiledData, in order.
    std::vector<Bytes> Writes() const;

    IPhUnitTree* unitTreeInterface() { return plugIn->UnitTree(); }
    int8_t& drivesMarked() { return *plugIn->DrivesMarked(); }

    CPhNX640RK* plugIn = nullptr;
};

}  // namespace subunittest
