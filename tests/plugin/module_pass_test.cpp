// A whole module through an analysis and then a compilation on one plug-in
// object: every kind of channel, checked against the full call log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/plugin_fixture.h"
#include "tools/unittree/message_catalog.h"

namespace {

using testsupport::AddPlainSpecialIO;
using testsupport::PluginTest;
using unittree::MessageText;
using unittree::UnitRef;
using Lines = std::vector<std::string>;

// Takes a module with five channels through Analyze and Compile and compares the host's whole call
// log, so an added, dropped or reordered host call fails the test. The two passes are linked
// through the status words in the unit tree: the analysis reads word 0 and leaves marks in word 1,
// and the compilation reads word 1 to decide what to build. The helpers add a template drive and
// spell out the calls its compilation makes. A second test compiles drives that were marked by
// hand, with no analysis before.
class ModulePassTest : public PluginTest {
  protected:
    // A drive with a 16-byte fixed block, so that its byte 9 is the position byte.
    UnitRef AddTemplateDrive(UnitId channel, const std::string& name, uint8_t templateKind,
                             uint16_t position) {
        UnitRef drive = tree.AddChild(channel, name);
        drive.Param(0, {0}).Param(1, {templateKind});
        // Parameters 2 to 5 supply four bytes each, 16 in all. Counted from 0, byte 9 is the
        // second byte of parameter 4, so the 0x31 given here never shows up in the record.
        drive.Param(2, {0x10, 0x11, 0x12, 0x13}).Param(3, {0x20, 0x21, 0x22, 0x23});
        drive.Param(4, {0x30, 0x31, 0x32, 0x33}).Param(5, {0x40, 0x41, 0x42, 0x43});
        drive.DefBytes(0, {0xAA}).DefBytes(1, {0xFF}).Position(position);
        return drive;
    }

