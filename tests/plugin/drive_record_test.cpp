// The compiled drive record: its bytes, the position byte and template
// adjacency, the checks reported as messages, host failures and the bounds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "tests/support/subunit_fixture.h"
#include "tools/unittree/message_catalog.h"

namespace {

using subunittest::Bytes;
using subunittest::Cat;
using subunittest::HostOp;
using subunittest::SubUnitTest;
using testsupport::Lines;
using testsupport::Spaced;
using unittree::MessageText;
using unittree::UnitRef;
using Strings = std::vector<std::string>;

// The cast wraps past 0xFF. Sequence(0x71, 8) gives 0x71 to 0x78.
Bytes Sequence(uint8_t from, size_t count) {
    Bytes bytes;
    for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(from + i));
    return bytes;
}

// What the host holds for one drive; an empty optional is a value the host
// does not have, whose read fails.
struct DriveSetup {
    // The dataset count N. The drive's dataset entries are read from parameter 6 onwards, N of
    // them, however many the host holds.
    std::optional<Bytes> datasetCount = Bytes{2};
    // 1 makes the drive a basic and 2 an extension. The other values used here, 0 and 7, take no
    // part in the adjacency check.
    std::optional<Bytes> templateKind = Bytes{0};
    // Parameters 2 to 5, joined into the fixed block. Byte 9 of the block is 0x41 here and is
    // replaced in the record by the position byte.
    std::optional<Bytes> fixed[4] = {Bytes{0x20, 0x21, 0x22, 0x23}, Bytes{0x30, 0x31, 0x32, 0x33},
                                     Bytes{0x40, 0x41, 0x42, 0x43}, Bytes{0x50, 0x51, 0x52, 0x53}};
    // Each entry is id, usage, priority. A nonzero usage means used, and usage 1 has a mask of its
    // own.
    std::vector<Bytes> datasets = {{0x61, 1, 1}, {0x62, 2, 0}};
    std::optional<Bytes> type = Bytes{0xA0, 0xA1, 0xA2};
    std::optional<Bytes> mask = Bytes{0xB0, 0xB1, 0xB2};
    // The high byte is nonzero to show that only the low byte, 0x07, reaches the record.
    uint16_t position = 0x0107;
};

// The record of the default setup, part by part.
const Bytes kFixedBlock = {0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x32, 0x33,
                           0x40, 0x07, 0x42, 0x43, 0x50, 0x51, 0x52, 0x53};
const Bytes kTypeAndMask = {0xA0, 0xA1, 0xA2, 0xB0, 0xB1, 0xB2};
// The header holds the lengths of the fixed block and of the type. The three masks have one bit
// per dataset, the first in bit 0: used (both, 0x03), priority set (the first, 0x01) and usage 1
// (the first, 0x01). The ids follow in dataset order.
const Bytes kDefaultRecord =
    Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0x03, 0x01, 0x01, 0x61, 0x62}});
// With N = 0 the three mask bytes stay, as zeros, and no id follows.
const Bytes kNoDatasetsRecord = Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0, 0, 0}});

constexpr size_t kPositionByte = 2 + 9;  // record offset of the fixed block's byte 9

// One handle serves successive builds within a test, because the position of the last basic drive
// lives in the handle and has to carry from one build to the next.
class DriveRecordTest : public SubUnitTest {
  protected:
    UnitRef AddDrive(const std::string& name, const DriveSetup& setup) {
        // The channel is made on first use, so the drives added within one test or row become
        // siblings.
        if (channel.id() == 0) channel = tree.AddRoot("M").Child("C");
        UnitRef drive = channel.Child(name);
        if (setup.datasetCount) drive.Param(0, *setup.datasetCount);
        if (setup.templateKind) drive.Param(1, *setup.templateKind);
        for (int32_t i = 0; i < 4; ++i) {
            if (setup.fixed[i]) drive.Param(2 + i, *setup.fixed[i]);
        }
        // Entries are stored for the whole list even when the count in parameter 0 is smaller, so
        // a test can show that the surplus is not read.
        for (size_t d = 0; d < setup.datasets.size(); ++d) {
            drive.Param(static_cast<int32_t>(6 + d), setup.datasets[d]);
        }
        if (setup.type) drive.DefBytes(0, *setup.type);
        if (setup.mask) drive.DefBytes(1, *setup.mask);
        drive.Position(setup.position);
        return drive;
    }
    // Builds with the test's current handle, made on first use.
    int32_t Build(UnitId drive) {
        if (!handle) NewHandle();
        return handle->BuildRecord(&drive);
    }
    // Replacing the handle also drops the remembered basic position, which starts again at -1.
    void NewHandle() {
        handle = std::make_unique<CPhNX640RKDriveHandle>(unitTreeInterface(), plugIn);
    }
    void StartOver() {
        SubUnitTest::StartOver();
        // Id 0 makes the next AddDrive create a new channel instead of adding to one from before
        // the restart.
        channel = UnitRef(nullptr, 0);
        // Without this the next row would inherit the basic position of the previous one.
        handle.reset();
    }

