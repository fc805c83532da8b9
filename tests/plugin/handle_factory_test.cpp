// The handle factory: what it makes of a channel, and the status it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/ph_codes.h"
#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "subunits/CreateSubUnitHandle.h"
#include "tests/support/subunit_fixture.h"

// While set, allocations without exceptions fail, as when memory runs out.
// Only this program replaces the allocator, and only the factory allocates
// that way while a case sets the flag.
static bool failNothrowAllocations = false;

// Runs CreateSubUnitHandle on channels of a recorded unit tree and checks the handle's type, the
// child count, the status and the exact host calls. One case walks a table of kinds and injected
// host faults, one makes the allocation fail, and one analyzes through a handle and then deletes
// it. The operator below returns null while failNothrowAllocations is set and otherwise forwards
// to the ordinary new, so the flag must be up only around the factory call. The cases own the
// handles they get and delete them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failNothrowAllocations) return nullptr;
    // The ordinary new throws when memory runs out; an exception leaving this noexcept function
    // would end the program, so it becomes the null that nothrow callers test for.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using subunittest::HostOp;
using subunittest::SubUnitTest;
using testsupport::Lines;
using unittree::UnitRef;

enum class Made { None, Drive, SpecialIO };

class HandleFactoryTest : public SubUnitTest {};

