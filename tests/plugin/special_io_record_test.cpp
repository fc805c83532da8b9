// The compiled special I/O record: its bytes, the position byte, the checks
// reported as messages, host failures and the bounds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What the host holds for one unit; an empty optional is a parameter the
// host does not have, whose read fails.
struct UnitSetup {
    // Parameter 0, whose single byte is the dataset count N. It is kept apart from the list below,
    // so a row can announce more or fewer entries than the host really holds.
    std::optional<Bytes> datasetCount = Bytes{2};
    // Parameters 1 and 2, which are joined to form the fixed block of the record.
    std::optional<Bytes> fixed[2] = {Bytes{0x10, 0x11, 0x12}, Bytes{0x20, 0x21, 0x22, 0x23}};
    // Parameters 3 and up, one per dataset: the id, the usage (0 means unused) and the
    // high-priority flag.
    std::vector<Bytes> datasets = {{0x31, 1, 1}, {0x32, 2, 0}};
    // Only the low byte reaches the record: 0x0205 appears there as 0x05.
    uint16_t position = 0x0205;
};

// F = 7, so the header byte is 4; the second byte of parameter 1 is the
// position byte.
const Bytes kFixedBlock = {0x10, 0x05, 0x12, 0x20, 0x21, 0x22, 0x23};
// Three 16-bit masks, high byte first, with bit d standing for dataset d: used, high priority, and
// usage 1. Both default datasets are used, giving 0x0003; only the first has the priority flag and
// usage 1, giving 0x0001 twice. The two ids follow.
const Bytes kDefaultMasksAndIds = {0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x31, 0x32};
const Bytes kDefaultRecord = Cat({{4}, kFixedBlock, kDefaultMasksAndIds});
// With N = 0 the three masks are still present, all zero, and no ids follow them.
const Bytes kNoDatasetsRecord = Cat({{4}, kFixedBlock, {0, 0, 0, 0, 0, 0}});

// Puts one unit with the wanted parameters into the tree, builds its record, and leaves the tests
// to compare the written bytes, the messages and the host calls.
class SpecialIORecordTest : public SubUnitTest {
  protected:
    UnitRef AddUnit(const UnitSetup& setup) {
        UnitRef unit = tree.AddRoot("M").Child("C").Child("S");
        // An empty optional leaves the parameter out altogether, so that its read fails. That
        // differs from a parameter of no bytes, which is read successfully.
        if (setup.datasetCount) unit.Param(0, *setup.datasetCount);
        for (int32_t i = 0; i < 2; ++i) {
            if (setup.fixed[i]) unit.Param(1 + i, *setup.fixed[i]);
        }
        for (size_t d = 0; d < setup.datasets.size(); ++d) {
            unit.Param(static_cast<int32_t>(3 + d), setup.datasets[d]);
        }
        unit.Position(setup.position);
        return unit;
    }
    int32_t Build(UnitId unit) {
        // A new handle for each build, so nothing a handle holds can pass from one row to the
        // next.
        CPhNX640RKSpecialIOHandle handle(unitTreeInterface(), plugIn);
        return handle.BuildRecord(&unit);
    }
    // No record means an empty list of writes, so one comparison catches a wrong record as well as
    // one that should not have been written.
    std::vector<Bytes> Expected(const std::optional<Bytes>& record) {
        return record ? std::vector<Bytes>{*record} : std::vector<Bytes>{};
    }
};

TEST_F(SpecialIORecordTest, RecordLayoutAndHostCalls) {
    EXPECT_EQ(Build(AddUnit(UnitSetup{})), 0);
    // The location is read between parameters 1 and 2, because byte 1 of the fixed block is
    // already there once the three bytes of parameter 1 are in.
    EXPECT_EQ(Calls(),
              (Lines{"GetParameterValue(S, 0) -> 02", "GetParameterValue(S, 1) -> 10 11 12",
                     "GetUnitLocation(S)", "GetParameterValue(S, 2) -> 20 21 22 23",
                     "GetParameterValue(S, 3) -> 31 01 01", "GetParameterValue(S, 4) -> 32 02 00",
                     "SetCompiledData(S, 04 10 05 12 20 21 22 23 00 03 00 01 00 01 31 32)"}));
    EXPECT_EQ(Writes(), std::vector<Bytes>{kDefaultRecord});
    // 1 header byte, 7 fixed bytes, 6 mask bytes and 2 ids.
    EXPECT_EQ(kDefaultRecord.size(), 16u);
}