    UnitRef channel{nullptr, 0};
    std::unique_ptr<CPhNX640RKDriveHandle> handle;
};

// The location is read as soon as byte 9 of the fixed block is filled. Parameters 2 and 3 give 8
// bytes, so that happens with parameter 4, before parameter 5 is read.
TEST_F(DriveRecordTest, RecordLayoutAndHostCalls) {
    UnitRef drive = AddDrive("D", DriveSetup{});
    EXPECT_EQ(Build(drive), 0);
    EXPECT_EQ(
        Calls(),
        (Lines{"GetParameterValue(D, 0) -> 02", "GetParameterValue(D, 1) -> 00",
               "GetParameterValue(D, 2) -> 20 21 22 23", "GetParameterValue(D, 3) -> 30 31 32 33",
               "GetParameterValue(D, 4) -> 40 41 42 43", "GetUnitLocation(D)",
               "GetParameterValue(D, 5) -> 50 51 52 53", "GetParameterValue(D, 6) -> 61 01 01",
               "GetParameterValue(D, 7) -> 62 02 00", "GetDefinitionValue(D, 0, 3) -> a0 a1 a2",
               "GetDefinitionValue(D, 1, 3) -> b0 b1 b2",
               ("SetCompiledData(D, 10 03 20 21 22 23 30 31 32 33 40 07 42 43 50 51 52 53 a0 a1 a2 "
                "b0 b1 b2 03 01 01 61 62)")}));
    EXPECT_EQ(Writes(), std::vector<Bytes>{kDefaultRecord});
    // 2 header + 16 fixed + 3 type + 3 mask + 3 mask bytes + 2 ids = 29.
    EXPECT_EQ(kDefaultRecord.size(), 29u);
    EXPECT_TRUE(Messages().empty());
}

struct RecordCase {
    const char* label;
    // Applied to a default setup, so a row states only what differs from kDefaultRecord.
    std::function<void(DriveSetup&)> change;
    std::optional<Bytes> record;  // none: no record is written
    // Written as the message number, an at sign and the unit's name, in the order reported.
    Strings messages;
};

