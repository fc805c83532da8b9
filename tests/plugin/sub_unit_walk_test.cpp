// The analysis and compilation walks of both handles: which host operations
// they issue, in which order, and what they hand back.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "tests/support/subunit_fixture.h"
#include "tools/unittree/message_catalog.h"

namespace {

using subunittest::Bytes;
using subunittest::HostOp;
using subunittest::SubUnitTest;
using testsupport::Lines;
using unittree::MessageText;
using unittree::UnitRef;

// Selects the concrete class that MakeHandle builds. Expectations that differ between the two
// kinds branch on it through IsDrive.
enum class Handle { Drive, SpecialIO };

// One row per handle kind, holding what the shared tests cannot take from the common base class.
// The limit is the longest run Analyze accepts, and tooManyMessage is the catalog number of the
// error reported for a longer one.
struct HandleTraits {
    Handle handle;
    const char* name;
    uint32_t limit;
    int tooManyMessage;
};

// With these rows LimitOfTheRun tries runs of 24 and 25 drives, and of 12 and 13 special I/O
// units.
const HandleTraits kHandles[] = {{Handle::Drive, "drive", 24, 11},
                                 {Handle::SpecialIO, "special I/O", 12, 12}};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a parameter
// instead of the raw bytes of the struct.
void PrintTo(const HandleTraits& traits, std::ostream* out) { *out << traits.name; }

// drivesMarked before a walk that must leave it alone.
constexpr int8_t kUntouched = 0x55;

// Every TEST_P below runs once for each row of kHandles, so one table of expected host calls holds
// for both handles. Where they differ, in the record bytes, the run limit and drivesMarked, the
// test asks IsDrive or GetParam.
class WalkTest : public SubUnitTest, public ::testing::WithParamInterface<HandleTraits> {
  protected:
    // Returns the handle through the common base, so the tests drive Analyze and Compile the same
    // way for both kinds. Each call makes a new object, so nothing a handle keeps can pass from
    // one table row to the next.
    std::unique_ptr<CPhNX640RKSubUnitHandle> MakeHandle() {
        if (GetParam().handle == Handle::Drive) {
            return std::make_unique<CPhNX640RKDriveHandle>(unitTreeInterface(), plugIn);
        }
        return std::make_unique<CPhNX640RKSpecialIOHandle>(unitTreeInterface(), plugIn);
    }
    bool IsDrive() const { return GetParam().handle == Handle::Drive; }

    // A run whose sub-units carry these kind-0 words.
    std::vector<UnitRef> AddRunWithWords(const std::vector<uint16_t>& words) {
        // Units are numbered from 1 in the expected call lines, so words[0] belongs to unit 1.
        std::vector<UnitRef> run = AddRun(static_cast<uint32_t>(words.size()));
        for (size_t i = 0; i < words.size(); ++i) run[i].Kind0(words[i]);
        return run;
    }

    // Parameters and definition values that make a valid record, so that a
    // compilation walk goes on past each sub-unit it compiles.
    void GiveRecordData(const UnitRef& unit) {
        // The values are chosen to be recognisable in the record that RecordWrite spells out. For
        // a drive, parameters 2 to 5 supply the four 11 bytes, and definition values 0 and 1
        // supply a0 and b0. Changing a value here means changing that text too.
        if (IsDrive()) {
            unit.Param(0, {0}).Param(1, {0});
            for (int32_t index = 2; index <= 5; ++index) unit.Param(index, {0x11});
            unit.DefBytes(0, {0xA0}).DefBytes(1, {0xB0});
        } else {
            // Only the first byte of parameter 1 shows up in the expected record. The 0x12 is
            // there without appearing in it.
            unit.Param(0, {0}).Param(1, {0x11, 0x12}).Param(2, {0x21});
        }
    }

