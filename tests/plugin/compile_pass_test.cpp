// The compilation pass over whole modules: what it writes where the kind-1
// words ask for it, and how it closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/plugin_fixture.h"
#include "tools/unittree/message_catalog.h"

namespace {

using testsupport::AddPlainDrive;
using testsupport::AddPlainSpecialIO;
using testsupport::PluginTest;
using unittree::Bytes;
using unittree::Fault;
using unittree::HostOp;
using unittree::MessageText;
using unittree::UnitRef;
using Lines = std::vector<std::string>;

// The closing line exactly as the host log renders it. Besides the operation and the text, the two
// closings differ in the first location word: ffff for success, 0000 for failure.
const std::string kSucceeded =
    "ReportInfo(M, \"Ph NX640 successful compilation.\", 36, ffff ffff ffff)";
const std::string kFailed =
    "ReportError(M, \"Ph NX640 unsuccessful compilation.\", 36, 0000 ffff ffff)";
// Worked from the values in the host call log below: 08 is the length of the four two-byte
// parameters 2 to 5 together, 01 the length of definition 0 (aa), then come those eight bytes, aa,
// definition 1 (ff), and three zero mask bytes because parameter 0 gives a dataset count of 0.
const std::string kPlainDriveRecord = "08 01 21 22 31 32 41 42 51 52 aa ff 00 00 00";

class CompilePassTest : public PluginTest {
  protected:
    // Filters the host log to the two writing operations, in call order. A write that was made to
    // fail is listed too, with its status and return value appended.
    Lines Writes() const { return Calls({HostOp::SetUnitData, HostOp::SetCompiledData}); }
    // Findings on units go through the same two report operations, so only the last report can be
    // the closing. With no report at all this yields an empty string, which matches neither
    // constant, instead of calling back() on an empty vector.
    std::string Closing() const {
        Lines lines = Calls({HostOp::ReportInfo, HostOp::ReportError});
        return lines.empty() ? "" : lines.back();
    }
    // A module with seven distinct definition values.
    UnitRef AddNumberedModule() {
        UnitRef module = AddModule();
        // Multiples of 0x101 have the same nonzero value in both bytes, so cutting to the low byte
        // shows: index 3 holds 4 * 257 = 1028 and comes out as 4, index 5 holds 1542 and comes out
        // as 6.
        for (int32_t index = 0; index < 7; ++index) module.Def(index, 0x101u * (index + 1));
        return module;
    }
};

// Bit 0x0001 of the kind-1 word asks for unit data and bit 0x0002 for a compiled record. The
// module and the channel carry the first and the drive the second, so each level makes exactly one
// write, parents before children.
TEST_F(CompilePassTest, ModuleRecordIsWrittenFirstWhenAsked) {
    UnitRef module = AddNumberedModule().Kind1(0x0001);
    UnitRef channel = AddChannel(module, "C1", 0).Kind1(0x0001);
    AddPlainDrive(tree, channel, "D1").Kind1(0x0002);
    // Starts at -1 so that S_OK below must have come from the call.
    HRESULT returned = -1;
    EXPECT_EQ(Compile(module, &returned), 0);
    EXPECT_EQ(returned, S_OK);
    // Byte-valued positions 3 and 5 keep only their low byte.
    EXPECT_EQ(Writes(),
              (Lines{"SetUnitData(M, [257, 514, 771, 4, 1285, 6, 1799])", "SetUnitData(C1, [0])",
                     "SetCompiledData(D1, " + kPlainDriveRecord + ")"}));
    // Call 0 reads the status, calls 1 to 7 read the seven definition values, call 8 writes them,
    // and only call 9 begins with the channels.
    EXPECT_EQ(Calls()[0], "GetUnitStatus(M, 1) -> 0x0001");
    EXPECT_EQ(Calls()[8], "SetUnitData(M, [257, 514, 771, 4, 1285, 6, 1799])");
    EXPECT_EQ(Calls()[9], "GetChildCount(M) -> 1");
    EXPECT_EQ(Closing(), kSucceeded);
}

// The seven definition values are present, yet without bit 0x0001 on the module they are not even
// read. S1 and S2 differ only in bit 0x0002, so the single write shows that a unit is compiled by
// its own mark.
TEST_F(CompilePassTest, WithoutTheModuleBitOnlyChannelsAreCompiled) {
    UnitRef module = AddNumberedModule();
    UnitRef channel = AddChannel(module, "C1", 1);
    AddPlainSpecialIO(tree, channel, "S1").Kind1(0x0002);
    AddPlainSpecialIO(tree, channel, "S2");
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Writes(), Lines{"SetCompiledData(S1, fe 5a 00 00 00 00 00 00)"});
    // The only definition read left is the one that classifies the channel.
    EXPECT_EQ(Calls({HostOp::GetDefinitionValue}), Lines{"GetDefinitionValue(C1, 0, 1) -> 1"});
}

