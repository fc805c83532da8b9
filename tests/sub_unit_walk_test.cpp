// The analysis and compilation walks of both handles: which host operations
// they issue, in which order, and what they hand back.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "tests/subunit_fixture.h"

namespace {

using subunittest::Bytes;
using subunittest::Fault;
using subunittest::HostOp;
using subunittest::SubUnitTest;
using unittree::UnitRef;

enum class Handle { Drive, SpecialIO };

// The limit is the longest run that analysis accepts. With 24 a drive run of 24 units is walked,
// and one of 25 is refused with message 11.
struct HandleTraits {
    Handle handle;
    const char* name;
    uint32_t limit;
    int tooManyMessage;
};

const HandleTraits kHandles[] = {{Handle::Drive, "drive", 24, 11},
                                 {Handle::SpecialIO, "special I/O", 12, 12}};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// HandleTraits. Without it, failures would show the parameter as raw bytes.
void PrintTo(const HandleTraits& traits, std::ostream* out) { *out << traits.name; }

// drivesMarked before a walk that must leave it alone.
constexpr int8_t kUntouched = 0x55;

class WalkTest : public SubUnitTest, public ::testing::WithParamInterface<HandleTraits> {
  protected:
    // Both handles are returned through their common base, so one test body serves the two
    // parameter values.
    std::unique_ptr<CPhNX640RKSubUnitHandle> MakeHandle() {
        if (GetParam().handle == Handle::Drive) {
            return std::make_unique<CPhNX640RKDriveHandle>(unitTreeInterface(), plugIn);
        }
        return std::make_unique<CPhNX640RKSpecialIOHandle>(unitTreeInterface(), plugIn);
    }
    bool IsDrive() const { return GetParam().handle == Handle::Drive; }

    // A run whose sub-units carry these kind-0 words.
    std::vector<UnitRef> AddRunWithWords(const std::vector<uint16_t>& words) {
        std::vector<UnitRef> run = AddRun(static_cast<uint32_t>(words.size()));
        for (size_t i = 0; i < words.size(); ++i) run[i].Kind0(words[i]);
        return run;
    }

    // Parameters and definition values that make a valid record, so that a
    // compilation walk goes on past each sub-unit it compiles.
    void GiveRecordData(const UnitRef& unit) {
        // The two records need different data: the drive reads parameters 0 to 5 and two
        // definition values, the special I/O handle parameters 0 to 2.
        if (IsDrive()) {
            unit.Param(0, {0}).Param(1, {0});
            for (int32_t index = 2; index <= 5; ++index) unit.Param(index, {0x11});
            unit.DefBytes(0, {0xA0}).DefBytes(1, {0xB0});
        } else {
            unit.Param(0, {0}).Param(1, {0x11, 0x12}).Param(2, {0x21});
        }
    }