// Result 0 is expected in each row, so a finding does not show in the return value. Messages 6 and
// 9 leave the record to be written, while message 8 withholds it.
TEST_F(DriveRecordTest, ContentAndChecks) {
    const RecordCase cases[] = {
        {"no datasets", [](DriveSetup& s) { s.datasetCount = Bytes{0}; }, kNoDatasetsRecord, {}},
        {"parameter 0 unreadable leaves N at 0",
         [](DriveSetup& s) { s.datasetCount.reset(); },
         kNoDatasetsRecord,
         {}},
        {"parameter 0 of no bytes is N = 0",
         [](DriveSetup& s) { s.datasetCount = Bytes{}; },
         kNoDatasetsRecord,
         {}},
        {"parameter 1 of no bytes is no template",
         [](DriveSetup& s) { s.templateKind = Bytes{}; },
         kDefaultRecord,
         {}},
        {"failed read of parameter 3: parameters 4 and 5 move up",
         [](DriveSetup& s) { s.fixed[1].reset(); },
         Cat({{12, 3},
              {0x20, 0x21, 0x22, 0x23, 0x40, 0x41, 0x42, 0x43, 0x50, 0x07, 0x52, 0x53},
              kTypeAndMask,
              {0x03, 0x01, 0x01, 0x61, 0x62}}),
         {}},
        {"fixed block of 9 bytes has no position byte",
         [](DriveSetup& s) {
             // 3 + 2 + 2 + 2 = 9 bytes fill offsets 0 to 8. There is no byte 9 to replace, so the
             // block goes out exactly as the host holds it.
             s.fixed[0] = Bytes{0x20, 0x21, 0x22};
             s.fixed[1] = Bytes{0x30, 0x31};
             s.fixed[2] = Bytes{0x40, 0x41};
             s.fixed[3] = Bytes{0x50, 0x51};
         },
         Cat({{9, 3},
              {0x20, 0x21, 0x22, 0x30, 0x31, 0x40, 0x41, 0x50, 0x51},
              kTypeAndMask,
              {0x03, 0x01, 0x01, 0x61, 0x62}}),
         {}},
        {"checking mask one byte longer: message 6, mask kept whole",
         [](DriveSetup& s) {
             // The header still says 3, since it counts the type only. The fourth mask byte
             // therefore follows unannounced, in front of the three dataset masks.
             s.mask = Bytes{0xB0, 0xB1, 0xB2, 0xB3};
         },
         Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0xB3, 0x03, 0x01, 0x01, 0x61, 0x62}}),
         {"6@D"}},
        {"checking mask shorter: message 6",
         [](DriveSetup& s) { s.mask = Bytes{0xB0}; },
         Cat({{16, 3}, kFixedBlock, {0xA0, 0xA1, 0xA2, 0xB0}, {0x03, 0x01, 0x01, 0x61, 0x62}}),
         {"6@D"}},
        {"used dataset without id: message 9, record keeps id 0",
         [](DriveSetup& s) {
             // Usage 1 without priority: the used mask stays 0x03, the priority mask becomes 0x00
             // and the usage-1 mask 0x01.
             s.datasets[0] = {0x00, 1, 0};
         },
         Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0x03, 0x00, 0x01, 0x00, 0x62}}),
         {"9@D"}},
        {"unused dataset without id is no finding",
         [](DriveSetup& s) {
             // Usage 0 clears bit 0 of the used mask, but the entry keeps its place in the id list
             // as 0x00, so the ids stay aligned with the mask bits.
             s.datasets[0] = {0x00, 0, 0};
         },
         Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0x02, 0x00, 0x00, 0x00, 0x62}}),
         {}},
        {"unused dataset with high priority: message 8, no record",
         [](DriveSetup& s) {
             s.datasetCount = Bytes{3};
             // Id 0x63 with usage 0 and priority 1. The contradiction withholds the record,
             // whereas an unused entry without priority is accepted.
             s.datasets.push_back({0x63, 0, 1});
         },
         std::nullopt,
         {"8@D"}},
        {"masks of eight entries",
         [](DriveSetup& s) {
             s.datasetCount = Bytes{8};
             // Nonzero at entries 0, 1, 3, 4, 6 and 7 gives the used mask 0xDB, and value 1 at
             // entries 0, 3 and 6 gives 0x49.
             const uint8_t usage[8] = {1, 2, 0, 1, 2, 0, 1, 2};
             // Set at entries 0, 3, 4 and 7: 1 + 8 + 16 + 128 = 0x99, the middle mask. It is set
             // for no unused entry, which would bring message 8.
             const uint8_t priority[8] = {1, 0, 0, 1, 1, 0, 0, 1};
             s.datasets.clear();
             for (uint8_t d = 0; d < 8; ++d) {
                 s.datasets.push_back({static_cast<uint8_t>(0x71 + d), usage[d], priority[d]});
             }
         },
         Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0xDB, 0x99, 0x49}, Sequence(0x71, 8)}),
         {}},
        {"dataset entry of one byte: usage and priority count as 0",
         [](DriveSetup& s) { s.datasets[0] = {0x61}; },
         Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0x02, 0x00, 0x00, 0x61, 0x62}}),
         {}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.label);
        StartOver();
        DriveSetup setup;
        c.change(setup);
        UnitRef drive = AddDrive("D", setup);
        EXPECT_EQ(Build(drive), 0);
        // A row without a record expects no write at all, not an empty one.
        EXPECT_EQ(Writes(), c.record ? std::vector<Bytes>{*c.record} : std::vector<Bytes>{});
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(DriveRecordTest, ParameterReadsFollowTheDatasetCount) {
    // No datasets, one, and the largest count that fits.
    for (uint8_t count : {0, 1, 8}) {
        SCOPED_TRACE(count);
        StartOver();
        DriveSetup setup;
        setup.datasetCount = Bytes{count};
        // The host holds eight entries each time, so the number of reads can only come from the
        // count. A nonzero id with usage 2 and no priority causes no finding.
        setup.datasets.assign(8, {0x61, 2, 0});
        EXPECT_EQ(Build(AddDrive("D", setup)), 0);
        // The leading zero works only for counts below ten, where the decimal digit equals the hex
        // digit in the log.
        Lines reads = {"GetParameterValue(D, 0) -> 0" + std::to_string(count),
                       "GetParameterValue(D, 1) -> 00",
                       "GetParameterValue(D, 2) -> 20 21 22 23",
                       "GetParameterValue(D, 3) -> 30 31 32 33",
                       "GetParameterValue(D, 4) -> 40 41 42 43",
                       "GetParameterValue(D, 5) -> 50 51 52 53"};
        // Dataset d is parameter 6 + d, so a count of 8 ends at parameter 13.
        for (int index = 6; index < 6 + count; ++index) {
            reads.push_back("GetParameterValue(D, " + std::to_string(index) + ") -> 61 02 00");
        }
        EXPECT_EQ(Calls({HostOp::GetParameterValue}), reads);
    }
}

// One drive to build, in the order of the row. The order matters, since an extension is compared
// with the basic built before it by the same handle.
struct TemplateBuild {
    uint8_t templateKind;
    uint16_t position;
    bool newHandle;  // built by a handle of its own, as in another channel
};