// Pins the whole sequence for kind 0. The kind is read before the status word, the channel's unit
// data is written before its children are counted, and the drive's parameters are read before its
// definitions. With one child at each level no sibling is requested. The location read on M
// belongs to the closing report.
TEST_F(CompilePassTest, HostCallOrderForOneDriveChannel) {
    UnitRef module = AddModule();
    UnitRef channel = AddChannel(module, "C1", 0).Kind1(0x0001);
    AddPlainDrive(tree, channel, "D1").Kind1(0x0002);
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Calls(), (Lines{
                           "GetUnitStatus(M, 1) -> 0x0000",
                           "GetChildCount(M) -> 1",
                           "GetFirstChild(M) -> C1",
                           "GetDefinitionValue(C1, 0, 1) -> 0",
                           "GetUnitStatus(C1, 1) -> 0x0001",
                           "SetUnitData(C1, [0])",
                           "GetChildCount(C1) -> 1",
                           "GetFirstChild(C1) -> D1",
                           "GetUnitStatus(D1, 1) -> 0x0002",
                           "GetParameterValue(D1, 0) -> 00",
                           "GetParameterValue(D1, 1) -> 00",
                           "GetParameterValue(D1, 2) -> 21 22",
                           "GetParameterValue(D1, 3) -> 31 32",
                           "GetParameterValue(D1, 4) -> 41 42",
                           "GetParameterValue(D1, 5) -> 51 52",
                           "GetDefinitionValue(D1, 0, 3) -> aa",
                           "GetDefinitionValue(D1, 1, 3) -> ff",
                           "SetCompiledData(D1, " + kPlainDriveRecord + ")",
                           "GetUnitLocation(M)",
                           kSucceeded,
                       }));
}

// Nothing is marked here, so the walk still goes down to S1 and reads its status word, but stops
// there: without bit 0x0002 no parameter is read and nothing is written.
TEST_F(CompilePassTest, HostCallOrderForOneSpecialIOChannel) {
    UnitRef module = AddModule();
    UnitRef channel = AddChannel(module, "C1", 1);
    AddPlainSpecialIO(tree, channel, "S1");
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Calls(), (Lines{
                           "GetUnitStatus(M, 1) -> 0x0000",
                           "GetChildCount(M) -> 1",
                           "GetFirstChild(M) -> C1",
                           "GetDefinitionValue(C1, 0, 1) -> 1",
                           "GetUnitStatus(C1, 1) -> 0x0000",
                           "GetChildCount(C1) -> 1",
                           "GetFirstChild(C1) -> S1",
                           "GetUnitStatus(S1, 1) -> 0x0000",
                           "GetUnitLocation(M)",
                           kSucceeded,
                       }));
}

// A kind-3 channel is compiled from its own parameter 0 and its children are not counted. Both
// bits are set, yet only the compiled record is written, and of the five bytes delivered the first
// four are used.
TEST_F(CompilePassTest, HostCallOrderForAKind3Channel) {
    UnitRef module = AddModule();
    AddChannel(module, "C1", 3).Kind1(0x0003).Param(0, {9, 8, 7, 6, 5});
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Calls(), (Lines{
                           "GetUnitStatus(M, 1) -> 0x0000",
                           "GetChildCount(M) -> 1",
                           "GetFirstChild(M) -> C1",
                           "GetDefinitionValue(C1, 0, 1) -> 3",
                           "GetUnitStatus(C1, 1) -> 0x0003",
                           "GetParameterValue(C1, 0) -> 09 08 07 06 05",
                           "SetCompiledData(C1, 09 08 07 06)",
                           "GetUnitLocation(M)",
                           kSucceeded,
                       }));
}