    // The analysis of the run from its first sub-unit.
    int32_t AnalyzeRun(const std::vector<UnitRef>& run, uint16_t flags, uint16_t* collected) {
        std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
        // The walk is given only the first unit's id and a count and finds the rest through
        // sibling calls. The run must not be empty, since front() is taken unchecked.
        const UnitId first = run.front();
        return handle->Analyze(&first, static_cast<uint32_t>(run.size()), flags, collected);
    }
};

// In the steps, R reads a unit's kind-0 word, M marks the unit and N asks for its next sibling;
// the number is the unit's place in the run.
struct AnalyzeCase {
    const char* label;
    std::vector<uint16_t> words;  // kind-0 word of each sub-unit
    uint16_t flags;
    uint16_t collectedBefore;
    const char* steps;
    uint16_t collectedAfter;
    bool marked;  // the run was marked: drivesMarked ends at 1
};

// Words read are ORed into the collected value. Once it holds 0x0002 or 0x0004, the units ahead
// are marked unread, and those already read are marked on the way back. For words 1, 2, 8, 4,
// 0x10, unit 2 triggers: units 3 to 5 are marked going forward, then 2 and 1, and the collected
// value is 1 | 2 = 3, without the unread words.
TEST_P(WalkTest, AnalysisOrder) {
    const AnalyzeCase cases[] = {
        {"forced: forward marks, no reads",
         {0x0008, 0x0001, 0x0010},
         1,
         0x0100,
         "M1 N1 M2 N2 M3",
         0x0100,
         true},
        {"force is bit 0 only", {0x0000, 0x0000}, 0xFFFE, 0, "R1 N1 R2", 0, false},
        {"trigger already collected",
         {0x0001, 0x0000, 0x0008},
         0,
         0x0004,
         "M1 N1 M2 N2 M3",
         0x0004,
         true},
        {"no trigger: every word read, nothing marked",
         {0x0001, 0x0008, 0x0000, 0x0010, 0x0001},
         0,
         0,
         "R1 N1 R2 N2 R3 N3 R4 N4 R5",
         0x0019,
         false},
        {"trigger at unit 2 of 5",
         {0x0001, 0x0002, 0x0008, 0x0004, 0x0010},
         0,
         0,
         "R1 N1 R2 N2 M3 N3 M4 N4 M5 M2 M1",
         0x0003,
         true},
        {"trigger at unit 5 of 5",
         {0x0001, 0x0000, 0x0008, 0x0000, 0x0004},
         0,
         0,
         "R1 N1 R2 N2 R3 N3 R4 N4 R5 M5 M4 M3 M2 M1",
         0x000D,
         true},
        {"trigger at unit 1 of 3",
         {0x0004, 0x0008, 0x0000},
         0,
         0,
         "R1 N1 M2 N2 M3 M1",
         0x0004,
         true},
        {"one unit: no sibling read", {0x0002}, 0, 0, "R1 M1", 0x0002, true},
        {"0x0001 and 0x0008 only collected", {0x0001, 0x0008}, 0, 0, "R1 N1 R2", 0x0009, false},
    };
    for (const AnalyzeCase& c : cases) {
        SCOPED_TRACE(c.label);
        StartOver();
        std::vector<UnitRef> run = AddRunWithWords(c.words);
        // Start from the opposite of what the walk must leave.
        drivesMarked() = IsDrive() ? (c.marked ? 0 : 1) : kUntouched;
        uint16_t collected = c.collectedBefore;
        EXPECT_EQ(AnalyzeRun(run, c.flags, &collected), 0);
        EXPECT_EQ(Steps(), c.steps);
        EXPECT_EQ(collected, c.collectedAfter);
        // Only the drive handle writes drivesMarked; the special I/O walk has to leave the 0x55.
        EXPECT_EQ(drivesMarked(), IsDrive() ? (c.marked ? 1 : 0) : kUntouched);
    }
}

// Both sides of the limit are tried, with and without force. A refused run still returns 0, so the
// caller learns of it only through the message.
TEST_P(WalkTest, LimitOfTheRun) {
    const uint32_t limit = GetParam().limit;
    for (uint16_t flags : {0, 1}) {
        for (uint32_t count : {limit, limit + 1}) {
            SCOPED_TRACE(std::to_string(count) + " units, flags " + std::to_string(flags));
            StartOver();
            std::vector<UnitRef> run = AddRun(count);
            drivesMarked() = kUntouched;
            // 0x0100 is no trigger, so without force the units are still read, and it must come
            // back unchanged from a refused run as well as a walked one.
            uint16_t collected = 0x0100;
            EXPECT_EQ(AnalyzeRun(run, flags, &collected), 0);
            std::string walked;
            for (uint32_t i = 1; i <= count; ++i) {
                // Each sibling step is put in front of the unit it leads to, so three unforced
                // units give "R1 N1 R2 N2 R3", with no sibling step after the last.
                walked += (i > 1 ? " N" + std::to_string(i - 1) + " " : "") + (flags ? "M" : "R") +
                          std::to_string(i);
            }
            const std::string refused = "L1 E" + std::to_string(GetParam().tooManyMessage);
            EXPECT_EQ(Steps(), count > limit ? refused : walked);
            EXPECT_EQ(collected, 0x0100);
            const bool drive = IsDrive();
            // For an accepted drive run the expected value equals the flags: 0 when the units were
            // only read, 1 when they were marked.
            EXPECT_EQ(drivesMarked(), drive && count <= limit ? flags : kUntouched);
        }
    }
}

TEST_P(WalkTest, HostFailuresDuringAnalysis) {
    using F = FaultPlan;
    const HostOp read = HostOp::GetUnitStatus;
    const HostOp mark = HostOp::SetUnitStatus;
    const HostOp next = HostOp::GetNextSibling;
    // In the steps, "!5" after an operation is a failing status and "=1" a return value. The last
    // field of a fault, when true, lets the operation deliver its result despite the failure.
    struct Row {
        const char* label;
        std::vector<uint16_t> words;
        uint16_t flags;
        std::vector<FaultPlan> faults;
        const char* steps;
        int32_t result;
    };
    // A failure ends the way in, but late marks still follow if a trigger was collected, and each
    // replaces the status. So the result is that of unit 1's late mark when there is one: in "R1
    // N1 M2 N2 M3!5 M1" the 5 is lost to M1's 0. With no late marks, as in the forced row, the
    // failure itself is returned.
    const Row rows[] = {
        {"failed read ends the way in",
         {0, 0, 0, 0, 0},
         0,
         {F{read, "3", 1, 5}},
         "R1 N1 R2 N2 R3!5",
         5},
        {"a failed read's word still triggers the late marks",
         {0, 0, 0x0004, 0},
         0,
         {F{read, "3", 1, 5, 0, true}},
         "R1 N1 R2 N2 R3!5 M3 M2 M1",
         0},
        {"failed forward mark: the late mark's status replaces it",
         {0x0002, 0, 0, 0},
         0,
         {F{mark, "3", 1, 5}},
         "R1 N1 M2 N2 M3!5 M1",
         0},
        {"failed forced mark: nothing left to mark on the way back",
         {0, 0, 0},
         1,
         {F{mark, "2", 1, 5}},
         "M1 N1 M2!5",
         5},
        {"failed late mark of the first unit is returned",
         {0, 0, 0x0002},
         0,
         {F{mark, "1", 1, 6}},
         "R1 N1 R2 N2 R3 M3 M2 M1!6",
         6},
        {"failed late mark of a later unit is replaced",
         {0, 0, 0x0002},
         0,
         {F{mark, "3", 1, 6}},
         "R1 N1 R2 N2 R3 M3!6 M2 M1",
         0},
        {"sibling status is not examined",
         {0, 0},
         0,
         {F{next, "1", 1, 7, 0, true}},
         "R1 N1!7 R2",
         0},
        {"a sibling the host did not name is unit 0",
         {0, 0},
         0,
         {F{next, "1", 1, 0}},
         "R1 N1 R#0!2",
         2},
        {"return values are not examined",
         {0, 0x0002},
         0,
         {F{read, "1", 1, 0, 1, true}, F{mark, "2", 1, 0, 1, true}},
         "R1=1 N1 R2 M2=1 M1",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The expected steps number the units from 1 in each row, so the previous row's run has to
        // be gone first.
        StartOver();
        std::vector<UnitRef> run = AddRunWithWords(row.words);
        AddFaults(row.faults);
        uint16_t collected = 0;
        EXPECT_EQ(AnalyzeRun(run, row.flags, &collected), row.result);
        EXPECT_EQ(Steps(), row.steps);
    }
}

// K reads a unit's kind-1 word and W writes its compiled data. Bit 0x0002 decides: 0x0003 is built
// and 0x0001 is not. The write comes before the sibling call, so a failed write also keeps the
// walk from moving on.
TEST_P(WalkTest, CompilationVisitsTheRunAndBuildsMarkedUnits) {
    using F = FaultPlan;
    const HostOp write = HostOp::SetCompiledData;
    const HostOp dueBits = HostOp::GetUnitStatus;
    struct Row {
        const char* label;
        std::vector<uint16_t> kind1;  // kind-1 word of each sub-unit
        std::vector<FaultPlan> faults;
        const char* steps;  // status reads, siblings and writes
        int32_t result;
    };
    // Unlike analysis, compilation examines return values: a 1 from a status read or a write ends
    // the walk and becomes its result, even with status 0. The sibling's status is ignored here
    // too.
    const Row rows[] = {
        {"only the third is marked",
         {0, 0x0001, 0x0002, 0, 0x0001},
         {},
         "K1 N1 K2 N2 K3 W3 N3 K4 N4 K5",
         0},
        {"every unit marked", {0x0003, 0x0002}, {}, "K1 W1 N1 K2 W2", 0},
        {"one unit: no sibling read", {0x0002}, {}, "K1 W1", 0},
        {"a failed write ends the walk",
         {0x0002, 0x0002, 0x0002},
         {F{write, "2", 1, 2}},
         "K1 W1 N1 K2 W2!2",
         2},
        {"a write that returns 1 ends the walk",
         {0x0002, 0x0002},
         {F{write, "1", 1, 0, 1}},
         "K1 W1=1",
         1},
        {"a status read that returns 1 ends the walk",
         {0, 0x0002, 0x0002},
         {F{dueBits, "2", 1, 0, 1, true}},
         "K1 N1 K2=1",
         1},
        {"a failed status read ends the walk", {0, 0x0002}, {F{dueBits, "1", 1, 4}}, "K1!4", 4},
        {"sibling status is not examined",
         {0, 0x0002},
         {F{HostOp::GetNextSibling, "1", 1, 7, 0, true}},
         "K1 N1!7 K2 W2",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        std::vector<UnitRef> run = AddRun(static_cast<uint32_t>(row.kind1.size()));
        for (size_t i = 0; i < run.size(); ++i) {
            run[i].Kind1(row.kind1[i]);
            // Unmarked units get valid data as well, so a missing write can only come from the
            // word and not from a record that could not be built.
            GiveRecordData(run[i]);
        }
        AddFaults(row.faults);
        std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
        const UnitId first = run.front();
        EXPECT_EQ(handle->Compile(&first, static_cast<uint32_t>(run.size())), row.result);
        // Parameter and definition reads are filtered out because they differ between the two
        // handles; what remains is the same for both.
        EXPECT_EQ(Steps({HostOp::GetUnitStatus, HostOp::GetNextSibling, HostOp::SetCompiledData}),
                  row.steps);
    }
}

TEST_P(WalkTest, CompilationReadsNoParameterOfAnUnmarkedUnit) {
    std::vector<UnitRef> run = AddRun(2);
    // Both units have data that could be read, and the steps are compared unfiltered below, so a
    // single parameter or definition read would show.
    for (const UnitRef& unit : run) GiveRecordData(unit.Kind1(0x0001));
    std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
    const UnitId first = run.front();
    EXPECT_EQ(handle->Compile(&first, 2), 0);
    EXPECT_EQ(Steps(), "K1 N1 K2");
}

// A run far longer than any stack could take one frame per unit for.
TEST_P(WalkTest, CompilationOfAVeryLongRun) {
    constexpr uint32_t kUnits = 200000;
    std::vector<UnitRef> run = AddRun(kUnits);
    // Only the last unit is marked, so its compiled data proves that the walk reached the end. The
    // run is far above the limits of 24 and 12, which bound analysis and not compilation.
    GiveRecordData(run.back().Kind1(0x0002));
    // Recording would keep an entry for each of about 400,000 calls, a read and a sibling call per
    // unit, and nothing here looks at them.
    host.SetRecording(false);
    std::unique_ptr<CPhNX640RKSubUnitHandle> handle = MakeHandle();
    const UnitId first = run.front();
    EXPECT_EQ(handle->Compile(&first, kUnits), 0);
    EXPECT_TRUE(run.back().unit().compiledData.has_value());
    EXPECT_FALSE(run[kUnits - 2].unit().compiledData.has_value());
}

// GoogleTest allows only letters, digits and underscores in these suffixes, so the display name
// "special I/O" cannot be reused.
INSTANTIATE_TEST_SUITE_P(Handles, WalkTest, ::testing::ValuesIn(kHandles),
                         [](const ::testing::TestParamInfo<HandleTraits>& info) {
                             return info.param.handle == Handle::Drive ? "Drive" : "SpecialIO";
                         });

}  // namespace

namespace {

using subunittest::HostOp;
using subunittest::SubUnitTest;

// TEST_F takes its suite name from the fixture class, so this empty one gives these tests a name
// of their own. They are not parameterized and use the drive handle only.
class NeedsCompileTest : public SubUnitTest {};

TEST_F(NeedsCompileTest, ReadsTheCompiledDataBit) {
    using F = FaultPlan;
    const HostOp read = HostOp::GetUnitStatus;
    struct Row {
        const char* label;
        uint16_t kind1;
        std::vector<FaultPlan> faults;
        int32_t result;
        uint8_t needs;
    };
    // A status other than 0 or a return value of 1 is passed back as the result and the unit
    // counts as not due, even when the word read had the bit. A return value of 2 changes nothing:
    // 0x0002 is still due.
    const Row rows[] = {
        {"0x0003 is due", 0x0003, {}, 0, 1},
        {"0x0001 is not", 0x0001, {}, 0, 0},
        {"a return value of 1 is a failure", 0x0002, {F{read, "1", 1, 0, 1, true}}, 1, 0},
        {"other return values are ignored", 0x0002, {F{read, "1", 1, 0, 2, true}}, 0, 1},
        {"a failed read is not due", 0x0002, {F{read, "1", 1, 4, 0, true}}, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        StartOver();
        // The id is copied out here, since the vector that AddRun returns is gone after this
        // statement.
        const UnitId unit = AddRun(1)[0].Kind1(row.kind1);
        AddFaults(row.faults);
        CPhNX640RKDriveHandle handle(unitTreeInterface(), plugIn);
        // Starting from neither 0 nor 1 shows that the answer is written on failure as well.
        uint8_t needs = 0x55;
        EXPECT_EQ(handle.NeedsCompile(&unit, &needs), row.result);
        EXPECT_EQ(needs, row.needs);
        // Only the first two characters are compared, because rows with a fault add a suffix such
        // as "=1" or "!4".
        EXPECT_EQ(Steps({HostOp::GetUnitStatus}).substr(0, 2), "K1");
        // The answer has to come from that one status read, with no other host call.
        EXPECT_EQ(host.calls().size(), 1u);
    }
}

}  // namespace