TEST_F(HandleFactoryTest, ResultByChannel) {
    const HostOp count = HostOp::GetChildCount;
    const HostOp first = HostOp::GetFirstChild;
    // One channel and what the factory must make of it: units, kind, faults and countBefore go in,
    // the rest is expected back.
    struct Row {
        const char* label;
        uint32_t units;
        int32_t kind;
        // A fault without withEffect suppresses the call's answer, as in "-> 0"; with it the call
        // still answers, as in "-> 2", but returns the given result.
        std::vector<testsupport::FaultRow> faults;
        // The caller's count before the call. A failed child count must not write it: the row that
        // starts at 5 expects 5 back.
        uint32_t countBefore;
        Made made;
        // A null handle does not imply an error: an empty channel, kind 3, and a host call that
        // returns 1 with status 0 all leave 0 here.
        int32_t status;
        uint32_t countAfter;
        Lines calls;
    };
    // The rows pin the order of the steps: child count, first child, then kind. Kind 7 with two
    // units makes both calls before it yields kNoHandleStatus, a failing first child reports its
    // own status 5 instead, and with no units kind 7 is not refused at all.
    const Row rows[] = {
        {"drive channel",
         3,
         0,
         {},
         0,
         Made::Drive,
         0,
         3,
         {"GetChildCount(C) -> 3", "GetFirstChild(C) -> 1"}},
        {"special I/O channel of 12",
         12,
         1,
         {},
         0,
         Made::SpecialIO,
         0,
         12,
         {"GetChildCount(C) -> 12", "GetFirstChild(C) -> 1"}},
        {"empty channel of an unknown kind",
         0,
         7,
         {},
         0,
         Made::None,
         0,
         0,
         {"GetChildCount(C) -> 0"}},
        {"unknown kind with two units",
         2,
         7,
         {},
         0,
         Made::None,
         kNoHandleStatus,
         2,
         {"GetChildCount(C) -> 2", "GetFirstChild(C) -> 1"}},
        {"kind 3 with units",
         2,
         3,
         {},
         0,
         Made::None,
         0,
         2,
         {"GetChildCount(C) -> 2", "GetFirstChild(C) -> 1"}},
        {"child count fails",
         2,
         0,
         {{.op = count, .unit = "C", .nth = 1, .status = 4}},
         5,
         Made::None,
         4,
         5,
         {"GetChildCount(C) -> 0 [status 4, returns 0]"}},
        {"child count fails and leaves 0",
         2,
         7,
         {{.op = count, .unit = "C", .nth = 1, .status = 4}},
         0,
         Made::None,
         4,
         0,
         {"GetChildCount(C) -> 0 [status 4, returns 0]"}},
        {"child count returns 1 with status 0",
         2,
         0,
         {{.op = count, .unit = "C", .nth = 1, .result = 1, .withEffect = true}},
         0,
         Made::None,
         0,
         2,
         {"GetChildCount(C) -> 2 [status 0, returns 1]"}},
        {"first child fails",
         2,
         0,
         {{.op = first, .unit = "C", .nth = 1, .status = 5}},
         0,
         Made::None,
         5,
         2,
         {"GetChildCount(C) -> 2", "GetFirstChild(C) -> #0 [status 5, returns 0]"}},
        {"first child fails, unknown kind",
         2,
         7,
         {{.op = first, .unit = "C", .nth = 1, .status = 5}},
         0,
         Made::None,
         5,
         2,
         {"GetChildCount(C) -> 2", "GetFirstChild(C) -> #0 [status 5, returns 0]"}},
        {"first child returns 1 with status 0",
         2,
         1,
         {{.op = first, .unit = "C", .nth = 1, .result = 1, .withEffect = true}},
         0,
         Made::None,
         0,
         2,
         {"GetChildCount(C) -> 2", "GetFirstChild(C) -> 1 [status 0, returns 1]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The rows share one fixture, and each adds its own root and compares the whole call log,
        // so nothing may remain from the row before.
        StartOver();
        UnitRef channel = tree.AddRoot("M").Child("C");
        // Units are named from "1" up, which the expected calls and the Find below rely on.
        for (uint32_t i = 1; i <= row.units; ++i) channel.Child(std::to_string(i));
        AddFaults(row.faults);
        UnitId firstUnit = 0;
        uint32_t units = row.countBefore;
        // No row expects -1, so a status the factory never wrote shows up as a mismatch.
        int32_t status = -1;
        CPhNX640RKSubUnitHandle* handle = CreateSubUnitHandle(
            unitTreeInterface(), plugIn, channel, &firstUnit, &units, row.kind, &status);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(units, row.countAfter);
        EXPECT_EQ(Calls(), row.calls);
        Made made = Made::None;
        // A dynamic_cast of a null handle gives null, so made stays None when there is no handle.
        if (dynamic_cast<CPhNX640RKDriveHandle*>(handle) != nullptr) made = Made::Drive;
        if (dynamic_cast<CPhNX640RKSpecialIOHandle*>(handle) != nullptr) made = Made::SpecialIO;
        EXPECT_EQ(made, row.made);
        if (handle != nullptr) {
            EXPECT_EQ(firstUnit, tree.Find("1"));
        }
        delete handle;
    }
}

TEST_F(HandleFactoryTest, NoMemoryForTheHandle) {
    UnitRef channel = tree.AddRoot("M").Child("C");
    channel.Child("1");
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        UnitId first = 0;
        uint32_t count = 0;
        int32_t status = -1;
        // The channel has a unit and both kinds are supported, so the allocation is the only step
        // left to fail.
        failNothrowAllocations = true;
        CPhNX640RKSubUnitHandle* handle = CreateSubUnitHandle(unitTreeInterface(), plugIn, channel,
                                                              &first, &count, kind, &status);
        // Lowered before the checks, so that nothing they allocate is affected.
        failNothrowAllocations = false;
        EXPECT_EQ(handle, nullptr);
        // The same status as for an unknown kind with units; callers cannot tell the two apart by
        // it.
        EXPECT_EQ(status, kNoHandleStatus);
        delete handle;
    }
}

// The handles' walks go to the unit tree and the plug-in object they were
// made with; deleting a handle leaves both alone.
TEST_F(HandleFactoryTest, HandlesBorrowTheirObjects) {
    UnitRef channel = tree.AddRoot("M").Child("C");
    channel.Child("1").Kind0(0x0002);
    // Taken before any handle exists, as the level each round must return to.
    const int32_t references = host.outstandingReferences();
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        // Both kinds run on the same channel and expect the same four calls, so the first round's
        // log must go.
        host.ClearLog();
        UnitId first = 0;
        uint32_t count = 0;
        int32_t status = -1;
        CPhNX640RKSubUnitHandle* handle = CreateSubUnitHandle(unitTreeInterface(), plugIn, channel,
                                                              &first, &count, kind, &status);
        ASSERT_NE(handle, nullptr);
        drivesMarked() = 0;
        uint16_t collected = 0;
        EXPECT_EQ(handle->Analyze(&first, count, 0, &collected), 0);
        // Deleted before the log is compared, so a host call made by the destructor would show up
        // as an extra line.
        delete handle;
        EXPECT_EQ(Calls(), (Lines{"GetChildCount(C) -> 1", "GetFirstChild(C) -> 1",
                                  "GetUnitStatus(1, 0) -> 0x0002", "SetUnitStatus(1, 1, 2)"}));
        // Only the drive handle counts in the plug-in object: its one marked unit gives 1, while
        // the special I/O handle makes the same host calls and leaves 0.
        EXPECT_EQ(drivesMarked(), kind == 0 ? 1 : 0);
        EXPECT_EQ(host.outstandingReferences(), references);
    }
}

}  // namespace