// What a kind-3 channel's record holds for each answer of its parameter read.
TEST_F(CompilePassTest, Kind3RecordTakesOnlyTheDeliveredBytes) {
    // The record starts out as 01 02 03 04 and delivered bytes replace it from the front, up to
    // four. Two bytes 09 08 therefore leave 09 08 03 04, and a failed read, an empty value or a
    // null pointer leaves the default as it was.
    struct Case {
        const char* label;
        std::optional<unittree::Bytes> parameter;
        int32_t status;
        bool deliverNull;
        const char* record;
    } cases[] = {
        {"five bytes", unittree::Bytes{9, 8, 7, 6, 5}, 0, false, "09 08 07 06"},
        {"read fails", unittree::Bytes{9, 8, 7, 6}, 3, false, "01 02 03 04"},
        {"two bytes", unittree::Bytes{9, 8}, 0, false, "09 08 03 04"},
        {"no bytes", unittree::Bytes{}, 0, false, "01 02 03 04"},
        {"null pointer", std::nullopt, 0, true, "01 02 03 04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row gets its own tree and host, so that its fault and its log cannot mix with those
        // of another row.
        unittree::UnitTree localTree;
        unittree::TreeHost localHost(localTree);
        ASSERT_EQ(common->AttachHost(localHost.host()), S_OK);
        UnitRef module = localTree.AddRoot("M");
        UnitRef channel = localTree.AddChild(module, "C1");
        channel.Def(0, 3).Kind1(0x0002);
        if (c.parameter) channel.Param(0, *c.parameter);
        Fault fault;
        fault.op = HostOp::GetParameterValue;
        fault.status = c.status;
        // The failing read still delivers 09 08 07 06. The default record expected for that row
        // thus shows that the status decides, not the presence of bytes.
        fault.withEffect = true;
        fault.deliverNull = c.deliverNull;
        if (c.status != 0 || c.deliverNull) localHost.AddFault(fault);
        int32_t result = -1;
        EXPECT_EQ(config->Compile(module, 0, &result), S_OK);
        EXPECT_EQ(localHost.Described({HostOp::SetCompiledData}),
                  Lines{std::string("SetCompiledData(C1, ") + c.record + ")"});
        // Each row closes with the success message, the one with the failed read included: that
        // failure costs the channel its parameter bytes but not the pass.
        EXPECT_EQ(localHost.messages().back().text, MessageText(4));
    }
    // The local hosts are gone once the loop ends, so the fixture's own host is attached again
    // before the test finishes.
    ASSERT_EQ(common->AttachHost(host.host()), S_OK);
}

// For kind 3, bit 0x0001 alone has no effect. Writes() covers both writing operations, so this
// rules out unit data as well as a record.
TEST_F(CompilePassTest, Kind3ChannelWithOnlyTheUnitDataBitGetsNothing) {
    UnitRef module = AddModule();
    AddChannel(module, "C1", 3).Kind1(0x0001).Param(0, {1, 1, 1, 1});
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Writes(), Lines{});
    EXPECT_EQ(Closing(), kSucceeded);
}

// A channel without children gets an info message, not an error, and does not count as a failure:
// the next channel is compiled and the closing is the successful one.
TEST_F(CompilePassTest, EmptyChannelIsReportedAndThePassGoesOn) {
    UnitRef module = AddModule();
    AddChannel(module, "C1", 1);
    UnitRef drives = AddChannel(module, "C2", 0);
    AddPlainDrive(tree, drives, "D1").Kind1(0x0002);
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Messages(), (Lines{"info C1: " + MessageText(0), "info M: " + MessageText(4)}));
    EXPECT_EQ(Writes(), Lines{"SetCompiledData(D1, " + kPlainDriveRecord + ")"});
}

// The unit data is written before the kind is judged, so C1 has its write although kind 5 then
// fails. X1 is there so that the channel is not taken for an empty one, and C2 shows that no later
// channel is compiled.
TEST_F(CompilePassTest, UnsupportedKindIsWrittenThenFails) {
    UnitRef module = AddModule();
    UnitRef odd = AddChannel(module, "C1", 5).Kind1(0x0001);
    tree.AddChild(odd, "X1");
    AddChannel(module, "C2", 3).Kind1(0x0002);
    // Compile still gives 0 here: a failed pass shows in the closing message, not in the return
    // value.
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Writes(), Lines{"SetUnitData(C1, [5])"});
    EXPECT_EQ(Messages(), (Lines{"error C1: " + MessageText(1), "error M: " + MessageText(5)}));
}