    // Lists the host calls for one drive in the order they must happen. The location is read right
    // after parameter 4, the one that holds the position byte, and before parameter 5; atPosition
    // takes the calls that a finding about the position adds at that point.
    static Lines DriveBuild(const std::string& drive, const std::string& templateKind,
                            const Lines& atPosition, const std::string& record) {
        Lines lines = {
            "GetParameterValue(" + drive + ", 0) -> 00",
            "GetParameterValue(" + drive + ", 1) -> " + templateKind,
            "GetParameterValue(" + drive + ", 2) -> 10 11 12 13",
            "GetParameterValue(" + drive + ", 3) -> 20 21 22 23",
            "GetParameterValue(" + drive + ", 4) -> 30 31 32 33",
            "GetUnitLocation(" + drive + ")",
        };
        lines.insert(lines.end(), atPosition.begin(), atPosition.end());
        Lines rest = {
            "GetParameterValue(" + drive + ", 5) -> 40 41 42 43",
            "GetDefinitionValue(" + drive + ", 0, 3) -> aa",
            "GetDefinitionValue(" + drive + ", 1, 3) -> ff",
            "SetCompiledData(" + drive + ", " + record + ")",
        };
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    }
};

TEST_F(ModulePassTest, AnalysisThenCompilationOfEveryKindOfChannel) {
    UnitRef module = AddModule();
    UnitRef drives = AddChannel(module, "C1", 0);
    AddTemplateDrive(drives, "D1", 1, 0);
    // Not adjacent to its basic template at 0; the analysis marks the drives,
    // so the compilation checks adjacency.
    AddTemplateDrive(drives, "D2", 2, 3).Kind0(0x0004);
    UnitRef special = AddChannel(module, "C2", 1);
    AddPlainSpecialIO(tree, special, "S1");
    // Word 1 is set by hand here, as the analysis writes no mark for this channel. The compilation
    // finds 0x0002 in it and passes the four bytes of parameter 0 on unchanged as compiled data.
    AddChannel(module, "C3", 3).Kind1(0x0002).Param(0, {0x0A, 0x0B, 0x0C, 0x0D});
    // C4 and C5 have no children, which gives message 0 as information in both passes and leaves
    // the result at 0.
    AddChannel(module, "C4", 0);
    AddChannel(module, "C5", 7);

    const std::string empty = "\"" + MessageText(0) + "\", 36, ffff ffff ffff)";
    EXPECT_EQ(Analyze(module), 0);
    EXPECT_EQ(Calls(), (Lines{
                           "GetUnitStatus(M, 0) -> 0x0000",
                           "GetChildCount(M) -> 5",
                           "GetFirstChild(M) -> C1",
                           "GetDefinitionValue(C1, 0, 1) -> 0",
                           "GetUnitStatus(C1, 0) -> 0x0000",
                           "GetChildCount(C1) -> 2",
                           "GetFirstChild(C1) -> D1",
                           "GetUnitStatus(D1, 0) -> 0x0000",
                           "GetNextSibling(D1) -> D2",
                           "GetUnitStatus(D2, 0) -> 0x0004",
                           "SetUnitStatus(D2, 1, 2)",
                           "SetUnitStatus(D1, 1, 2)",
                           "SetUnitStatus(M, 1, 1)",
                           "GetNextSibling(C1) -> C2",
                           "GetDefinitionValue(C2, 0, 1) -> 1",
                           "GetUnitStatus(C2, 0) -> 0x0000",
                           "GetChildCount(C2) -> 1",
                           "GetFirstChild(C2) -> S1",
                           "GetUnitStatus(S1, 0) -> 0x0000",
                           "GetNextSibling(C2) -> C3",
                           "GetDefinitionValue(C3, 0, 1) -> 3",
                           "GetUnitStatus(C3, 0) -> 0x0000",
                           "GetNextSibling(C3) -> C4",
                           "GetDefinitionValue(C4, 0, 1) -> 0",
                           "GetUnitStatus(C4, 0) -> 0x0000",
                           "GetChildCount(C4) -> 0",
                           "GetUnitLocation(C4)",
                           "ReportInfo(C4, " + empty,
                           "GetNextSibling(C4) -> C5",
                           "GetDefinitionValue(C5, 0, 1) -> 7",
                           "GetUnitStatus(C5, 0) -> 0x0000",
                           "GetChildCount(C5) -> 0",
                           "GetUnitLocation(C5)",
                           "ReportInfo(C5, " + empty,
                           "GetUnitLocation(M)",
                           "ReportInfo(M, \"Ph NX640 successful analyze.\", 36, ffff ffff ffff)",
                       }));

    // Empties the log but not the tree: the marks written by the analysis are still there, which
    // is why the first compilation call reads 0x0001 from M.
    host.ClearLog();
    // The result is 0 although message 10 goes out as an error for D2: a finding is reported to
    // the host, not returned.
    EXPECT_EQ(Compile(module), 0);
    Lines expected = {"GetUnitStatus(M, 1) -> 0x0001"};
    // The second argument of each of the seven module reads, by index. Index 3, for example, gives
    // "GetDefinitionValue(M, 3, 0) -> 0". The seven values read then go out together in the single
    // SetUnitData call.
    const int32_t kinds[] = {1, 1, 1, 0, 1, 0, 1};
    for (int index = 0; index < 7; ++index) {
        expected.push_back("GetDefinitionValue(M, " + std::to_string(index) + ", " +
                           std::to_string(kinds[index]) + ") -> 0");
    }
    const Lines channelStart = {
        "SetUnitData(M, [0, 0, 0, 0, 0, 0, 0])",
        "GetChildCount(M) -> 5",
        "GetFirstChild(M) -> C1",
        "GetDefinitionValue(C1, 0, 1) -> 0",
        "GetUnitStatus(C1, 1) -> 0x0000",
        "GetChildCount(C1) -> 2",
        "GetFirstChild(C1) -> D1",
        "GetUnitStatus(D1, 1) -> 0x0002",
    };
    expected.insert(expected.end(), channelStart.begin(), channelStart.end());
    // D1 stands at position 0, so the byte after 30 is 00, and no finding interrupts its calls.
    const Lines basic = DriveBuild(
        "D1", "01", {}, "10 01 10 11 12 13 20 21 22 23 30 00 32 33 40 41 42 43 aa ff 00 00 00");
    expected.insert(expected.end(), basic.begin(), basic.end());
    expected.push_back("GetNextSibling(D1) -> D2");
    expected.push_back("GetUnitStatus(D2, 1) -> 0x0002");
    // D2 stands at position 3 and its position byte is 02. Message 10 comes between the location
    // read and parameter 5, with a location read of its own, and the record is still written
    // afterwards.
    const Lines extension = DriveBuild(
        "D2", "02",
        {"GetUnitLocation(D2)", "ReportError(D2, \"" + MessageText(10) + "\", 36, ffff ffff ffff)"},
        "10 01 10 11 12 13 20 21 22 23 30 02 32 33 40 41 42 43 aa ff 00 00 00");
    expected.insert(expected.end(), extension.begin(), extension.end());
    // S1 has 0 in word 1 and is therefore visited but not built, unlike C3 with its 0x0002.
    const Lines rest = {
        "GetNextSibling(C1) -> C2",
        "GetDefinitionValue(C2, 0, 1) -> 1",
        "GetUnitStatus(C2, 1) -> 0x0000",
        "GetChildCount(C2) -> 1",
        "GetFirstChild(C2) -> S1",
        "GetUnitStatus(S1, 1) -> 0x0000",
        "GetNextSibling(C2) -> C3",
        "GetDefinitionValue(C3, 0, 1) -> 3",
        "GetUnitStatus(C3, 1) -> 0x0002",
        "GetParameterValue(C3, 0) -> 0a 0b 0c 0d",
        "SetCompiledData(C3, 0a 0b 0c 0d)",
        "GetNextSibling(C3) -> C4",
        "GetDefinitionValue(C4, 0, 1) -> 0",
        "GetUnitStatus(C4, 1) -> 0x0000",
        "GetChildCount(C4) -> 0",
        "GetUnitLocation(C4)",
        "ReportInfo(C4, " + empty,
        "GetNextSibling(C4) -> C5",
        "GetDefinitionValue(C5, 0, 1) -> 7",
        "GetUnitStatus(C5, 1) -> 0x0000",
        "GetChildCount(C5) -> 0",
        "GetUnitLocation(C5)",
        "ReportInfo(C5, " + empty,
        "GetUnitLocation(M)",
        "ReportInfo(M, \"Ph NX640 successful compilation.\", 36, ffff ffff ffff)",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Calls(), expected);
}

// The drives stand as in the test above and carry the mark 0x0002 that an analysis would leave.
// The marks get them compiled but do not bring message 10: that check depends on an analysis
// having run, so the success message is the only one.
TEST_F(ModulePassTest, CompilationWithoutAnalysisSkipsTheAdjacencyCheck) {
    UnitRef module = AddModule();
    UnitRef drives = AddChannel(module, "C1", 0);
    AddTemplateDrive(drives, "D1", 1, 0).Kind1(0x0002);
    AddTemplateDrive(drives, "D2", 2, 3).Kind1(0x0002);
    EXPECT_EQ(Compile(module), 0);
    EXPECT_EQ(Messages(), Lines{"info M: " + MessageText(4)});
}

}  // namespace
