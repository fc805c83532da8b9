// The analysis pass over whole modules: what it reads, marks and reports.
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
using unittree::Fault;
using unittree::HostOp;
using unittree::UnitRef;
using Lines = std::vector<std::string>;

// The result expected when the pass returns without storing one. No other test here expects this
// value, so it cannot be confused with a result of 0 or with a status such as 9.
constexpr int32_t kUnwritten = -12345;

// These are whole log lines, compared exactly. The two outcomes differ in the host operation as
// well as the text: success goes through ReportInfo and failure through ReportError.
const std::string kSucceeded =
    "ReportInfo(M, \"Ph NX640 successful analyze.\", 36, ffff ffff ffff)";
const std::string kFailed =
    "ReportError(M, \"Ph NX640 unsuccessful analyze.\", 36, ffff ffff ffff)";

// Narrows the host's call log to the part a test is about. Marks keeps the status writes in call
// order.
class AnalyzePassTest : public PluginTest {
  protected:
    Lines Marks() const { return Calls({HostOp::SetUnitStatus}); }
    // Takes all three severities, so earlier findings on channels or drives appear here too; the
    // pass's own closing message is the last entry.
    Lines Closing() const {
        return Calls({HostOp::ReportInfo, HostOp::ReportWarning, HostOp::ReportError});
    }
};

TEST_F(AnalyzePassTest, EmptyModuleClosesSuccessfully) {
    UnitRef module = AddModule();
    // Starts at -1 so that the 0 checked below must have come from the call.
    HRESULT returned = -1;
    EXPECT_EQ(Analyze(module, &returned), 0);
    EXPECT_EQ(returned, 0);
    // With a child count of 0 no first child is asked for, yet the location is still read and the
    // success message sent.
    EXPECT_EQ(Calls(), (Lines{"GetUnitStatus(M, 0) -> 0x0000", "GetChildCount(M) -> 0",
                              "GetUnitLocation(M)", kSucceeded}));
}

TEST_F(AnalyzePassTest, HostCallOrderForOneDriveChannel) {
    UnitRef module = AddModule();
    UnitRef channel = AddChannel(module, "C1", 0);
    AddPlainDrive(tree, channel, "D1").Kind0(0x0008);
    AddPlainDrive(tree, channel, "D2");
    EXPECT_EQ(Analyze(module), 0);
    // The child count bounds the walk: two drives take one GetFirstChild and one GetNextSibling,
    // and nothing is asked after D2. The drives' words are gathered first and acted on after the
    // last one, so the mark on C1 follows the read of D2.
    EXPECT_EQ(Calls(), (Lines{
                           "GetUnitStatus(M, 0) -> 0x0000",
                           "GetChildCount(M) -> 1",
                           "GetFirstChild(M) -> C1",
                           "GetDefinitionValue(C1, 0, 1) -> 0",
                           "GetUnitStatus(C1, 0) -> 0x0000",
                           "GetChildCount(C1) -> 2",
                           "GetFirstChild(C1) -> D1",
                           "GetUnitStatus(D1, 0) -> 0x0008",
                           "GetNextSibling(D1) -> D2",
                           "GetUnitStatus(D2, 0) -> 0x0000",
                           // 0x0008 collected from the drives marks the channel only.
                           "SetUnitStatus(C1, 1, 1)",
                           "GetUnitLocation(M)",
                           kSucceeded,
                       }));
}

TEST_F(AnalyzePassTest, HostCallOrderForASpecialIOChannelWithATrigger) {
    UnitRef module = AddModule();
    UnitRef channel = AddChannel(module, "C1", 1);
    AddPlainSpecialIO(tree, channel, "S1");
    // The trigger sits on the second unit, so S1 has already been read as 0x0000 when it turns up.
    AddPlainSpecialIO(tree, channel, "S2").Kind0(0x0004);
    EXPECT_EQ(Analyze(module), 0);
    // Finding 0x0004 on S2 marks S2 at once, then goes back for S1, which was passed over as
    // unchanged, and then marks the module. Compare the drive channel above, where 0x0008 marked
    // the channel and left drives and module alone.
    EXPECT_EQ(Calls(), (Lines{
                           "GetUnitStatus(M, 0) -> 0x0000",
                           "GetChildCount(M) -> 1",
                           "GetFirstChild(M) -> C1",
                           "GetDefinitionValue(C1, 0, 1) -> 1",
                           "GetUnitStatus(C1, 0) -> 0x0000",
                           "GetChildCount(C1) -> 2",
                           "GetFirstChild(C1) -> S1",
                           "GetUnitStatus(S1, 0) -> 0x0000",
                           "GetNextSibling(S1) -> S2",
                           "GetUnitStatus(S2, 0) -> 0x0004",
                           "SetUnitStatus(S2, 1, 2)",
                           "SetUnitStatus(S1, 1, 2)",
                           "SetUnitStatus(M, 1, 1)",
                           "GetUnitLocation(M)",
                           kSucceeded,
                       }));
}