TEST_F(CompilePassTest, AFailedDriveWriteStopsThePass) {
    UnitRef module = AddModule();
    UnitRef drives = AddChannel(module, "C1", 0);
    AddPlainDrive(tree, drives, "D1").Kind1(0x0002);
    AddPlainDrive(tree, drives, "D2").Kind1(0x0002);
    AddChannel(module, "C2", 3).Kind1(0x0002);
    // FaultOn takes the operation, the unit, which call to hit counted from 1, the status and then
    // the return value. Status 2 on the first write stops both the drive walk and the channel
    // loop, so neither D2 nor C2 is written.
    host.AddFault(FaultOn(HostOp::SetCompiledData, "D1", 1, 2));
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Writes(),
              Lines{"SetCompiledData(D1, " + kPlainDriveRecord + ") [status 2, returns 0]"});
    EXPECT_EQ(Closing(), kFailed);
}

TEST_F(CompilePassTest, ModuleStatusReturning1FailsBeforeAnyChannel) {
    UnitRef module = AddModule().Kind1(0x0001);
    AddChannel(module, "C1", 3).Kind1(0x0002);
    Fault fault = FaultOn(HostOp::GetUnitStatus, "M", 1, 0, 1);
    // Without this the status word would not be delivered. With it the word has bit 0x0001 set,
    // and the return value 1 alone still ends the pass before the module record and the channel
    // count.
    fault.withEffect = true;
    host.AddFault(fault);
    HRESULT returned = -1;
    EXPECT_EQ(Compile(module, &returned), 0);
    EXPECT_EQ(returned, S_OK);
    EXPECT_EQ(Writes(), Lines{});
    EXPECT_EQ(Calls({HostOp::GetChildCount}), Lines{});
    EXPECT_EQ(Closing(), kFailed);
}

// A return value with status 0 is milder than a failed status: the module record is dropped but
// the channels are compiled and the pass closes successfully. C1 has no parameter 0, so its record
// is the default.
TEST_F(CompilePassTest, ModuleDefinitionReadWithAReturnValueSkipsOnlyTheRecord) {
    UnitRef module = AddModule().Kind1(0x0001);
    AddChannel(module, "C1", 3).Kind1(0x0002);
    Fault fault = FaultOn(HostOp::GetDefinitionValue, "M", 4, 0, 3);
    host.AddFault(fault);
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Writes(), Lines{"SetCompiledData(C1, 01 02 03 04)"});
    // Four module reads, index 0 to 3, plus the read that classifies C1 make five.
    EXPECT_EQ(Calls({HostOp::GetDefinitionValue}).size(), 5u) << "reads stop at index 3";
    EXPECT_EQ(Closing(), kSucceeded);
}

// One fault and the outcome it must have. Status and result are kept apart because they act
// differently: in this table each nonzero status closes as failed, while a nonzero return value
// with status 0 ends the channel loop early but closes as successful.
struct ClosingCase {
    const char* label;
    HostOp op;
    const char* unit;
    uint32_t nth;
    int32_t status;
    int32_t result;
    bool succeeded;
    bool kind3Written;  // the kind-3 channel C2 after the failure point gets its record
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as ClosingCase.
void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.label; }

class CompileFailureTest : public CompilePassTest,
                           public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(CompileFailureTest, ClosesAsTheTableSays) {
    const ClosingCase& c = GetParam();
    // The module bit makes the definition reads and the unit data write happen, which the first
    // two rows need as targets. It also ensures that the check on the last definition read below
    // has one to look at.
    UnitRef module = AddModule().Kind1(0x0001);
    UnitRef first = AddChannel(module, "C1", 1);
    AddPlainSpecialIO(tree, first, "S1").Kind1(0x0002);
    // C2 holds bytes of its own, so that its record can be told from S1's and from the default. C3
    // is the marker for a loop that ran too far.
    AddChannel(module, "C2", 3).Kind1(0x0002).Param(0, {5, 6, 7, 8});
    AddChannel(module, "C3", 3).Kind1(0x0002).Param(0, {1, 1, 1, 1});
    host.AddFault(FaultOn(c.op, c.unit, c.nth, c.status, c.result));
    HRESULT returned = -1;
    EXPECT_EQ(Compile(module, &returned), 0);
    EXPECT_EQ(returned, S_OK);
    EXPECT_EQ(Closing(), c.succeeded ? kSucceeded : kFailed);
    const Lines writes = Calls({HostOp::SetCompiledData});
    // A search, not a comparison of the whole list, because S1's record comes first in some rows
    // and is absent in others.
    const bool written =
        std::find(writes.begin(), writes.end(), "SetCompiledData(C2, 05 06 07 08)") != writes.end();
    EXPECT_EQ(written, c.kind3Written);
    // No row lets the loop reach the third channel.
    EXPECT_EQ(Calls({HostOp::GetDefinitionValue}).back().find("C3"), std::string::npos);
}