// An extension writes the low byte of its position minus 1, so 6 gives 5 and 0x1235 gives 0x34;
// other drives write their own low byte. When drives are marked, message 10 is due if position
// minus 1 differs from the last basic position.
TEST_F(DriveRecordTest, PositionByteAndTemplateAdjacency) {
    struct Row {
        const char* label;
        // Switches only the message. The position byte is the same either way, as the second and
        // third rows show.
        int8_t drivesMarked;
        std::vector<TemplateBuild> builds;  // drives "1", "2", ... in this order
        Bytes positionBytes;                // one per build
        Strings messages;
        // What the last handle used remembers, -1 when it has built no basic. That start value is
        // also why an extension at position 0 without a basic passes the check: 0 - 1 = -1.
        int16_t lastBasicPosition;
    };
    const Row rows[] = {
        {"extension right behind its basic", 1, {{1, 5, false}, {2, 6, false}}, {5, 5}, {}, 5},
        {"extension two behind, drives marked: message 10",
         1,
         {{1, 5, false}, {2, 7, false}},
         {5, 6},
         {"10@2"},
         5},
        {"extension two behind, drives not marked",
         0,
         {{1, 5, false}, {2, 7, false}},
         {5, 6},
         {},
         5},
        {"extension without basic at position 0", 1, {{2, 0, false}}, {0xFF}, {}, -1},
        {"extension without basic at position 3", 1, {{2, 3, false}}, {2}, {"10@1"}, -1},
        {"basic of another handle is not seen",
         1,
         {{1, 5, false}, {2, 6, true}},
         {5, 5},
         {"10@2"},
         -1},
        {"other template kinds keep the low byte",
         1,
         {{0, 0x0109, false}, {7, 0x0109, false}},
         {0x09, 0x09},
         {},
         -1},
        {"basic keeps its whole position",
         1,
         {{1, 0x1234, false}, {2, 0x1235, false}},
         {0x34, 0x34},
         {},
         0x1234},
        {"extension compared by its whole position",
         1,
         {{1, 0x1234, false}, {2, 0x0035, false}},
         {0x34, 0x34},
         {"10@2"},
         0x1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        drivesMarked() = row.drivesMarked;
        for (size_t i = 0; i < row.builds.size(); ++i) {
            DriveSetup setup;
            setup.templateKind = Bytes{row.builds[i].templateKind};
            setup.position = row.builds[i].position;
            UnitRef drive = AddDrive(std::to_string(i + 1), setup);
            // Changed before the build, so this drive is compared against a handle that has seen
            // no basic.
            if (row.builds[i].newHandle) NewHandle();
            EXPECT_EQ(Build(drive), 0);
        }
        std::vector<Bytes> writes = Writes();
        // Fatal on a mismatch, because the loop below indexes both lists by the same counter.
        ASSERT_EQ(writes.size(), row.builds.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            // The setups here keep the default 16-byte fixed block, so byte 9 exists in each
            // record.
            EXPECT_EQ(writes[i][kPositionByte], row.positionBytes[i]) << "build " << i + 1;
        }
        EXPECT_EQ(Messages(), row.messages);
        EXPECT_EQ(handle->LastBasicPosition(), row.lastBasicPosition);
    }
}

// A failed parameter read withholds the record only when it is the last one; an earlier one merely
// leaves its bytes out or as zeros. The definition reads and the write are strict: a failure there
// comes back to the caller.
TEST_F(DriveRecordTest, HostFailures) {
    const HostOp parameter = HostOp::GetParameterValue;
    const HostOp definition = HostOp::GetDefinitionValue;
    const HostOp write = HostOp::SetCompiledData;
    const HostOp location = HostOp::GetUnitLocation;
    struct Row {
        const char* label;
        std::function<void(DriveSetup&)> change;
        std::vector<testsupport::FaultRow> faults;
        // A nonzero status comes back unchanged. A bare return value from the mask read comes back
        // as 1, even when the host returned 5, and one from the last parameter read ends the build
        // with result 0.
        int32_t result;
        std::optional<Bytes> record;
        Strings messages;
        Lines laterCalls;  // definition reads and writes
    };
    auto keep = [](DriveSetup&) {};
    // 1 + 1 + 1 bytes put offset 9 inside parameter 5, and with no datasets nothing is read after
    // it. The location read is then the last call of the parameter phase, so its failure counts,
    // while in the default setup a later successful read hides it.
    auto positionInParameter5 = [](DriveSetup& s) {
        s.datasetCount = Bytes{0};
        s.fixed[0] = Bytes{0x20};
        s.fixed[1] = Bytes{0x30};
        s.fixed[2] = Bytes{0x40};
        s.fixed[3] = Sequence(0x50, 8);
    };
    // The faults count calls of one operation from 1, while parameters count from 0: the eighth
    // read is parameter 7, the last of the default setup, and the seventh is parameter 6, its
    // first dataset.
    const Row rows[] = {
        {"last parameter read fails",
         keep,
         {{.op = parameter, .unit = "D", .nth = 8, .status = 4}},
         4,
         std::nullopt,
         {},
         {}},
        {"last parameter read returns 1",
         keep,
         {{.op = parameter, .unit = "D", .nth = 8, .result = 1}},
         0,
         std::nullopt,
         {},
         {}},
        {"an earlier failed parameter read is passed over",
         keep,
         {{.op = parameter, .unit = "D", .nth = 7, .status = 4}},
         0,
         Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0x02, 0x00, 0x00, 0x00, 0x62}}),
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2", "GetDefinitionValue(D, 1, 3) -> b0 b1 b2",
          "SetCompiledData(D, 10 03 20 21 22 23 30 31 32 33 40 07 42 43 50 51 52 53 a0 a1 a2 b0 b1 "
          "b2 02 00 00 00 62)"}},
        {"null dataset entry with status 0 counts as zeros",
         keep,
         {{.op = parameter, .unit = "D", .nth = 7, .deliverNull = true}},
         0,
         Cat({{16, 3}, kFixedBlock, kTypeAndMask, {0x02, 0x00, 0x00, 0x00, 0x62}}),
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2", "GetDefinitionValue(D, 1, 3) -> b0 b1 b2",
          "SetCompiledData(D, 10 03 20 21 22 23 30 31 32 33 40 07 42 43 50 51 52 53 a0 a1 a2 b0 b1 "
          "b2 02 00 00 00 62)"}},
        {"drive type read fails",
         keep,
         {{.op = definition, .unit = "D", .nth = 1, .status = 3}},
         3,
         std::nullopt,
         {},
         {"GetDefinitionValue(D, 0, 3) [status 3, returns 0]"}},
        {"null drive type with status 0 has length 0",
         keep,
         {{.op = definition, .unit = "D", .nth = 1, .deliverNull = true}},
         0,
         Cat({{16, 0}, kFixedBlock, {0xB0, 0xB1, 0xB2, 0x03, 0x01, 0x01, 0x61, 0x62}}),
         {"6@D"},
         {"GetDefinitionValue(D, 0, 3) -> null [status 0, returns 0]",
          "GetDefinitionValue(D, 1, 3) -> b0 b1 b2",
          "SetCompiledData(D, 10 00 20 21 22 23 30 31 32 33 40 07 42 43 50 51 52 53 b0 b1 b2 03 01 "
          "01 61 62)"}},
        {"mask read fails: nothing delivered, nothing compared",
         keep,
         {{.op = definition, .unit = "D", .nth = 2, .status = 3}},
         3,
         std::nullopt,
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2",
          "GetDefinitionValue(D, 1, 3) [status 3, returns 0]"}},
        {"mask read fails delivering another length: message 6",
         [](DriveSetup& s) { s.mask = Bytes{0xB0}; },
         {{.op = definition, .unit = "D", .nth = 2, .status = 3, .withEffect = true}},
         3,
         std::nullopt,
         {"6@D"},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2",
          "GetDefinitionValue(D, 1, 3) -> b0 [status 3, returns 0]"}},
        {"mask read returns 1",
         keep,
         {{.op = definition, .unit = "D", .nth = 2, .result = 1, .withEffect = true}},
         1,
         std::nullopt,
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2",
          "GetDefinitionValue(D, 1, 3) -> b0 b1 b2 [status 0, returns 1]"}},
        {"mask read returns 5 with status 0: withheld as for 1",
         keep,
         {{.op = definition, .unit = "D", .nth = 2, .result = 5, .withEffect = true}},
         1,
         std::nullopt,
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2",
          "GetDefinitionValue(D, 1, 3) -> b0 b1 b2 [status 0, returns 5]"}},
        {"message 8 after a failed definition read returns the failure",
         [](DriveSetup& s) {
             s.datasetCount = Bytes{3};
             // An unused entry with priority, as for message 8 above. The finding is still
             // reported after the type read failed, the mask is no longer read, and the result is
             // the failure 3 and not 0.
             s.datasets.push_back({0x63, 0, 1});
         },
         {{.op = definition, .unit = "D", .nth = 1, .status = 3}},
         3,
         std::nullopt,
         {"8@D"},
         {"GetDefinitionValue(D, 0, 3) [status 3, returns 0]"}},
        {"record write returns 1",
         keep,
         {{.op = write, .unit = "D", .nth = 1, .result = 1}},
         1,
         kDefaultRecord,
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2", "GetDefinitionValue(D, 1, 3) -> b0 b1 b2",
          "SetCompiledData(D, 10 03 20 21 22 23 30 31 32 33 40 07 42 43 50 51 52 53 a0 a1 a2 b0 b1 "
          "b2 03 01 01 61 62) [status 0, returns 1]"}},
        {"record write fails",
         keep,
         {{.op = write, .unit = "D", .nth = 1, .status = 6}},
         6,
         kDefaultRecord,
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2", "GetDefinitionValue(D, 1, 3) -> b0 b1 b2",
          "SetCompiledData(D, 10 03 20 21 22 23 30 31 32 33 40 07 42 43 50 51 52 53 a0 a1 a2 b0 b1 "
          "b2 03 01 01 61 62) [status 6, returns 0]"}},
        {"failed location with a read after it: position byte 0",
         keep,
         {{.op = location, .unit = "D", .nth = 1, .status = 9}},
         0,
         Cat({{16, 3},
              {0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x32, 0x33, 0x40, 0x00, 0x42, 0x43, 0x50, 0x51,
               0x52, 0x53},
              kTypeAndMask,
              {0x03, 0x01, 0x01, 0x61, 0x62}}),
         {},
         {"GetDefinitionValue(D, 0, 3) -> a0 a1 a2", "GetDefinitionValue(D, 1, 3) -> b0 b1 b2",
          "SetCompiledData(D, 10 03 20 21 22 23 30 31 32 33 40 00 42 43 50 51 52 53 a0 a1 a2 b0 b1 "
          "b2 03 01 01 61 62)"}},
        {"failed location as the last call of the parameters",
         positionInParameter5,
         {{.op = location, .unit = "D", .nth = 1, .status = 9}},
         9,
         std::nullopt,
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        DriveSetup setup;
        row.change(setup);
        UnitRef drive = AddDrive("D", setup);
        AddFaults(row.faults);
        EXPECT_EQ(Build(drive), row.result);
        // A row whose write fails still expects a record here, because the call was made with the
        // full bytes and logged.
        EXPECT_EQ(Writes(), row.record ? std::vector<Bytes>{*row.record} : std::vector<Bytes>{});
        EXPECT_EQ(Messages(), row.messages);
        // An empty list means that the build stopped before its first definition read.
        EXPECT_EQ(Calls({HostOp::GetDefinitionValue, HostOp::SetCompiledData}), row.laterCalls);
    }
}