TEST_F(SpecialIORecordTest, ContentAndChecks) {
    struct Row {
        const char* label;
        std::function<void(UnitSetup&)> change;
        std::optional<Bytes> record;
        Strings messages;
        Lines parameterReads;  // empty when not checked
    };
    auto tenDatasets = [](uint8_t usage) {
        // Takes usage by value, as the returned function runs long after the call that made it has
        // ended.
        return [usage](UnitSetup& s) {
            s.datasetCount = Bytes{10};
            s.datasets.clear();
            for (uint8_t d = 0; d < 10; ++d) {
                // Ids run from 0x41 to 0x4A with the priority flag at 0. With usage 2 for all ten,
                // the first mask is 0x03FF and the other two stay 0.
                s.datasets.push_back({static_cast<uint8_t>(0x41 + d), usage, 0});
            }
        };
    };
    Bytes ids10;
    for (uint8_t d = 0; d < 10; ++d) ids10.push_back(static_cast<uint8_t>(0x41 + d));
    const Row rows[] = {
        {"no datasets: three reads",
         [](UnitSetup& s) { s.datasetCount = Bytes{0}; },
         kNoDatasetsRecord,
         {},
         {"GetParameterValue(S, 0) -> 00", "GetParameterValue(S, 1) -> 10 11 12",
          "GetParameterValue(S, 2) -> 20 21 22 23"}},
        {"parameter 0 unreadable leaves N at 0",
         [](UnitSetup& s) { s.datasetCount.reset(); },
         kNoDatasetsRecord,
         {},
         {"GetParameterValue(S, 0) [status 2, returns 0]", "GetParameterValue(S, 1) -> 10 11 12",
          "GetParameterValue(S, 2) -> 20 21 22 23"}},
        {"parameter 0 of no bytes is N = 0",
         [](UnitSetup& s) { s.datasetCount = Bytes{}; },
         kNoDatasetsRecord,
         {},
         {"GetParameterValue(S, 0)", "GetParameterValue(S, 1) -> 10 11 12",
          "GetParameterValue(S, 2) -> 20 21 22 23"}},
        {"parameter 1 of one byte: position replaces parameter 2's first",
         [](UnitSetup& s) { s.fixed[0] = Bytes{0x10}; },
         Cat({{2}, {0x10, 0x05, 0x21, 0x22, 0x23}, kDefaultMasksAndIds}),
         {},
         {}},
        {"failed read of parameter 1: parameter 2 alone",
         [](UnitSetup& s) { s.fixed[0].reset(); },
         Cat({{1}, {0x20, 0x05, 0x22, 0x23}, kDefaultMasksAndIds}),
         {},
         {}},
        {"fixed block of 2 bytes gives 255",
         [](UnitSetup& s) {
             // The header byte is the fixed length less 3, kept in one byte: 1 + 1 - 3 = -1
             // becomes 0xFF. The position byte takes the place of the 0x20 from parameter 2.
             s.fixed[0] = Bytes{0x10};
             s.fixed[1] = Bytes{0x20};
         },
         Cat({{0xFF}, {0x10, 0x05}, kDefaultMasksAndIds}),
         {},
         {}},
        {"ten datasets, all used",
         tenDatasets(2),
         Cat({{4}, kFixedBlock, {0x03, 0xFF, 0x00, 0x00, 0x00, 0x00}, ids10}),
         {},
         {}},
        {"only entry 9 used, with usage 1 and high priority",
         [&](UnitSetup& s) {
             // Starts from ten unused datasets and then replaces the last. Bit 9 alone gives
             // 0x0200 in each mask, yet the ids of the nine unused datasets are still written.
             tenDatasets(0)(s);
             s.datasets[9] = {0x4A, 1, 1};
         },
         Cat({{4}, kFixedBlock, {0x02, 0x00, 0x02, 0x00, 0x02, 0x00}, ids10}),
         {},
         {}},
        {"unused dataset with high priority: message 8, no record",
         [](UnitSetup& s) {
             // N must go up along with the list, or the added third entry would not be read.
             s.datasetCount = Bytes{3};
             s.datasets.push_back({0x33, 0, 1});
         },
         std::nullopt,
         {"8@S"},
         {}},
        {"used dataset without id: message 9, record keeps id 0",
         [](UnitSetup& s) {
             // In use but with id 0: bit 0 is set in the first and third masks. The second mask
             // drops to 0 because this entry also clears the priority flag. Message 9 does not
             // hold the record back.
             s.datasets[0] = {0x00, 1, 0};
         },
         Cat({{4}, kFixedBlock, {0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x32}}),
         {"9@S"},
         {}},
        {"dataset entry of one byte: usage and priority count as 0",
         [](UnitSetup& s) { s.datasets[0] = {0x31}; },
         Cat({{4}, kFixedBlock, {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x31, 0x32}}),
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Clears what the row before left behind, since the writes and messages compared below
        // must come from this row alone.
        StartOver();
        UnitSetup setup;
        row.change(setup);
        // 0 for each row, also where message 8 withholds the record: findings do not count as
        // failures.
        EXPECT_EQ(Build(AddUnit(setup)), 0);
        EXPECT_EQ(Writes(), Expected(row.record));
        EXPECT_EQ(Messages(), row.messages);
        if (!row.parameterReads.empty()) {
            EXPECT_EQ(Calls({HostOp::GetParameterValue}), row.parameterReads);
        }
    }
}

TEST_F(SpecialIORecordTest, FixedBlockOfOneByteHasNoPositionByte) {
    UnitSetup setup;
    setup.fixed[0] = Bytes{0x10};
    // One byte in total, so there is no byte 1 to hold a position and the location is not read at
    // all. The header byte wraps again: 1 - 3 = -2, which is 0xFE.
    setup.fixed[1] = Bytes{};
    EXPECT_EQ(Build(AddUnit(setup)), 0);
    EXPECT_EQ(Calls({HostOp::GetUnitLocation}), Lines{});
    EXPECT_EQ(Writes(), std::vector<Bytes>{Cat({{0xFE}, {0x10}, kDefaultMasksAndIds})});
}

// The status of the last call made while collecting the parameters decides: an earlier failure
// followed by a successful read neither stops the record nor shows in the result. A last read that
// returns 1 with status 0 withholds the record too, but the result stays 0. For the final write,
// both a status and a return value of 1 come back as the result.
TEST_F(SpecialIORecordTest, HostFailures) {
    const HostOp parameter = HostOp::GetParameterValue;
    const HostOp location = HostOp::GetUnitLocation;
    const HostOp write = HostOp::SetCompiledData;
    struct Row {
        const char* label;
        std::function<void(UnitSetup&)> change;
        // nth counts the calls of one operation on the unit. With two datasets the fifth parameter
        // read is parameter 4, the last entry, and the fourth is parameter 3.
        std::vector<testsupport::FaultRow> faults;
        int32_t result;
        std::optional<Bytes> record;
        Strings messages;
    };
    auto keep = [](UnitSetup&) {};
    const Row rows[] = {
        {"last parameter read fails",
         keep,
         {{.op = parameter, .unit = "S", .nth = 5, .status = 4}},
         4,
         std::nullopt,
         {}},
        {"a failed last read skips the high-priority check",
         [](UnitSetup& s) {
             // Unused with high priority would normally give message 8; the failed read ends the
             // build before that check.
             s.datasets[0] = {0x31, 0, 1};
         },
         {{.op = parameter, .unit = "S", .nth = 5, .status = 4}},
         4,
         std::nullopt,
         {}},
        {"last parameter read returns 1",
         keep,
         {{.op = parameter, .unit = "S", .nth = 5, .result = 1}},
         0,
         std::nullopt,
         {}},
        {"null dataset entry with status 0 counts as zeros",
         keep,
         {{.op = parameter, .unit = "S", .nth = 4, .deliverNull = true}},
         0,
         Cat({{4}, kFixedBlock, {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32}}),
         {}},
        {"failed location with a read after it: position byte 0",
         keep,
         {{.op = location, .unit = "S", .nth = 1, .status = 9}},
         0,
         Cat({{4}, {0x10, 0x00, 0x12, 0x20, 0x21, 0x22, 0x23}, kDefaultMasksAndIds}),
         {}},
        {"failed location as the last call of the parameters",
         [](UnitSetup& s) {
             // With one byte in parameter 1, byte 1 of the block first arrives with parameter 2.
             // As N = 0 there is no read after that, so the location is the last call and its
             // status 9 becomes the result.
             s.datasetCount = Bytes{0};
             s.fixed[0] = Bytes{0x10};
             s.fixed[1] = Bytes{0x20, 0x21};
         },
         {{.op = location, .unit = "S", .nth = 1, .status = 9}},
         9,
         std::nullopt,
         {}},
        {"record write returns 1",
         keep,
         {{.op = write, .unit = "S", .nth = 1, .result = 1}},
         1,
         kDefaultRecord,
         {}},
        {"record write fails",
         keep,
         {{.op = write, .unit = "S", .nth = 1, .status = 6}},
         6,
         kDefaultRecord,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        UnitSetup setup;
        row.change(setup);
        UnitRef unit = AddUnit(setup);
        AddFaults(row.faults);
        EXPECT_EQ(Build(unit), row.result);
        // The list holds the attempted write even when the host refuses it, which is why the two
        // failing write rows still expect the default record.
        EXPECT_EQ(Writes(), Expected(row.record));
        EXPECT_EQ(Messages(), row.messages);
    }
}

// Whatever the host holds, nothing is written past the record's storage: a
// unit that does not fit gets its finding and no record, with result 0, so
// that the walk goes on. Past the room for its datasets nothing more is read;
// a record that is only too long is read whole, so that the other findings and
// the host's failures come out as for a record that fits.
TEST_F(SpecialIORecordTest, RecordsThatWouldNotFitAreFindings) {
    struct Row {
        const char* label;
        std::function<void(UnitSetup&)> change;
        std::vector<testsupport::FaultRow> faults;
        int32_t result;
        Strings messages;
        Lines calls;  // empty when not checked
    };
    auto sizes = [](size_t first, size_t second, uint8_t datasets) {
        // Copies the three numbers, which are gone by the time the row is run.
        return [=](UnitSetup& s) {
            s.fixed[0] = Bytes(first, 0x11);
            s.fixed[1] = Bytes(second, 0x22);
            s.datasetCount = Bytes{datasets};
            // Used, with an id and without high priority, so these entries raise neither message 8
            // nor 9 and the length is the one thing left to report. The content is first + second
            // + 6 mask bytes + one id per dataset: 50 + 51 + 6 = 107 is one byte over the limit of
            // 106, as is 50 + 49 + 6 + 2.
            s.datasets.assign(datasets, {0x31, 2, 0});
        };
    };
    const Row rows[] = {
        {"eleven dataset entries: message 14, nothing more read",
         [](UnitSetup& s) { s.datasetCount = Bytes{11}; },
         {},
         0,
         {"14@S"},
         {"GetParameterValue(S, 0) -> 0b", "GetUnitLocation(S)",
          "ReportError(S, \"" + MessageText(14) + "\", 36, ffff ffff ffff)"}},
        {"255 dataset entries",
         [](UnitSetup& s) { s.datasetCount = Bytes{255}; },
         {},
         0,
         {"14@S"},
         {"GetParameterValue(S, 0) -> ff", "GetUnitLocation(S)",
          "ReportError(S, \"" + MessageText(14) + "\", 36, ffff ffff ffff)"}},
        {"content of 107 bytes: message 16",
         sizes(50, 51, 0),
         {},
         0,
         {"16@S"},
         {"GetParameterValue(S, 0) -> 00", "GetParameterValue(S, 1) -> " + Spaced("11", 50),
          "GetUnitLocation(S)", "GetParameterValue(S, 2) -> " + Spaced("22", 51),
          "GetUnitLocation(S)", "ReportError(S, \"" + MessageText(16) + "\", 36, ffff ffff ffff)"}},
        {"fixed block past the content area",
         sizes(255, 255, 0),
         {},
         0,
         {"16@S"},
         {"GetParameterValue(S, 0) -> 00", "GetParameterValue(S, 1) -> " + Spaced("11", 255),
          "GetUnitLocation(S)", "GetParameterValue(S, 2) -> " + Spaced("22", 255),
          "GetUnitLocation(S)", "ReportError(S, \"" + MessageText(16) + "\", 36, ffff ffff ffff)"}},
        {"dataset ids past the content area", sizes(50, 49, 2), {}, 0, {"16@S"}, {}},
        {"earlier findings are still reported",
         [&](UnitSetup& s) {
             // 100 + 10 + 6 + 1 = 117 bytes is too long, but the missing id is found first, so
             // message 9 comes before message 16.
             sizes(100, 10, 1)(s);
             s.datasets[0] = {0x00, 1, 0};
         },
         {},
         0,
         {"9@S", "16@S"},
         {}},
        {"message 8 withholds it first",
         [&](UnitSetup& s) {
             // Just as long, but message 8 ends the build before the length is judged, so message
             // 16 does not follow.
             sizes(100, 10, 1)(s);
             s.datasets[0] = {0x31, 0, 1};
         },
         {},
         0,
         {"8@S"},
         {}},
        {"a failed last parameter read withholds it first",
         sizes(100, 10, 1),
         {{.op = HostOp::GetParameterValue, .unit = "S", .nth = 4, .status = 5}},
         5,
         {},
         {"GetParameterValue(S, 0) -> 01", "GetParameterValue(S, 1) -> " + Spaced("11", 100),
          "GetUnitLocation(S)", "GetParameterValue(S, 2) -> 22 22 22 22 22 22 22 22 22 22",
          "GetParameterValue(S, 3) [status 5, returns 0]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        UnitSetup setup;
        row.change(setup);
        UnitRef unit = AddUnit(setup);
        AddFaults(row.faults);
        // Not 0 only in the row with the failed last read, where the host's status 5 is passed on
        // and no length finding is made.
        EXPECT_EQ(Build(unit), row.result);
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(Messages(), row.messages);
        if (!row.calls.empty()) {
            EXPECT_EQ(Calls(), row.calls);
        }
    }
}

// The longest content that is accepted, one byte less than the shortest rows refused above.
TEST_F(SpecialIORecordTest, ContentOfExactly106BytesIsWritten) {
    UnitSetup setup;
    setup.fixed[0] = Bytes(50, 0x11);
    setup.fixed[1] = Bytes(48, 0x22);
    setup.datasetCount = Bytes{2};
    // 98 fixed + 6 mask bytes + 2 ids = 106.
    EXPECT_EQ(Build(AddUnit(setup)), 0);
    // Kept in a variable so that the two iterators below belong to the same vector.
    std::vector<Bytes> writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    // The header byte is not part of the 106, so the whole record has 107 bytes, the maximum that
    // the text of message 16 names.
    ASSERT_EQ(writes[0].size(), 107u);
    // 98 - 3 = 95. With the header at index 0, the position byte, byte 1 of the fixed block, is at
    // index 2.
    EXPECT_EQ(writes[0][0], 95);
    EXPECT_EQ(writes[0][2], 0x05);
    EXPECT_EQ(Bytes(writes[0].end() - 8, writes[0].end()), kDefaultMasksAndIds);
}

// Calls WriteRecord without BuildRecord, to show that it checks the length itself: a content of
// 107 gives message 16 and result 0, and nothing is sent to the host as compiled data.
TEST_F(SpecialIORecordTest, WriteRecordWithholdsContentPastItsOutput) {
    const UnitId unit = AddUnit(UnitSetup{});
    CPhNX640RKSpecialIOHandle handle(unitTreeInterface(), plugIn);
    SpecialIORecordBuffer record;
    record.contentLength = 107;
    EXPECT_EQ(handle.WriteRecord(&unit, &record), 0);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Messages(), Strings{"16@S"});
}

}  // namespace
