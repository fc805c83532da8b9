// Reading a channel's kind code, the unit-data test and the module record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/CPhNX640RK.h"
#include "tools/unittree/tree_host.h"

namespace {

using unittree::Fault;
using unittree::HostOp;
using unittree::UnitRef;
using Lines = std::vector<std::string>;

class ClassificationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plugIn = new CPhNX640RK();
        // The fixture's own reference, given back in TearDown. A failed ASSERT in SetUp does not
        // skip TearDown, so the pair stays balanced.
        plugIn->AddRef();
        ASSERT_EQ(plugIn->AttachHost(host.host()), S_OK);
    }
    void TearDown() override { plugIn->Release(); }

    // Builds a fault for the nth call of op on one unit. status is what the call reports through
    // its status argument and result is what it returns; the tests below set them separately.
    Fault FaultOn(HostOp op, UnitId unit, uint32_t nth, int32_t status, int32_t result = 0) {
        Fault fault;
        fault.op = op;
        fault.unit = unit;
        fault.nth = nth;
        fault.status = status;
        fault.result = result;
        return fault;
    }

    unittree::UnitTree tree;
    // Must stay below tree: members are built in the order of declaration, and the host is built
    // on the tree.
    unittree::TreeHost host{tree};
    CPhNX640RK* plugIn = nullptr;
};