// Whatever the host holds, nothing is written past the record's storage: a
// drive that does not fit gets its finding and no record, with result 0, so
// that the walk goes on. Past the room for its datasets nothing more is read;
// a record that is only too long is read whole, so that the other findings and
// the host's failures come out as for a record that fits.
TEST_F(DriveRecordTest, RecordsThatWouldNotFitAreFindings) {
    struct Row {
        const char* label;
        std::function<void(DriveSetup&)> change;
        std::vector<testsupport::FaultRow> faults;
        // Zero for a drive that is only too large. Where a host failure came first, its status
        // wins and no size message is given.
        int32_t result;
        Strings messages;
        Lines calls;  // empty when not checked
    };
    // With no datasets and empty type and mask, the content is a + b + c + d plus 3 mask bytes.
    // Four times 26 gives 107, one over the limit of 106.
    auto fixedSizes = [](size_t a, size_t b, size_t c, size_t d) {
        // Captured by value, since the returned function runs after the sizes passed in are gone.
        return [=](DriveSetup& s) {
            s.datasetCount = Bytes{0};
            s.type = Bytes{};
            s.mask = Bytes{};
            s.fixed[0] = Bytes(a, 0x11);
            s.fixed[1] = Bytes(b, 0x22);
            s.fixed[2] = Bytes(c, 0x33);
            s.fixed[3] = Bytes(d, 0x44);
        };
    };
    // Type and mask have the same length, so the mismatch message 6 stays away and only the size
    // is wrong.
    auto longType = [](DriveSetup& s) {
        s.type = Bytes(200, 0xA0);
        s.mask = Bytes(200, 0xB0);
    };
    // The whole drive read, each fixed-block parameter `size` bytes long.
    auto readWhole = [](size_t size) {
        // At the sizes used, 26 and 255, parameter 2 alone covers byte 9, so the first location
        // read follows it directly. The second one belongs to the error report.
        return Lines{"GetParameterValue(D, 0) -> 00",
                     "GetParameterValue(D, 1) -> 00",
                     "GetParameterValue(D, 2) -> " + Spaced("11", size),
                     "GetUnitLocation(D)",
                     "GetParameterValue(D, 3) -> " + Spaced("22", size),
                     "GetParameterValue(D, 4) -> " + Spaced("33", size),
                     "GetParameterValue(D, 5) -> " + Spaced("44", size),
                     "GetDefinitionValue(D, 0, 3)",
                     "GetDefinitionValue(D, 1, 3)",
                     "GetUnitLocation(D)",
                     "ReportError(D, \"" + MessageText(15) + "\", 36, ffff ffff ffff)"};
    };
    // The count is checked right after parameter 0, so message 13 ends the build at once. Message
    // 15 comes last, after the whole drive has been read and its other checks made.
    const Row rows[] = {
        {"nine dataset entries: message 13, nothing more read",
         [](DriveSetup& s) { s.datasetCount = Bytes{9}; },
         {},
         0,
         {"13@D"},
         {"GetParameterValue(D, 0) -> 09", "GetUnitLocation(D)",
          "ReportError(D, \"" + MessageText(13) + "\", 36, ffff ffff ffff)"}},
        {"255 dataset entries",
         [](DriveSetup& s) { s.datasetCount = Bytes{255}; },
         {},
         0,
         {"13@D"},
         {"GetParameterValue(D, 0) -> ff", "GetUnitLocation(D)",
          "ReportError(D, \"" + MessageText(13) + "\", 36, ffff ffff ffff)"}},
        {"content of 107 bytes: message 15",
         fixedSizes(26, 26, 26, 26),
         {},
         0,
         {"15@D"},
         readWhole(26)},
        {"fixed block past the content area",
         fixedSizes(255, 255, 255, 255),
         {},
         0,
         {"15@D"},
         readWhole(255)},
        {"drive type past the content area", longType, {}, 0, {"15@D"}, {}},
        {"dataset ids past the content area",
         [&](DriveSetup& s) {
             // 103 fixed bytes + 3 mask bytes = 106 still fits. It is the single dataset id that
             // makes 107.
             fixedSizes(26, 26, 26, 25)(s);
             s.datasetCount = Bytes{1};
             s.datasets = {{0x61, 2, 0}};
         },
         {},
         0,
         {"15@D"},
         {}},
        {"earlier findings are still reported",
         [&](DriveSetup& s) {
             longType(s);
             // One byte shorter than the type, which brings message 6 on top of the size. The
             // expected order 9, 6, 15 shows that datasets are checked before the mask is compared
             // and the size after both.
             s.mask = Bytes(199, 0xB0);
             s.datasets[0] = {0x00, 1, 0};
         },
         {},
         0,
         {"9@D", "6@D", "15@D"},
         {}},
        {"message 8 withholds it first",
         [&](DriveSetup& s) {
             longType(s);
             // Message 8 alone is expected: it ends the build before the size is judged, although
             // the type is too long here as well.
             s.datasets[1] = {0x62, 0, 1};
         },
         {},
         0,
         {"8@D"},
         {}},
        {"a failed mask read withholds it first",
         longType,
         {{.op = HostOp::GetDefinitionValue, .unit = "D", .nth = 2, .status = 3}},
         3,
         {},
         {}},
        {"a failed last parameter read withholds it first",
         longType,
         {{.op = HostOp::GetParameterValue, .unit = "D", .nth = 8, .status = 4}},
         4,
         {},
         {"GetParameterValue(D, 0) -> 02", "GetParameterValue(D, 1) -> 00",
          "GetParameterValue(D, 2) -> 20 21 22 23", "GetParameterValue(D, 3) -> 30 31 32 33",
          "GetParameterValue(D, 4) -> 40 41 42 43", "GetUnitLocation(D)",
          "GetParameterValue(D, 5) -> 50 51 52 53", "GetParameterValue(D, 6) -> 61 01 01",
          "GetParameterValue(D, 7) [status 4, returns 0]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        DriveSetup setup;
        row.change(setup);
        UnitRef drive = AddDrive("D", setup);
        AddFaults(row.faults);
        EXPECT_EQ(Build(drive), row.result);
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(Messages(), row.messages);
        // Only rows that give a call list have the whole log compared, location reads and reports
        // included.
        if (!row.calls.empty()) {
            EXPECT_EQ(Calls(), row.calls);
        }
    }
}

// The largest content that is accepted, the counterpart of the 107-byte rows above.
TEST_F(DriveRecordTest, ContentOfExactly106BytesIsWritten) {
    DriveSetup setup;
    setup.datasetCount = Bytes{1};
    setup.datasets = {{0x61, 2, 0}};
    setup.type = Bytes{0xA0};
    setup.mask = Bytes{0xB0};
    setup.fixed[0] = Bytes(25, 0x11);
    setup.fixed[1] = Bytes(25, 0x22);
    setup.fixed[2] = Bytes(25, 0x33);
    setup.fixed[3] = Bytes(25, 0x44);
    // 100 fixed + 1 type + 1 mask + 3 masks + 1 id = 106.
    EXPECT_EQ(Build(AddDrive("D", setup)), 0);
    std::vector<Bytes> writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    // The two header bytes are not part of the 106, so the record is 108 bytes long.
    ASSERT_EQ(writes[0].size(), 108u);
    EXPECT_EQ(writes[0][0], 100);
    EXPECT_EQ(writes[0][1], 1);
    // Offset 9 falls inside parameter 2 here, so one of its 0x11 bytes has been replaced.
    EXPECT_EQ(writes[0][kPositionByte], 0x07);
    // Type, mask, then the three dataset masks and the id. Usage 2 sets the used bit but not the
    // usage-1 bit, and there is no priority.
    EXPECT_EQ(Bytes(writes[0].end() - 6, writes[0].end()),
              (Bytes{0xA0, 0xB0, 0x01, 0x00, 0x00, 0x61}));
}

// The length is checked again at the write itself, independent of how the record was built: 107
// set by hand is reported as message 15, with result 0 and no write.
TEST_F(DriveRecordTest, WriteRecordWithholdsContentPastItsOutput) {
    UnitRef drive = AddDrive("D", DriveSetup{});
    // Build() is not used here, so the handle has to be made explicitly.
    NewHandle();
    DriveRecordBuffer record;
    record.contentLength = 107;
    const UnitId unit = drive;
    EXPECT_EQ(handle->WriteRecord(&unit, &record), 0);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Messages(), Strings{"15@D"});
}

// An analysis tells later compilations on the same plug-in object, through
// drivesMarked, whether the extension check applies.
TEST_F(DriveRecordTest, DrivesMarkedFromAnAnalysisReachesALaterCompilation) {
    DriveSetup basic;
    basic.templateKind = Bytes{1};
    basic.position = 0;
    DriveSetup extension;
    extension.templateKind = Bytes{2};
    // 2 - 1 = 1 differs from the basic's position 0, so message 10 appears exactly when the drives
    // are marked.
    extension.position = 2;  // not right behind the basic
    const UnitId first = AddDrive("1", basic);
    UnitRef second = AddDrive("2", extension);
    UnitRef specialIO = tree.AddRoot("S");
    std::vector<UnitRef> crowded;
    crowded.reserve(25);
    UnitRef crowdedChannel = tree.AddRoot("C25");
    // Siblings under one channel, enough to pass a count of 25 together with the first of them.
    for (int i = 0; i < 25; ++i) crowded.push_back(crowdedChannel.Child("X" + std::to_string(i)));

    auto analyzeDrives = [&](uint16_t flags) {
        // Uses a handle of its own that ends with the call, so what a later compilation sees can
        // only have travelled through the plug-in object.
        CPhNX640RKDriveHandle drives(unitTreeInterface(), plugIn);
        uint16_t collected = 0;
        return drives.Analyze(&first, 2, flags, &collected);
    };
    struct Step {
        const char* label;
        std::function<int32_t()> analyze;
        int8_t drivesMarked;
        Strings compileMessages;
    };
    // The order of the steps matters, since each starts from the mark the previous one left. The
    // two steps that expect no change follow one that set 0 and one that set 1 respectively.
    const Step steps[] = {
        {"a trigger marks the drives",
         [&] {
             // The trigger sits on the second drive only, yet the mark applies to the plug-in as a
             // whole. The next step takes it away again.
             second.Kind0(0x0002);
             return analyzeDrives(0);
         },
         1,
         {"10@2"}},
        {"no trigger marks nothing",
         [&] {
             second.Kind0(0);
             return analyzeDrives(0);
         },
         0,
         {}},
        {"a special I/O analysis leaves it",
         [&] {
             CPhNX640RKSpecialIOHandle units(unitTreeInterface(), plugIn);
             const UnitId one = specialIO;
             uint16_t collected = 0;
             // Passes flag 1, which does mark the drives in a drive analysis, as the next step
             // shows. The value staying 0 is therefore down to the kind of handle.
             return units.Analyze(&one, 1, 1, &collected);
         },
         0,
         {}},
        {"the force flag marks the drives", [&] { return analyzeDrives(1); }, 1, {"10@2"}},
        {"25 drives leave it",
         [&] {
             CPhNX640RKDriveHandle drives(unitTreeInterface(), plugIn);
             const UnitId one = crowded.front();
             uint16_t collected = 0;
             // There is no trigger and no force flag, so an ordinary analysis would set the mark
             // to 0, as in the second step. With 25 drives it stays 1, and the call still returns
             // 0.
             return drives.Analyze(&one, 25, 0, &collected);
         },
         1,
         {"10@2"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(step.analyze(), 0);
        EXPECT_EQ(drivesMarked(), step.drivesMarked);
        // The first analysis left both drives' kind-1 marks in the host.
        host.ClearLog();
        // A fresh handle compiles basic and extension in one walk, so the basic position comes
        // from this walk and only the mark comes from the analysis.
        CPhNX640RKDriveHandle drives(unitTreeInterface(), plugIn);
        EXPECT_EQ(drives.Compile(&first, 2), 0);
        // Message 10 does not withhold a record, so both drives are written in each step.
        EXPECT_EQ(Writes().size(), 2u);
        EXPECT_EQ(Messages(), step.compileMessages);
        host.ClearLog();
    }
}

}  // namespace