TEST_F(AnalyzePassTest, HostCallOrderForAKind3Channel) {
    UnitRef module = AddModule();
    AddChannel(module, "C1", 3).Kind0(0x0001);
    // A child that must not show up in the log: a kind 3 channel is classified and its own word
    // read, but its children are neither counted nor visited.
    tree.AddChild(tree.Find("C1"), "X1");
    EXPECT_EQ(Analyze(module), 0);
    EXPECT_EQ(Calls(), (Lines{
                           "GetUnitStatus(M, 0) -> 0x0000",
                           "GetChildCount(M) -> 1",
                           "GetFirstChild(M) -> C1",
                           "GetDefinitionValue(C1, 0, 1) -> 3",
                           "GetUnitStatus(C1, 0) -> 0x0001",
                           "SetUnitStatus(M, 1, 1)",
                           "GetUnitLocation(M)",
                           kSucceeded,
                       }));
}

TEST_F(AnalyzePassTest, ModuleTriggerForcesEveryWalk) {
    // A trigger on the module itself is known before the first channel is reached, so both walks
    // below run forced.
    UnitRef module = AddModule().Kind0(0x0008);
    UnitRef drives = AddChannel(module, "C1", 0);
    AddPlainDrive(tree, drives, "D1");
    AddPlainDrive(tree, drives, "D2");
    UnitRef special = AddChannel(module, "C2", 1);
    AddPlainSpecialIO(tree, special, "S1");
    EXPECT_EQ(Analyze(module), 0);
    // The module is marked before its channels are visited, and then each unit is marked in tree
    // order, for drives and special I/O alike.
    EXPECT_EQ(Marks(), (Lines{"SetUnitStatus(M, 1, 1)", "SetUnitStatus(D1, 1, 2)",
                              "SetUnitStatus(D2, 1, 2)", "SetUnitStatus(S1, 1, 2)"}));
    // A forced walk marks units without reading their words: the three reads are the module and
    // its two channels, with none for D1, D2 or S1.
    EXPECT_EQ(Calls({HostOp::GetUnitStatus}),
              (Lines{"GetUnitStatus(M, 0) -> 0x0008", "GetUnitStatus(C1, 0) -> 0x0000",
                     "GetUnitStatus(C2, 0) -> 0x0000"}));
}

TEST_F(AnalyzePassTest, ChannelTriggerForcesThatChannelAndTheRest) {
    UnitRef module = AddModule();
    for (const char* name : {"C1", "C2", "C3"}) {
        UnitRef channel = AddChannel(module, name, 0);
        // The drives are named after their channels: DC1, DC2 and DC3.
        AddPlainDrive(tree, channel, std::string("D") + name);
    }
    // Sets C2's kind 0 word directly, as the loop above keeps no reference to the channel.
    tree.at(tree.Find("C2")).status[0] = 0x0002;
    EXPECT_EQ(Analyze(module), 0);
    // Forcing works forwards only. DC1 was walked before C2's word was read and stays unmarked,
    // while C3 is forced although its own word is 0. The module is marked once, not again for C3.
    EXPECT_EQ(Marks(), (Lines{"SetUnitStatus(M, 1, 1)", "SetUnitStatus(DC2, 1, 2)",
                              "SetUnitStatus(DC3, 1, 2)"}));
    // Only the unforced first walk reads its drive's word.
    EXPECT_EQ(Calls({HostOp::GetUnitStatus}).size(), 5u);
    // The five reads are M, C1, DC1, C2 and C3, in that order, which puts the one drive at index
    // 2.
    EXPECT_EQ(Calls({HostOp::GetUnitStatus})[2], "GetUnitStatus(DC1, 0) -> 0x0000");
}