TEST_F(ClassificationTest, KindCodeAndItsWrite) {
    // A write needs three things together: write is set, the kind is not 3, and bit 0x0001 of the
    // kind 1 word is up. So 0x0002 alone writes nothing, while 0x0003 does, even for kind 2, and
    // the data written is the kind code.
    struct Case {
        const char* label;
        uint32_t code;
        uint16_t kind1;
        bool write;
        Lines writes;
    } cases[] = {
        {"kind 3 is never written", 3, 0x0001, true, {}},
        {"kind 1 with unit data due", 1, 0x0001, true, {"SetUnitData(C, [1])"}},
        {"kind 1 with compiled data due only", 1, 0x0002, true, {}},
        {"unsupported kind is written too", 2, 0x0003, true, {"SetUnitData(C, [2])"}},
        {"analysis never writes", 1, 0x0001, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one host, so without this the calls of earlier rows would be counted
        // again.
        host.ClearLog();
        UnitRef channel = tree.AddRoot("C");
        channel.Def(0, c.code).Kind1(c.kind1);
        int32_t kind = -1;
        // ClassifyChannel takes the id by address, so the reference is first turned into a named
        // UnitId.
        const UnitId id = channel;
        EXPECT_EQ(plugIn->ClassifyChannel(&id, c.write, &kind), 0);
        EXPECT_EQ(kind, static_cast<int32_t>(c.code));
        EXPECT_EQ(host.Described({HostOp::SetUnitData}), c.writes);
        // The status word is read only if it can matter: the first row (kind 3) and the last (no
        // write) expect no read, the three between expect one each.
        const bool readsStatus = c.write && c.code != 3;
        EXPECT_EQ(host.Described({HostOp::GetUnitStatus}).size(), readsStatus ? 1u : 0u);
    }
}

TEST_F(ClassificationTest, FailedKindReads) {
    // A nonzero status is returned as it is in both modes. A nonzero return value with status 0
    // depends on the mode: analysis ignores it and returns 0, compilation turns the 9 into 1.
    struct Case {
        const char* label;
        bool write;
        int32_t status;
        int32_t result;
        int32_t returned;
        Lines writes;
    } cases[] = {
        {"analysis: failure is returned", false, 4, 0, 4, {}},
        {"analysis: a return value alone counts as kind 0", false, 0, 9, 0, {}},
        {"compilation: failure is returned, nothing written", true, 4, 0, 4, {}},
        {"compilation: a return value alone is a failure, nothing written", true, 0, 9, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        unittree::UnitTree localTree;
        // A new host for each row, so that the fault's call count and the log start afresh.
        unittree::TreeHost localHost(localTree);
        ASSERT_EQ(plugIn->AttachHost(localHost.host()), S_OK);
        UnitRef channel = localTree.AddRoot("C");
        // Kind 1 with unit data due: a read that went well would write [1] in the compilation
        // rows, which gives the empty lists their meaning.
        channel.Def(0, 1).Kind1(0x0001);
        Fault fault = FaultOn(HostOp::GetDefinitionValue, channel, 1, c.status, c.result);
        fault.withEffect = true;
        localHost.AddFault(fault);
        int32_t kind = -1;
        const UnitId id = channel;
        EXPECT_EQ(plugIn->ClassifyChannel(&id, c.write, &kind), c.returned);
        // 0 even though the faulty read still delivers the channel's code, 1: a kind from a failed
        // read is not handed on.
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(localHost.Described({HostOp::SetUnitData}), c.writes);
    }
}

TEST_F(ClassificationTest, NeedsUnitDataTreatsAReturnOf1AsFailure) {
    UnitRef unit = tree.AddRoot("U");
    unit.Kind1(0x0001);
    const UnitId id = unit;
    // Neither 0 nor 1, so the first check proves that the method stores its answer.
    uint8_t needs = 7;
    EXPECT_EQ(plugIn->NeedsUnitData(&id, &needs), 0);
    EXPECT_EQ(needs, 1);

    // Faults count calls from when the first one is set.
    Fault fault = FaultOn(HostOp::GetUnitStatus, unit, 1, 0, 1);
    fault.withEffect = true;
    host.AddFault(fault);
    EXPECT_EQ(plugIn->NeedsUnitData(&id, &needs), 1);
    // The unit's word still has 0x0001 set, so this 0 comes from the failure, which also replaces
    // the 1 left by the call before.
    EXPECT_EQ(needs, 0);

    // Any other return value is ignored.
    fault.nth = 2;
    fault.result = 2;
    host.AddFault(fault);
    EXPECT_EQ(plugIn->NeedsUnitData(&id, &needs), 0);
    EXPECT_EQ(needs, 1);
}

TEST_F(ClassificationTest, ByteValuedPositionsKeepOnlyTheByteTheHostWrote) {
    UnitRef module = tree.AddRoot("M");
    // The values at 3 and 5 are wider than a byte, to show what is cut off: 0x1FF07 becomes 7 and
    // 0xABCD becomes 0xCD, which is 205. Those at 0, 2 and 6 come through whole. Had index 3 kept
    // the upper part of the 258 before it, the record would hold 263.
    const uint32_t values[7] = {0x11223344, 7, 258, 0x1FF07, 5, 0xABCD, 0xFFFFFFFF};
    for (int32_t index = 0; index < 7; ++index) module.Def(index, values[index]);
    const UnitId id = module;
    EXPECT_EQ(plugIn->WriteModuleData(&id), 0);
    // Index 3 is read as a byte into the buffer that index 2 left holding 258.
    EXPECT_EQ(host.Described({HostOp::SetUnitData}),
              Lines{"SetUnitData(M, [287454020, 7, 258, 7, 5, 205, 4294967295])"});
    // The fourth read, logged with the byte 7 and not with 130823, the full value of 0x1FF07.
    EXPECT_EQ(host.Described({HostOp::GetDefinitionValue})[3], "GetDefinitionValue(M, 3, 0) -> 7");
}

TEST_F(ClassificationTest, ModuleRecordIsWrittenWholeOrNotAtAll) {
    struct Case {
        const char* label;
        int32_t status;
        int32_t result;
        int32_t returned;
        // How many of the seven values are read before the method stops. 7 also selects the row in
        // which the write fails, not a read.
        size_t reads;
    } cases[] = {
        {"read of index 4 fails", 9, 0, 9, 5},
        {"read of index 4 returns nonzero", 0, 3, 0, 5},
        {"write fails", 0, 0, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        unittree::UnitTree localTree;
        unittree::TreeHost localHost(localTree);
        ASSERT_EQ(plugIn->AttachHost(localHost.host()), S_OK);
        UnitRef module = localTree.AddRoot("M");
        for (int32_t index = 0; index < 7; ++index) module.Def(index, 1);
        if (c.reads == 7) {
            localHost.AddFault(FaultOn(HostOp::SetUnitData, module, 1, 6));
        } else {
            // The fifth read is index 4, as the indexes are read in order from 0.
            localHost.AddFault(FaultOn(HostOp::GetDefinitionValue, module, 5, c.status, c.result));
        }
        const UnitId id = module;
        // A nonzero status comes back as it is, from a read or from the write. A nonzero return
        // value from a read stops the record as well, but the method then returns 0, so the caller
        // cannot tell that nothing was written.
        EXPECT_EQ(plugIn->WriteModuleData(&id), c.returned);
        EXPECT_EQ(localHost.Described({HostOp::GetDefinitionValue}).size(), c.reads);
        // In no row may part of a record reach the unit, not even the four values read before the
        // failure.
        EXPECT_FALSE(module.unit().unitData.has_value());
    }
}

}  // namespace