// The row where the status of C2 returns 7 delivers no status word, hence no record although it
// closes successfully. In the last row the fault comes after C2 was written, so its record is
// there and only C3 is left out.
INSTANTIATE_TEST_SUITE_P(
    Rows, CompileFailureTest,
    ::testing::Values(
        ClosingCase{"module record read fails", HostOp::GetDefinitionValue, "M", 2, 9, 0, false,
                    false},
        ClosingCase{"module record write fails", HostOp::SetUnitData, "M", 1, 9, 0, false, false},
        ClosingCase{"channel count fails", HostOp::GetChildCount, "M", 1, 4, 0, false, false},
        ClosingCase{"next channel fails", HostOp::GetNextSibling, "C1", 1, 4, 0, false, false},
        ClosingCase{"kind-3 status returns nonzero", HostOp::GetUnitStatus, "C2", 1, 0, 7, true,
                    false},
        ClosingCase{"kind-3 status fails", HostOp::GetUnitStatus, "C2", 1, 4, 0, false, false},
        ClosingCase{"kind-3 record write fails", HostOp::SetCompiledData, "C2", 1, 4, 0, false,
                    false},
        ClosingCase{"classification fails", HostOp::GetDefinitionValue, "C2", 1, 3, 0, false,
                    false},
        ClosingCase{"sub-unit count fails", HostOp::GetChildCount, "C1", 1, 4, 0, false, false},
        ClosingCase{"next sibling of C2 returns nonzero", HostOp::GetNextSibling, "C2", 1, 0, 5,
                    true, true}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) {
        // The labels contain spaces and hyphens, which GoogleTest does not accept in test names.
        return testsupport::TestNameOf(info.param.label);
    });

TEST_F(CompilePassTest, Kind3StatusReturningNonzeroStillWritesItsRecord) {
    UnitRef module = AddModule();
    AddChannel(module, "C1", 3).Kind1(0x0002).Param(0, {5, 6, 7, 8});
    AddChannel(module, "C2", 3).Kind1(0x0002);
    Fault fault = FaultOn(HostOp::GetUnitStatus, "C1", 1, 0, 7);
    // The status word reaches the pass together with the return value 7. C1 is therefore still
    // compiled from it, and the return value takes effect only afterwards, by ending the loop
    // before C2 with a successful closing.
    fault.withEffect = true;
    host.AddFault(fault);
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Writes(), Lines{"SetCompiledData(C1, 05 06 07 08)"});
    EXPECT_EQ(Closing(), kSucceeded);
}

TEST_F(CompilePassTest, NoHandleWithANonzeroStatusReportsBothMessages) {
    UnitRef module = AddModule();
    UnitRef channel = AddChannel(module, "C1", 0);
    AddPlainDrive(tree, channel, "D1");
    // The fault delivers no child handle and also sets a status, so the channel gets its own error
    // and the module closes as failed.
    host.AddFault(FaultOn(HostOp::GetFirstChild, "C1", 1, 5));
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Messages(), (Lines{"error C1: " + MessageText(1), "error M: " + MessageText(5)}));
}