TEST_F(AnalyzePassTest, EmptyChannelIsReportedAndThePassGoesOn) {
    UnitRef module = AddModule();
    // Given no children on purpose.
    AddChannel(module, "C1", 0);
    UnitRef special = AddChannel(module, "C2", 1);
    AddPlainSpecialIO(tree, special, "S1");
    EXPECT_EQ(Analyze(module), 0);
    // The empty channel gets an info message, not an error, and the closing message on the module
    // still reports success.
    EXPECT_EQ(Messages(), (Lines{"info C1: " + unittree::MessageText(0),
                                 "info M: " + unittree::MessageText(2)}));
    EXPECT_EQ(Calls({HostOp::GetUnitStatus}).back(), "GetUnitStatus(S1, 0) -> 0x0000");
}

TEST_F(AnalyzePassTest, UnsupportedKindEndsThePass) {
    UnitRef module = AddModule();
    UnitRef odd = AddChannel(module, "C1", 2);
    // Two children, so that a walk into this channel would need a GetNextSibling call.
    tree.AddChild(odd, "X1");
    tree.AddChild(odd, "X2");
    UnitRef later = AddChannel(module, "C2", 0);
    AddPlainDrive(tree, later, "D1");
    // The stored result is 0 although the pass ends in failure; the messages carry the bad news.
    EXPECT_EQ(Analyze(module), 0);
    EXPECT_EQ(Messages(), (Lines{"error C1: " + unittree::MessageText(1),
                                 "error M: " + unittree::MessageText(3)}));
    // One empty list proves two things: X1 was not stepped over to X2, and C1 was not stepped over
    // to C2.
    EXPECT_EQ(Calls({HostOp::GetNextSibling}), Lines{});
}

TEST_F(AnalyzePassTest, TooManyDrivesIsAFindingNotAFailure) {
    UnitRef module = AddModule().Kind0(0x0001);
    UnitRef channel = AddChannel(module, "C1", 0);
    // 25 drives are enough to draw message 11, which is reported on the first drive, not on the
    // channel.
    for (int i = 1; i <= 25; ++i) AddPlainDrive(tree, channel, "D" + std::to_string(i));
    EXPECT_EQ(Analyze(module), 0);
    // The module's 0x0001 would force a mark on each drive, as in ModuleTriggerForcesEveryWalk.
    // With too many drives the walk marks none of them, and the module's mark, made earlier, is
    // the only one.
    EXPECT_EQ(Marks(), Lines{"SetUnitStatus(M, 1, 1)"});
    // An error on a drive does not turn the closing message into a failure: what counts there is
    // whether the pass could do its work.
    EXPECT_EQ(Messages(), (Lines{"error D1: " + unittree::MessageText(11),
                                 "info M: " + unittree::MessageText(2)}));
}

TEST_F(AnalyzePassTest, FailedMarkInsideTheLoopReturnsAtOnce) {
    UnitRef module = AddModule();
    UnitRef channel = AddChannel(module, "C1", 1);
    AddPlainSpecialIO(tree, channel, "S1").Kind0(0x0004);
    // Status 5 on the module's first mark. The module's own word is 0, so that mark comes from
    // S1's trigger, in the middle of the channel loop.
    host.AddFault(FaultOn(HostOp::SetUnitStatus, "M", 1, 5));
    HRESULT returned = -1;
    // The failure message is sent, but the pass leaves without storing a result, while the HRESULT
    // is 0. A caller that looks at the HRESULT alone sees no trouble.
    EXPECT_EQ(Analyze(module, &returned), kUnwritten);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(Messages(), Lines{"error M: " + unittree::MessageText(3)});
}

TEST_F(AnalyzePassTest, FailedModuleMarkIsReportedTwice) {
    // Here the trigger is on the module, so the failing mark comes before the channel loop, not
    // inside it as in the test above.
    UnitRef module = AddModule().Kind0(0x0001);
    AddChannel(module, "C1", 0);
    host.AddFault(FaultOn(HostOp::SetUnitStatus, "M", 1, 5));
    // The closing message's location read fails too: result carries its status.
    host.AddFault(FaultOn(HostOp::GetUnitLocation, "M", 2, 9));
    // The 9 of the second location read is what comes back; the mark's own status 5 is not passed
    // on.
    EXPECT_EQ(Analyze(module), 9);
    // One failure message for the mark and one at the close. The second is sent even though its
    // location read failed.
    EXPECT_EQ(Closing(), (Lines{kFailed, kFailed}));
    // The pass gives up before it asks for any channel.
    EXPECT_EQ(Calls({HostOp::GetChildCount, HostOp::GetFirstChild}), Lines{});
}