    // The call line of the write of the record GiveRecordData makes for
    // `unit`; a special I/O record carries the unit's position, which is its
    // place in the run from 0.
    std::string RecordWrite(uint32_t unit, const std::string& answer = "") const {
        // Unit numbers start at 1 and positions at 0, so unit 3 gives the byte 02. The literal 0
        // in front of the decimal digit makes a correct hex byte only for units 1 to 10, which is
        // enough for the short runs that use this helper.
        const std::string record =
            IsDrive() ? "04 01 11 11 11 11 a0 b0 00 00 00"
                      : "00 11 0" + std::to_string(unit - 1) + " 21 00 00 00 00 00 00";
        // The answer is the suffix the call log adds for an injected fault, such as " [status 2,
        // returns 0]". It stays empty for an ordinary write.
        return "SetCompiledData(" + std::to_string(unit) + ", " + record + ")" + answer;
    }

    // The analysis of the run from its first sub-unit.
    int32_t AnalyzeRun(const std::vector<UnitRef>& run, uint16_t flags, uint16_t* collected) {
        // The run must not be empty, because front() is taken without a check. Analyze receives
        // only the first unit's id and the count, and finds the other units by asking the host for
        // siblings.
        std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
        const UnitId first = run.front();
        return handle->Analyze(&first, static_cast<uint32_t>(run.size()), flags, collected);
    }
};

// Input and expected outcome of one analysis. The calls are compared as a complete list, so a
// superfluous host call or a changed order fails the case as surely as a missing call.
struct AnalyzeCase {
    const char* label;
    std::vector<uint16_t> words;  // kind-0 word of each sub-unit
    uint16_t flags;
    // The collected word goes both in and out: Analyze ORs the words it reads into it, and bits
    // already present on entry can trigger marking by themselves.
    uint16_t collectedBefore;
    Lines calls;
    uint16_t collectedAfter;
    bool marked;  // the run was marked: drivesMarked ends at 1
};

// Until a trigger bit, 0x0002 or 0x0004, has been collected, the walk reads each kind-0 word and
// ORs it in. From then on it marks the following units without reading them. At the end of the run
// it turns back and marks the units it had only read, last to first. Bit 0 of the flags forces
// marking from the first unit.
TEST_P(WalkTest, AnalysisOrder) {
    // Take the trigger at unit 2 of 5: units 1 and 2 are read, giving 0x0001 | 0x0002 = 0x0003.
    // Units 3, 4 and 5 are then marked unread, so their 0x0008, 0x0004 and 0x0010 never join the
    // collected word. Units 2 and 1 are marked last, on the way back.
    const AnalyzeCase cases[] = {
        {"forced: forward marks, no reads",
         {0x0008, 0x0001, 0x0010},
         1,
         0x0100,
         {"SetUnitStatus(1, 1, 2)", "GetNextSibling(1) -> 2", "SetUnitStatus(2, 1, 2)",
          "GetNextSibling(2) -> 3", "SetUnitStatus(3, 1, 2)"},
         0x0100,
         true},
        {"force is bit 0 only",
         {0x0000, 0x0000},
         0xFFFE,
         0,
         {"GetUnitStatus(1, 0) -> 0x0000", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0000"},
         0,
         false},
        {"trigger already collected",
         {0x0001, 0x0000, 0x0008},
         0,
         0x0004,
         {"SetUnitStatus(1, 1, 2)", "GetNextSibling(1) -> 2", "SetUnitStatus(2, 1, 2)",
          "GetNextSibling(2) -> 3", "SetUnitStatus(3, 1, 2)"},
         0x0004,
         true},
        {"no trigger: every word read, nothing marked",
         {0x0001, 0x0008, 0x0000, 0x0010, 0x0001},
         0,
         0,
         {"GetUnitStatus(1, 0) -> 0x0001", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0008", "GetNextSibling(2) -> 3",
          "GetUnitStatus(3, 0) -> 0x0000", "GetNextSibling(3) -> 4",
          "GetUnitStatus(4, 0) -> 0x0010", "GetNextSibling(4) -> 5",
          "GetUnitStatus(5, 0) -> 0x0001"},
         0x0019,
         false},
        {"trigger at unit 2 of 5",
         {0x0001, 0x0002, 0x0008, 0x0004, 0x0010},
         0,
         0,
         {"GetUnitStatus(1, 0) -> 0x0001", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0002", "GetNextSibling(2) -> 3", "SetUnitStatus(3, 1, 2)",
          "GetNextSibling(3) -> 4", "SetUnitStatus(4, 1, 2)", "GetNextSibling(4) -> 5",
          "SetUnitStatus(5, 1, 2)", "SetUnitStatus(2, 1, 2)", "SetUnitStatus(1, 1, 2)"},
         0x0003,
         true},
        {"trigger at unit 5 of 5",
         {0x0001, 0x0000, 0x0008, 0x0000, 0x0004},
         0,
         0,
         {"GetUnitStatus(1, 0) -> 0x0001", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0000", "GetNextSibling(2) -> 3",
          "GetUnitStatus(3, 0) -> 0x0008", "GetNextSibling(3) -> 4",
          "GetUnitStatus(4, 0) -> 0x0000", "GetNextSibling(4) -> 5",
          "GetUnitStatus(5, 0) -> 0x0004", "SetUnitStatus(5, 1, 2)", "SetUnitStatus(4, 1, 2)",
          "SetUnitStatus(3, 1, 2)", "SetUnitStatus(2, 1, 2)", "SetUnitStatus(1, 1, 2)"},
         0x000D,
         true},
        {"trigger at unit 1 of 3",
         {0x0004, 0x0008, 0x0000},
         0,
         0,
         {"GetUnitStatus(1, 0) -> 0x0004", "GetNextSibling(1) -> 2", "SetUnitStatus(2, 1, 2)",
          "GetNextSibling(2) -> 3", "SetUnitStatus(3, 1, 2)", "SetUnitStatus(1, 1, 2)"},
         0x0004,
         true},
        {"one unit: no sibling read",
         {0x0002},
         0,
         0,
         {"GetUnitStatus(1, 0) -> 0x0002", "SetUnitStatus(1, 1, 2)"},
         0x0002,
         true},
        {"0x0001 and 0x0008 only collected",
         {0x0001, 0x0008},
         0,
         0,
         {"GetUnitStatus(1, 0) -> 0x0001", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0008"},
         0x0009,
         false},
    };
    for (const AnalyzeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row expects its own units to be numbered from 1 and a call list holding nothing
        // from the row before.
        StartOver();
        std::vector<UnitRef> run = AddRunWithWords(c.words);
        // Start from the opposite of what the walk must leave.
        drivesMarked() = IsDrive() ? static_cast<int8_t>(c.marked ? 0 : 1) : kUntouched;
        // A copy, because Analyze changes the word in place and the table is const.
        uint16_t collected = c.collectedBefore;
        EXPECT_EQ(AnalyzeRun(run, c.flags, &collected), 0);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(collected, c.collectedAfter);
        // The drive handle must write both outcomes, 1 when the run was marked and 0 when it was
        // not, so a stale 1 gets cleared. The special I/O handle must not touch the value at all.
        EXPECT_EQ(drivesMarked(), IsDrive() ? (c.marked ? 1 : 0) : kUntouched);
    }
}

// The longest accepted run is walked in full, and one unit more is refused before any unit is read
// or marked. Both the reading walk (flags 0) and the forced one (flags 1) are tried, so forcing
// does not get round the limit.
TEST_P(WalkTest, LimitOfTheRun) {
    const uint32_t limit = GetParam().limit;
    for (uint16_t flags : {0, 1}) {
        for (uint32_t count : {limit, limit + 1}) {
            SCOPED_TRACE(std::to_string(count) + " units, flags " + std::to_string(flags));
            StartOver();
            std::vector<UnitRef> run = AddRun(count);
            drivesMarked() = kUntouched;
            // 0x0100 is not a trigger bit and the units' words are 0, so the value must come back
            // unchanged whether the run was walked or refused.
            uint16_t collected = 0x0100;
            // A refused run also returns 0. The refusal shows only in the reported error and in
            // the marks that were not made.
            EXPECT_EQ(AnalyzeRun(run, flags, &collected), 0);
            Lines walked;
            // Builds the expected walk: every unit but the first is preceded by the sibling call
            // that found it. With flags 0, unit 2 adds "GetNextSibling(1) -> 2" and then its
            // status read.
            for (uint32_t i = 1; i <= count; ++i) {
                const std::string unit = std::to_string(i);
                if (i > 1)
                    walked.push_back("GetNextSibling(" + std::to_string(i - 1) + ") -> " + unit);
                walked.push_back(flags ? "SetUnitStatus(" + unit + ", 1, 2)"
                                       : "GetUnitStatus(" + unit + ", 0) -> 0x0000");
            }
            // The refusal is reported once, against the first unit of the run, after asking for
            // that unit's location.
            const Lines refused = {"GetUnitLocation(1)",
                                   "ReportError(1, \"" + MessageText(GetParam().tooManyMessage) +
                                       "\", 36, ffff ffff ffff)"};
            EXPECT_EQ(Calls(), count > limit ? refused : walked);
            EXPECT_EQ(collected, 0x0100);
            const bool drive = IsDrive();
            // The flags value doubles as the expected mark: a forced run leaves 1 and a reading
            // run without a trigger leaves 0. A refused run leaves the 0x55, as does the special
            // I/O handle in either case.
            EXPECT_EQ(drivesMarked(), drive && count <= limit ? flags : kUntouched);
        }
    }
}

// A nonzero status from a read or a mark stops the way in, but the way back still runs if a
// trigger bit was collected. Each late mark replaces the status held so far, so the result is that
// of the last one, on unit 1. An error survives only when no late mark follows it.
TEST_P(WalkTest, HostFailuresDuringAnalysis) {
    const HostOp read = HostOp::GetUnitStatus;
    const HostOp mark = HostOp::SetUnitStatus;
    const HostOp next = HostOp::GetNextSibling;
    struct Row {
        const char* label;
        std::vector<uint16_t> words;
        uint16_t flags;
        // A fault names the host operation, the unit and which of its calls is hit. With
        // withEffect the host still gives its usual answer besides the injected status or return
        // value. Without it the sibling call names no unit, which the log shows as #0.
        std::vector<testsupport::FaultRow> faults;
        Lines calls;
        int32_t result;
    };
    // In the second row the read of unit 3 fails with status 5 but still delivers 0x0004. Unit 4
    // is never reached, yet units 3, 2 and 1 are marked, and the status 0 of the mark on unit 1
    // replaces the 5.
    const Row rows[] = {
        {"failed read ends the way in",
         {0, 0, 0, 0, 0},
         0,
         {{.op = read, .unit = "3", .nth = 1, .status = 5}},
         {"GetUnitStatus(1, 0) -> 0x0000", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0000", "GetNextSibling(2) -> 3",
          "GetUnitStatus(3, 0) -> 0x0000 [status 5, returns 0]"},
         5},
        {"a failed read's word still triggers the late marks",
         {0, 0, 0x0004, 0},
         0,
         {{.op = read, .unit = "3", .nth = 1, .status = 5, .withEffect = true}},
         {"GetUnitStatus(1, 0) -> 0x0000", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0000", "GetNextSibling(2) -> 3",
          "GetUnitStatus(3, 0) -> 0x0004 [status 5, returns 0]", "SetUnitStatus(3, 1, 2)",
          "SetUnitStatus(2, 1, 2)", "SetUnitStatus(1, 1, 2)"},
         0},
        {"failed forward mark: the late mark's status replaces it",
         {0x0002, 0, 0, 0},
         0,
         {{.op = mark, .unit = "3", .nth = 1, .status = 5}},
         {"GetUnitStatus(1, 0) -> 0x0002", "GetNextSibling(1) -> 2", "SetUnitStatus(2, 1, 2)",
          "GetNextSibling(2) -> 3", "SetUnitStatus(3, 1, 2) [status 5, returns 0]",
          "SetUnitStatus(1, 1, 2)"},
         0},
        {"failed forced mark: nothing left to mark on the way back",
         {0, 0, 0},
         1,
         {{.op = mark, .unit = "2", .nth = 1, .status = 5}},
         {"SetUnitStatus(1, 1, 2)", "GetNextSibling(1) -> 2",
          "SetUnitStatus(2, 1, 2) [status 5, returns 0]"},
         5},
        {"failed late mark of the first unit is returned",
         {0, 0, 0x0002},
         0,
         {{.op = mark, .unit = "1", .nth = 1, .status = 6}},
         {"GetUnitStatus(1, 0) -> 0x0000", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0000", "GetNextSibling(2) -> 3",
          "GetUnitStatus(3, 0) -> 0x0002", "SetUnitStatus(3, 1, 2)", "SetUnitStatus(2, 1, 2)",
          "SetUnitStatus(1, 1, 2) [status 6, returns 0]"},
         6},
        {"failed late mark of a later unit is replaced",
         {0, 0, 0x0002},
         0,
         {{.op = mark, .unit = "3", .nth = 1, .status = 6}},
         {"GetUnitStatus(1, 0) -> 0x0000", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0000", "GetNextSibling(2) -> 3",
          "GetUnitStatus(3, 0) -> 0x0002", "SetUnitStatus(3, 1, 2) [status 6, returns 0]",
          "SetUnitStatus(2, 1, 2)", "SetUnitStatus(1, 1, 2)"},
         0},
        {"sibling status is not examined",
         {0, 0},
         0,
         {{.op = next, .unit = "1", .nth = 1, .status = 7, .withEffect = true}},
         {"GetUnitStatus(1, 0) -> 0x0000", "GetNextSibling(1) -> 2 [status 7, returns 0]",
          "GetUnitStatus(2, 0) -> 0x0000"},
         0},
        {"a sibling the host did not name is unit 0",
         {0, 0},
         0,
         {{.op = next, .unit = "1", .nth = 1}},
         {"GetUnitStatus(1, 0) -> 0x0000", "GetNextSibling(1) -> #0 [status 0, returns 0]",
          "GetUnitStatus(#0, 0) -> 0x0000 [status 2, returns 0]"},
         2},
        {"return values are not examined",
         {0, 0x0002},
         0,
         {{.op = read, .unit = "1", .nth = 1, .result = 1, .withEffect = true},
          {.op = mark, .unit = "2", .nth = 1, .result = 1, .withEffect = true}},
         {"GetUnitStatus(1, 0) -> 0x0000 [status 0, returns 1]", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 0) -> 0x0002", "SetUnitStatus(2, 1, 2) [status 0, returns 1]",
          "SetUnitStatus(1, 1, 2)"},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        std::vector<UnitRef> run = AddRunWithWords(row.words);
        AddFaults(row.faults);
        uint16_t collected = 0;
        EXPECT_EQ(AnalyzeRun(run, row.flags, &collected), row.result);
        EXPECT_EQ(Calls(), row.calls);
    }
}

// For each unit the walk reads the kind-1 word, writes a record if bit 0x0002 is set, and then
// asks for the next sibling. Thus 0x0003 is compiled and 0x0001 is not. A nonzero status from the
// read or the write ends the walk, and so does a return value of 1, which analysis ignores.
TEST_P(WalkTest, CompilationVisitsTheRunAndBuildsMarkedUnits) {
    const HostOp write = HostOp::SetCompiledData;
    const HostOp dueBits = HostOp::GetUnitStatus;
    struct Row {
        const char* label;
        std::vector<uint16_t> kind1;  // kind-1 word of each sub-unit
        std::vector<testsupport::FaultRow> faults;
        Lines calls;  // status reads, siblings and writes
        // The failing call's status, or 1 when the status was 0 and the call itself returned 1.
        int32_t result;
    };
    const Row rows[] = {
        {"only the third is marked",
         {0, 0x0001, 0x0002, 0, 0x0001},
         {},
         {"GetUnitStatus(1, 1) -> 0x0000", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 1) -> 0x0001", "GetNextSibling(2) -> 3",
          "GetUnitStatus(3, 1) -> 0x0002", RecordWrite(3), "GetNextSibling(3) -> 4",
          "GetUnitStatus(4, 1) -> 0x0000", "GetNextSibling(4) -> 5",
          "GetUnitStatus(5, 1) -> 0x0001"},
         0},
        {"every unit marked",
         {0x0003, 0x0002},
         {},
         {"GetUnitStatus(1, 1) -> 0x0003", RecordWrite(1), "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 1) -> 0x0002", RecordWrite(2)},
         0},
        {"one unit: no sibling read",
         {0x0002},
         {},
         {"GetUnitStatus(1, 1) -> 0x0002", RecordWrite(1)},
         0},
        {"a failed write ends the walk",
         {0x0002, 0x0002, 0x0002},
         {{.op = write, .unit = "2", .nth = 1, .status = 2}},
         {"GetUnitStatus(1, 1) -> 0x0002", RecordWrite(1), "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 1) -> 0x0002", RecordWrite(2, " [status 2, returns 0]")},
         2},
        {"a write that returns 1 ends the walk",
         {0x0002, 0x0002},
         {{.op = write, .unit = "1", .nth = 1, .result = 1}},
         {"GetUnitStatus(1, 1) -> 0x0002", RecordWrite(1, " [status 0, returns 1]")},
         1},
        {"a status read that returns 1 ends the walk",
         {0, 0x0002, 0x0002},
         {{.op = dueBits, .unit = "2", .nth = 1, .result = 1, .withEffect = true}},
         {"GetUnitStatus(1, 1) -> 0x0000", "GetNextSibling(1) -> 2",
          "GetUnitStatus(2, 1) -> 0x0002 [status 0, returns 1]"},
         1},
        {"a failed status read ends the walk",
         {0, 0x0002},
         {{.op = dueBits, .unit = "1", .nth = 1, .status = 4}},
         {"GetUnitStatus(1, 1) -> 0x0000 [status 4, returns 0]"},
         4},
        {"sibling status is not examined",
         {0, 0x0002},
         {{.op = HostOp::GetNextSibling, .unit = "1", .nth = 1, .status = 7, .withEffect = true}},
         {"GetUnitStatus(1, 1) -> 0x0000", "GetNextSibling(1) -> 2 [status 7, returns 0]",
          "GetUnitStatus(2, 1) -> 0x0002", RecordWrite(2)},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        std::vector<UnitRef> run = AddRun(static_cast<uint32_t>(row.kind1.size()));
        for (size_t i = 0; i < run.size(); ++i) {
            run[i].Kind1(row.kind1[i]);
            // Unmarked units get valid data as well, so a write absent from the list means that
            // the unit was skipped and not that its record could not be built.
            GiveRecordData(run[i]);
        }
        AddFaults(row.faults);
        std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
        const UnitId first = run.front();
        EXPECT_EQ(handle->Compile(&first, static_cast<uint32_t>(run.size())), row.result);
        // Parameter and definition reads are filtered out because the two handles build their
        // records from different ones. What remains is the same sequence for both.
        EXPECT_EQ(Calls({HostOp::GetUnitStatus, HostOp::GetNextSibling, HostOp::SetCompiledData}),
                  row.calls);
    }
}

// Here the call list is unfiltered, so any parameter or definition read would show up. The units
// do carry complete record data, which leaves the missing 0x0002 bit as the only reason not to
// read it.
TEST_P(WalkTest, CompilationReadsNoParameterOfAnUnmarkedUnit) {
    std::vector<UnitRef> run = AddRun(2);
    for (const UnitRef& unit : run) GiveRecordData(unit.Kind1(0x0001));
    std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
    const UnitId first = run.front();
    EXPECT_EQ(handle->Compile(&first, 2), 0);
    EXPECT_EQ(Calls(), (Lines{"GetUnitStatus(1, 1) -> 0x0001", "GetNextSibling(1) -> 2",
                              "GetUnitStatus(2, 1) -> 0x0001"}));
}

// A run far longer than any stack could take one frame per unit for.
TEST_P(WalkTest, CompilationOfAVeryLongRun) {
    // Far above the 24 and 12 units that Analyze accepts: compilation takes the count as given and
    // does not refuse the run.
    constexpr uint32_t kUnits = 200000;
    std::vector<UnitRef> run = AddRun(kUnits);
    // Only the last unit is marked, so its record can exist only if the walk went through the
    // whole run.
    GiveRecordData(run.back().Kind1(0x0002));
    // With recording on, the host would log a status read for each unit and a sibling call between
    // neighbours, about 400,000 lines that nothing here looks at.
    host.SetRecording(false);
    std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
    const UnitId first = run.front();
    EXPECT_EQ(handle->Compile(&first, kUnits), 0);
    EXPECT_TRUE(run.back().unit().compiledData.has_value());
    // The unmarked neighbour has no record, which shows that the walk wrote for the marked unit
    // and did not simply write along the way.
    EXPECT_FALSE(run[kUnits - 2].unit().compiledData.has_value());
}

INSTANTIATE_TEST_SUITE_P(Handles, WalkTest, ::testing::ValuesIn(kHandles),
                         [](const ::testing::TestParamInfo<HandleTraits>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // suffixes, so the traits' own name "special I/O" cannot serve here.
                             return info.param.handle == Handle::Drive ? "Drive" : "SpecialIO";
                         });

}  // namespace

namespace {

using subunittest::HostOp;
using subunittest::SubUnitTest;
using testsupport::Lines;

// Has no parameter, unlike WalkTest: the check is exercised through the drive handle alone.
class NeedsCompileTest : public SubUnitTest {};

// NeedsCompile answers 1 only when the read succeeded and bit 0x0002 of the kind-1 word is set. A
// nonzero status is a failure and is returned as it is. Of the return values tried, 1 is a failure
// and 2 is ignored.
TEST_F(NeedsCompileTest, ReadsTheCompiledDataBit) {
    const HostOp read = HostOp::GetUnitStatus;
    struct Row {
        const char* label;
        uint16_t kind1;
        std::vector<testsupport::FaultRow> faults;
        int32_t result;
        uint8_t needs;
        const char* read;  // the one host call
    };
    // The failing rows use withEffect, so the host does deliver 0x0002. The expected 0 therefore
    // shows that the failure overrides a bit that was really read.
    const Row rows[] = {
        {"0x0003 is due", 0x0003, {}, 0, 1, "GetUnitStatus(1, 1) -> 0x0003"},
        {"0x0001 is not", 0x0001, {}, 0, 0, "GetUnitStatus(1, 1) -> 0x0001"},
        {"a return value of 1 is a failure",
         0x0002,
         {{.op = read, .unit = "1", .nth = 1, .result = 1, .withEffect = true}},
         1,
         0,
         "GetUnitStatus(1, 1) -> 0x0002 [status 0, returns 1]"},
        {"other return values are ignored",
         0x0002,
         {{.op = read, .unit = "1", .nth = 1, .result = 2, .withEffect = true}},
         0,
         1,
         "GetUnitStatus(1, 1) -> 0x0002 [status 0, returns 2]"},
        {"a failed read is not due",
         0x0002,
         {{.op = read, .unit = "1", .nth = 1, .status = 4, .withEffect = true}},
         4,
         0,
         "GetUnitStatus(1, 1) -> 0x0002 [status 4, returns 0]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        const UnitId unit = AddRun(1)[0].Kind1(row.kind1);
        AddFaults(row.faults);
        CPhNX640RKDriveHandle handle(unitTreeInterface(), plugIn);
        // 0x55 is neither of the two answers, so a failure path that left the output unwritten
        // would be noticed.
        uint8_t needs = 0x55;
        EXPECT_EQ(handle.NeedsCompile(&unit, &needs), row.result);
        EXPECT_EQ(needs, row.needs);
        // Exactly one host call is allowed, the read of the kind-1 word, on the failing paths too.
        EXPECT_EQ(Calls(), Lines{row.read});
    }
}

}  // namespace