// Kind 0 means drives, so a kind that was not read must not fall through as 0. C1 is marked for
// unit data and S1 and C2 for records, so going on in spite of the fault would show up as a write.
TEST_F(CompilePassTest, ClassificationWriteModeNeverCompilesAnUnreadKindAsDrives) {
    struct Row {
        const char* label;
        int32_t status;
        int32_t result;
    };
    for (const Row& row : {Row{"a failed read", 6, 0}, Row{"a return value alone", 0, 9}}) {
        SCOPED_TRACE(row.label);
        unittree::UnitTree localTree;
        unittree::TreeHost localHost(localTree);
        ASSERT_EQ(common->AttachHost(localHost.host()), S_OK);
        UnitRef module = localTree.AddRoot("M");
        for (int32_t index = 0; index < 7; ++index) module.Def(index, 0);
        UnitRef channel = localTree.AddChild(module, "C1").Def(0, 1).Kind1(0x0001);
        AddPlainSpecialIO(localTree, channel, "S1").Kind1(0x0002);
        localTree.AddChild(module, "C2").Def(0, 3).Kind1(0x0002);
        // The host delivers the kind code all the same; it must not be used.
        Fault fault;
        fault.op = HostOp::GetDefinitionValue;
        // Limits the fault to the classification of C1.
        fault.unit = channel;
        fault.status = row.status;
        fault.result = row.result;
        fault.withEffect = true;
        localHost.AddFault(fault);
        int32_t result = -1;
        EXPECT_EQ(config->Compile(module, 0, &result), S_OK);
        // No write, no status read below the module and no child count below it: the pass stops at
        // the classification itself. Unlike at the later calls, a return value alone is enough
        // here to close as failed.
        EXPECT_EQ(localHost.Described({HostOp::SetUnitData, HostOp::SetCompiledData}), Lines{});
        EXPECT_EQ(localHost.Described({HostOp::GetUnitStatus}),
                  Lines{"GetUnitStatus(M, 1) -> 0x0000"});
        EXPECT_EQ(localHost.Described({HostOp::GetChildCount}), Lines{"GetChildCount(M) -> 2"});
        const Lines closing = localHost.Described({HostOp::ReportInfo, HostOp::ReportError});
        EXPECT_EQ(closing, Lines{kFailed});
    }
    ASSERT_EQ(common->AttachHost(host.host()), S_OK);
}

// Drives and special I/O units whose records cannot be built are findings on
// the unit: no record, and the walk and the pass go on to close successfully.
TEST_F(CompilePassTest, RecordsThatCannotBeBuiltAreFindingsAndThePassGoesOn) {
    UnitRef module = AddModule();
    UnitRef drives = AddChannel(module, "C1", 0);
    UnitRef manyDrive = AddPlainDrive(tree, drives, "D1").Kind1(0x0002);
    // A dataset count of 9 is one more than a drive record has room for, hence message 13.
    manyDrive.Param(0, {9});
    UnitRef longDrive = AddPlainDrive(tree, drives, "D2").Kind1(0x0002);
    // The content would be 8 fixed bytes + 60 + 60 + 3 mask bytes = 131, more than the 106 a drive
    // record can hold, hence message 15. Equal lengths keep message 6 out.
    longDrive.DefBytes(0, Bytes(60, 0xAA)).DefBytes(1, Bytes(60, 0xFF));
    AddPlainDrive(tree, drives, "D3").Kind1(0x0002);
    UnitRef specials = AddChannel(module, "C2", 1);
    // S1 has a count that is too large and S2 a value that is too long, the special I/O
    // counterparts of D1 and D2, with messages 14 and 16.
    AddPlainSpecialIO(tree, specials, "S1").Kind1(0x0002).Param(0, {11});
    AddPlainSpecialIO(tree, specials, "S2").Kind1(0x0002).Param(2, Bytes(100, 0x33));
    AddPlainSpecialIO(tree, specials, "S3").Kind1(0x0002);
    // D4 sits in a third channel, so its record shows that findings stop neither the walk within a
    // channel nor the loop over channels.
    UnitRef later = AddChannel(module, "C3", 0);
    AddPlainDrive(tree, later, "D4").Kind1(0x0002);

    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Messages(), (Lines{"error D1: " + MessageText(13), "error D2: " + MessageText(15),
                                 "error S1: " + MessageText(14), "error S2: " + MessageText(16),
                                 "info M: " + MessageText(4)}));
    EXPECT_EQ(Writes(), (Lines{"SetCompiledData(D3, " + kPlainDriveRecord + ")",
                               "SetCompiledData(S3, fe 5a 00 00 00 00 00 00)",
                               "SetCompiledData(D4, " + kPlainDriveRecord + ")"}));
}

}  // namespace