// Rows of the failure table that close the pass: the messages, what is
// returned and whether a channel after the failure is read.
struct ClosingCase {
    const char* label;
    HostOp op;
    const char* unit;
    uint32_t nth;
    // The host call answers in two ways: status is what it writes to its status argument, result
    // is what it returns. The rows set them apart because the pass treats them differently.
    int32_t status;
    int32_t result;
    // Follows status: a nonzero one closes with the failure message, while a nonzero return value
    // with status 0 still closes with success.
    bool succeeded;
    // What Analyze itself returns. For calls that step through the module and its channels it is
    // the host's return value, not the status: status 4 with result 6 gives 6, and status 4 with
    // result 0 gives 0.
    HRESULT returned;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the struct's
// raw bytes.
void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.label; }

class AnalyzeFailureTest : public AnalyzePassTest,
                           public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(AnalyzeFailureTest, ClosesAsTheTableSays) {
    const ClosingCase& c = GetParam();
    UnitRef module = AddModule();
    // Two channels with one unit each, so a pass that ran to the end would read S2's word last.
    UnitRef first = AddChannel(module, "C1", 1);
    AddPlainSpecialIO(tree, first, "S1");
    UnitRef second = AddChannel(module, "C2", 1);
    AddPlainSpecialIO(tree, second, "S2");
    host.AddFault(FaultOn(c.op, c.unit, c.nth, c.status, c.result));
    HRESULT returned = -1;
    // The stored result is 0 in each row; the failure shows in the closing message and, in some
    // rows, in the returned value.
    EXPECT_EQ(Analyze(module, &returned), 0);
    EXPECT_EQ(returned, c.returned);
    // Looks at the last message only, since a row may report on a channel or unit first.
    EXPECT_EQ(Closing().back(), c.succeeded ? kSucceeded : kFailed);
    // Every row ends the loop before the second channel's unit is read.
    EXPECT_NE(Calls({HostOp::GetUnitStatus}).back(), "GetUnitStatus(S2, 0) -> 0x0000");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnalyzeFailureTest,
    ::testing::Values(
        ClosingCase{"module status read fails", HostOp::GetUnitStatus, "M", 1, 4, 6, false, 6},
        ClosingCase{"channel count fails", HostOp::GetChildCount, "M", 1, 4, 7, false, 7},
        ClosingCase{"first channel fails", HostOp::GetFirstChild, "M", 1, 4, 0, false, 0},
        ClosingCase{"next channel fails", HostOp::GetNextSibling, "C1", 1, 4, 8, false, 8},
        ClosingCase{"next channel returns nonzero", HostOp::GetNextSibling, "C1", 1, 0, 8, true, 8},
        ClosingCase{"channel status returns nonzero", HostOp::GetUnitStatus, "C1", 1, 0, 5, true,
                    5},
        ClosingCase{"classification fails", HostOp::GetDefinitionValue, "C1", 1, 3, 0, false, 0},
        ClosingCase{"walk fails", HostOp::GetUnitStatus, "S1", 1, 6, 0, false, 0},
        ClosingCase{"channel sub-unit count fails", HostOp::GetChildCount, "C1", 1, 4, 0, false,
                    0}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) {
        // The labels contain spaces, which GoogleTest does not accept in a parameter name, and two
        // equal names would be refused as well.
        return testsupport::TestNameOf(info.param.label);
    });

TEST_F(AnalyzePassTest, NoHandleWithStatus0ReportsAndGoesOn) {
    UnitRef module = AddModule();
    UnitRef first = AddChannel(module, "C1", 0);
    AddPlainDrive(tree, first, "D1");
    UnitRef second = AddChannel(module, "C2", 1);
    AddPlainSpecialIO(tree, second, "S1");
    // The channel's count read answers only with a nonzero return value.
    Fault fault = FaultOn(HostOp::GetChildCount, "C1", 1, 0, 4);
    // The call still does its work and only the return value, 4, is out of the ordinary.
    fault.withEffect = true;
    host.AddFault(fault);
    EXPECT_EQ(Analyze(module), 0);
    // C1 gets an error and the pass moves on to a successful close. The last row of the table
    // above fails the same read with status 4, and there the whole pass ends.
    EXPECT_EQ(Messages(), (Lines{"error C1: " + unittree::MessageText(1),
                                 "info M: " + unittree::MessageText(2)}));
    EXPECT_EQ(Calls({HostOp::GetUnitStatus}).back(), "GetUnitStatus(S1, 0) -> 0x0000");
}

}  // namespace
