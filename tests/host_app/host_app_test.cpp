// nx640-host run in process: bad input of every kind, exit statuses, host
// faults, --save round trips, the HTML page beside the report and activation
// by class id.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/registry_sandbox.h"
#include "tools/host/config_loader.h"
#include "tools/host/host_app.h"
#include "tools/host/report_html.h"

namespace {

// The status starts at -1, a value that no test here expects, until RunHost has given its own.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// nx640-host with these arguments; input is its standard input.
Outcome Host(const std::vector<std::string>& arguments, const std::string& input = "") {
    // The first entry is the program name, as in a real argv. The other pointers lead into the
    // strings of arguments, which the caller keeps alive until RunHost is back.
    std::vector<const char*> argv = {"nx640-host"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.status = host::RunHost(static_cast<int>(argv.size()), argv.data(), in, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// The two parts are joined with nothing between them, so one of them has to bring the path
// separator.
std::string ModulePath() { return testsupport::ProgramFolder() + NX640_MODULE_FILE; }
std::string Example(const std::string& name) {
    return std::string(NX640_SOURCE_DIR) + "/examples/" + name;
}

// A file that cannot be opened reads as empty text, the same as an empty file. Tests that compare
// two files therefore check the exit status of the runs that write them first. Binary mode leaves
// line ends as they are.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
// Replaces what the file held. The unnamed stream is closed when the statement ends, so a run
// started on the next line reads the whole text.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A file name of this test's own in the temporary folder.
std::string Scratch(const std::string& name) {
    // There is a current test only while one runs, so Scratch belongs in test bodies and not in
    // the value lists of the suites, which are built before the first test starts.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = std::string(test->test_suite_name()) + "." + test->name() + "." + name;
    // Names of parameterized tests hold slashes, which would be read as folders. For the row
    // "missing_file" the name becomes
    // Classes_BadInputTest.IsRefusedWithItsPlaceAndNothingIsSaved_missing_file.config.json.
    for (char& c : unique) {
        if (c == '/') c = '_';
    }
    return ::testing::TempDir() + unique;
}

// The seven module definition values, so that a marked module has a record.
const std::string kModuleDefinitions =
    R"("definitions": [{"index": 0, "kind": 1, "value": 1}, {"index": 1, "kind": 1, "value": 2},
       {"index": 2, "kind": 1, "value": 3}, {"index": 3, "kind": 0, "value": 4},
       {"index": 4, "kind": 1, "value": 5}, {"index": 5, "kind": 0, "value": 6},
       {"index": 6, "kind": 1, "value": 7}])";

// One module, changed, with a drive channel of one drive and a special I/O
// channel of one unit; faults are added by the cases.
std::string SmallConfig(const std::string& faults) {
    // The text in faults goes between the brackets of the array as it is, so it must be one or
    // more JSON objects parted by commas. When it is empty the member is left out altogether. The
    // drive's values are chosen to be found again in its record: parameters 2 to 5 give 21 22 31
    // 32 41 42 51 52, and the two definitions give the aa ff after them.
    return R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}, )" + kModuleDefinitions +
           R"(, "channels": [
  {"name": "Drives", "definitions": [{"index": 0, "kind": 1, "value": 0}], "units": [
    {"name": "D", "parameters": ["00", "00", "21 22", "31 32", "41 42", "51 52"],
     "definitions": [{"index": 0, "kind": 3, "value": "aa"}, {"index": 1, "kind": 3, "value": "ff"}]}]},
  {"name": "Special", "definitions": [{"index": 0, "kind": 1, "value": 1}], "units": [
    {"name": "S", "parameters": ["00", "5a", ""]}]}]}])" +
           (faults.empty() ? "" : R"(, "faults": [)" + faults + "]") + "}";
}

// ---- Bad input: every kind is refused with its place and changes nothing.

struct BadInput {
    // Becomes the end of the test's name, so it must be unique in the list and made of letters,
    // digits and underscores.
    const char* label;
    const char* text;   // the file; null: there is no file
    // Lines and columns count from 1. In "malformed_json" the second line has two blanks before
    // its brace, which puts the offending closing brace at column 16, hence ":2:16: ". A file that
    // cannot be opened has no place, so just ": " follows its name.
    const char* where;  // ":line:column: path: " after the file name
    const char* what;   // part of the explanation
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Each row goes through run with a plug-in and a save file at hand, so that the bad input is the
// one thing that can stop it, and then through validate, which must refuse the same file.
TEST_P(BadInputTest, IsRefusedWithItsPlaceAndNothingIsSaved) {
    const BadInput& input = GetParam();
    const std::string file = Scratch("config.json");
    // A file left by an earlier run would otherwise stand in for the missing one in the row
    // without text.
    std::remove(file.c_str());
    if (input.text != nullptr) WriteFile(file, input.text);
    const std::string save = Scratch("saved.json");
    // The known content shows afterwards that the refused run neither replaced nor emptied the
    // file.
    WriteFile(save, "as it was\n");

    const Outcome outcome = Host({"run", "--module", ModulePath(), "--save", save, file});

    EXPECT_EQ(outcome.status, 2);
    // File name and place are searched as one string, so the place must follow the name directly.
    EXPECT_NE(outcome.err.find(file + input.where), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(input.what), std::string::npos) << outcome.err;
    // Problems go to standard error, and no part of a report may have been printed before the
    // refusal.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(ReadFile(save), "as it was\n");
    EXPECT_EQ(Host({"validate", file}).status, 2);
}

// A wrong value is reported where the value starts, but an unknown or repeated field where its
// name starts: the second "name" of "field_given_twice" stands at column 28. Text that ends too
// early is reported one past its last character, column 27 after 26 characters, with the path of
// the element that would come next, $.modules[1]. The long parameter has 512 digits, 256 bytes,
// one above the limit.
INSTANTIATE_TEST_SUITE_P(
    Classes, BadInputTest,
    ::testing::Values(
        BadInput{"missing_file", nullptr, ": ", "cannot open the file"},
        BadInput{"malformed_json", "{\"modules\": [\n  {\"name\": \"M\",}\n]}",
                 ":2:16: $.modules[0]: ", "malformed JSON"},
        BadInput{"truncated_json", "{\"modules\": [{\"name\": \"M\"}",
                 ":1:27: $.modules[1]: ", "unexpected end of input"},
        BadInput{"not_an_object", "[]", ":1:1: $: ", "expected the configuration object"},
        BadInput{"no_modules", "{\"modules\": []}",
                 ":1:13: $.modules: ", "expected an array of one or more modules"},
        BadInput{"name_not_a_string", "{\"modules\": [{\"name\": 5}]}",
                 ":1:23: $.modules[0].name: ", "expected a unit name (a non-empty string), got 5"},
        BadInput{"channels_not_an_array", "{\"modules\": [{\"name\": \"M\",\n \"channels\": {}}]}",
                 ":2:14: $.modules[0].channels: ", "expected an array of channels"},
        BadInput{"byte_above_255",
                 "{\"modules\": [{\"name\": \"M\", \"definitions\": [{\"index\": 3, \"kind\": 0, "
                 "\"value\": 256}]}]}",
                 ":1:77: $.modules[0].definitions[0].value: ",
                 "value 256 is out of range: expected a byte 0..255"},
        BadInput{"word_above_ffff",
                 "{\"modules\": [{\"name\": \"M\", \"status\": {\"kind1\": 65536}}]}",
                 ":1:48: $.modules[0].status.kind1: ", "value 65536 is out of range"},
        BadInput{"word_text_too_long",
                 "{\"modules\": [{\"name\": \"M\", \"status\": {\"kind0\": \"0x10000\"}}]}",
                 ":1:48: $.modules[0].status.kind0: ", "expected a 16-bit word"},
        BadInput{"odd_length_hex",
                 "{\"modules\": [{\"name\": \"M\",\n \"parameters\": [\"01\", \"0a0\"]}]}",
                 ":2:23: $.modules[0].parameters[1]: ", "odd number of hex digits"},
        BadInput{"not_hex", "{\"modules\": [{\"name\": \"M\", \"parameters\": [\"0g\"]}]}",
                 ":1:43: $.modules[0].parameters[0]: ", "\"g\" is not a hex digit"},
        BadInput{"parameter_too_long",
                 "{\"modules\": [{\"name\": \"M\", \"parameters\": [\""
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "0000000000000000000000000000000000000000000000000000000000000000"
                 "\"]}]}",
                 ":1:43: $.modules[0].parameters[0]: ",
                 "256 bytes are too many: the host hands out at most 255"},
        BadInput{"location_not_16_bytes",
                 "{\"modules\": [{\"name\": \"M\", \"location\": \"00 01\"}]}",
                 ":1:40: $.modules[0].location: ", "expected 16 location bytes, got 2"},
        BadInput{"unknown_definition_kind",
                 "{\"modules\": [{\"name\": \"M\", \"definitions\": [{\"index\": 0, \"kind\": 2, "
                 "\"value\": 1}]}]}",
                 ":1:65: $.modules[0].definitions[0].kind: ", "unknown definition kind 2"},
        BadInput{
            "definition_index_twice",
            "{\"modules\": [{\"name\": \"M\", \"definitions\": [{\"index\": 0, \"kind\": 1, "
            "\"value\": 1},\n {\"index\": 0, \"kind\": 3, \"value\": \"01\"}]}]}",
            ":2:12: $.modules[0].definitions[1].index: ", "definition index 0 is already given"},
        BadInput{"negative_position", "{\"modules\": [{\"name\": \"M\", \"position\": -1}]}",
                 ":1:40: $.modules[0].position: ", "value -1 is out of range"},
        BadInput{
            "float_where_integer", "{\"modules\": [{\"name\": \"M\", \"position\": 1.5}]}",
            ":1:40: $.modules[0].position: ", "expected a position 0..65535, got the number 1.5"},
        BadInput{"duplicate_unit_name",
                 "{\"modules\": [{\"name\": \"M\", \"channels\": [\n {\"name\": \"C\", \"units\": "
                 "[{\"name\": \"M\"}]}]}]}",
                 ":2:35: $.modules[0].channels[0].units[0].name: ",
                 "duplicate unit name \"M\": already used at line 1, column 23"},
        BadInput{"unknown_field", "{\"modules\": [{\"name\": \"M\",\n \"chanels\": []}]}",
                 ":2:2: $.modules[0].chanels: ", "unknown field \"chanels\" in a module object"},
        BadInput{"field_given_twice", "{\"modules\": [{\"name\": \"M\", \"name\": \"N\"}]}",
                 ":1:28: $.modules[0].name: ", "field \"name\" is given twice"},
        BadInput{"fault_unknown_operation",
                 "{\"modules\": [{\"name\": \"M\"}], \"faults\": [{\"operation\": \"Explode\"}]}",
                 ":1:55: $.faults[0].operation: ", "expected a unit tree operation"},
        BadInput{"fault_unknown_unit",
                 "{\"modules\": [{\"name\": \"M\"}], \"faults\": [{\"operation\": "
                 "\"SetUnitData\", \"unit\": \"X\"}]}",
                 ":1:78: $.faults[0].unit: ", "no unit is named \"X\""},
        BadInput{"fault_call_zero",
                 "{\"modules\": [{\"name\": \"M\"}], \"faults\": [{\"operation\": "
                 "\"SetUnitData\", \"call\": 0}]}",
                 ":1:78: $.faults[0].call: ", "value 0 is out of range"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.label); });

// The reader must go on after a problem: the three faults stand at 1:40, 2:22 and 2:43, and one
// run has to name them in that order.
TEST(BadInputTest, EveryProblemOfAFileIsListedInFileOrder) {
    const std::string file = Scratch("config.json");
    WriteFile(file,
              "{\"modules\": [{\"name\": \"M\", \"position\": 70000,\n"
              " \"status\": {\"kind0\": \"x\"}, \"parameters\": [\"1\"]}]}");
    const Outcome outcome = Host({"validate", file});
    EXPECT_EQ(outcome.status, 2);
    const size_t position = outcome.err.find(file + ":1:40: $.modules[0].position");
    const size_t kind0 = outcome.err.find(file + ":2:22: $.modules[0].status.kind0");
    const size_t parameter = outcome.err.find(file + ":2:43: $.modules[0].parameters[0]");
    // All three must be found before they are compared. npos is the largest size_t, so a message
    // that is absent would otherwise count as coming last and could satisfy EXPECT_LT.
    ASSERT_NE(position, std::string::npos) << outcome.err;
    ASSERT_NE(kind0, std::string::npos) << outcome.err;
    ASSERT_NE(parameter, std::string::npos) << outcome.err;
    EXPECT_LT(position, kind0);
    EXPECT_LT(kind0, parameter);
}

// ---- Exit statuses.

struct ExitCase {
    const char* label;
    // What follows the program name; Host puts that in front itself.
    std::vector<std::string> arguments;
    int status;
};

class ExitStatusTest : public ::testing::TestWithParam<ExitCase> {};

// Both streams are added to a failure, since the status alone does not tell which step ended the
// run.
TEST_P(ExitStatusTest, Is) {
    const Outcome outcome = Host(GetParam().arguments);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.out << outcome.err;
}

// In these rows 0 stands for success, 1 for a pass that was unsuccessful, 2 for arguments, input
// or output files that cannot be used, and 3 for a plug-in that cannot be loaded. The same
// host-write-fault.json gives 1 with run and 0 with compile, because compile alone does not write
// the records that are not due. The paths are worked out before the first test starts.
INSTANTIATE_TEST_SUITE_P(
    Commands, ExitStatusTest,
    ::testing::Values(
        ExitCase{
            "every_pass_successful", {"run", "--module", ModulePath(), Example("default.json")}, 0},
        ExitCase{"messages_alone_do_not_fail",
                 {"run", "--module", ModulePath(), Example("unused-high-priority.json")},
                 0},
        ExitCase{"compilation_unsuccessful",
                 {"run", "--module", ModulePath(), Example("host-write-fault.json")},
                 1},
        ExitCase{"analysis_unsuccessful",
                 {"analyze", "--module", ModulePath(), Example("unsupported-channel-kind.json")},
                 1},
        ExitCase{"compile_writes_only_what_is_due",
                 {"compile", "--module", ModulePath(), Example("host-write-fault.json")},
                 0},
        ExitCase{"save_folder_missing",
                 {"run", "--module", ModulePath(), "--save", Example("no-such-folder/saved.json"),
                  Example("default.json")},
                 2},
        ExitCase{"html_folder_missing",
                 {"run", "--module", ModulePath(), "--html", Example("no-such-folder/page.html"),
                  Example("default.json")},
                 2},
        ExitCase{
            "html_and_json_both_on_standard_output",
            {"run", "--module", ModulePath(), "--json", "--html", "-", Example("default.json")},
            2},
        ExitCase{"valid_file", {"validate", Example("default.json")}, 0},
        ExitCase{"help", {"--help"}, 0}, ExitCase{"no_command", {}, 2},
        ExitCase{"unknown_command", {"frobnicate"}, 2},
        ExitCase{"no_file", {"run", "--module", ModulePath()}, 2},
        ExitCase{"unknown_option", {"run", "--colour", Example("default.json")}, 2},
        ExitCase{"module_missing",
                 {"run", "--module", Example("no-such-module.so"), Example("default.json")},
                 3},
        ExitCase{"module_not_loadable",
                 {"run", "--module", Example("default.json"), Example("default.json")},
                 3}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.label); });

// ---- Host faults, injected from the file.

struct FaultCase {
    const char* label;
    // The JSON object for the "faults" array of SmallConfig; an empty text leaves the array out.
    const char* fault;
    int status;
    // Parts of lines are enough, as they are searched as substrings.
    std::vector<std::string> lines;  // in the report, in this order
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// The fault travels in the configuration file, so the case covers its reading, the answer the
// plug-in gets and what the report says of it.
TEST_P(FaultTest, ReachesThePlugInAndShowsInTheReport) {
    const FaultCase& c = GetParam();
    const std::string file = Scratch("config.json");
    WriteFile(file, SmallConfig(c.fault));
    // With --trace the report also holds the single calls, the lines that begin with "| " in the
    // cases.
    const Outcome outcome = Host({"run", "--trace", "--module", ModulePath(), file});
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    size_t from = 0;
    for (const std::string& line : c.lines) {
        // The search starts behind the previous match, which enforces the order and makes a text
        // listed twice need two occurrences, as in "module_marking_refused".
        const size_t at = outcome.out.find(line, from);
        // The loop must stop at a miss: npos plus the length of the line would wrap round to a
        // small offset, and the next search would start near the beginning.
        ASSERT_NE(at, std::string::npos) << "missing after offset " << from << ": " << line << "\n"
                                         << outcome.out;
        from = at + line.size();
    }
}

// A call fails on a status other than 0 or on a return value other than 0: status 5 with 0
// returned and status 0 with 1 returned both end in "not stored". "call" picks one call among
// those to the unit, so call 2 on D leaves the read of definition 0 alone and hits
// GetDefinitionValue(D, 1, 3). The closing message tells the pass and its result: 2 and 3 for a
// successful and an unsuccessful analysis, 4 and 5 for the same of a compilation. After message 3
// the compilation is skipped.
INSTANTIATE_TEST_SUITE_P(
    Operations, FaultTest,
    ::testing::Values(
        FaultCase{
            "no_fault",
            "",
            0,
            {"compiled data  D  drive record, 15 bytes",
             "compiled data  S  special I/O record, 8 bytes", "successful: closing message 4"}},
        FaultCase{
            "drive_record_write_refused",
            R"({"operation": "SetCompiledData", "unit": "D", "status": 5})",
            1,
            {"| SetCompiledData(D, 08 01 21 22 31 32 41 42 51 52 aa ff 00 00 00) "
             "[status 5, returns 0]",
             "host answered  status 5, returned 0: not stored",
             "#5 Ph NX640 unsuccessful compilation.  (position 0, values 0x0000 0xffff 0xffff)",
             "unsuccessful: closing message 5"}},
        FaultCase{
            "write_returning_one",
            R"({"operation": "SetCompiledData", "unit": "S", "returns": 1})",
            1,
            {"host answered  status 0, returned 1: not stored", "unsuccessful: closing message 5"}},
        FaultCase{
            "module_marking_refused",
            R"({"operation": "SetUnitStatus", "unit": "M", "status": 7})",
            1,
            {"| SetUnitStatus(M, 1, 1) [status 7, returns 0]", "#3 Ph NX640 unsuccessful analyze.",
             "#3 Ph NX640 unsuccessful analyze.", "unsuccessful: closing message 3", "skipped"}},
        FaultCase{"second_channel_not_found",
                  R"({"operation": "GetNextSibling", "unit": "Drives", "status": 9})",
                  1,
                  {"| GetNextSibling(Drives) -> #0 [status 9, returns 0]",
                   "unsuccessful: closing message 3"}},
        FaultCase{"module_location_unreadable",
                  R"({"operation": "GetUnitLocation", "unit": "M", "call": 1, "status": 4})",
                  0,
                  {"| GetUnitLocation(M) [status 4, returns 0]",
                   "successful: closing message 2, result 4"}},
        FaultCase{"second_definition_read_of_drive",
                  R"({"operation": "GetDefinitionValue", "unit": "D", "call": 2, "status": 6})",
                  1,
                  {"| GetDefinitionValue(D, 1, 3) [status 6, returns 0]",
                   "unsuccessful: closing message 5"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

// ---- --save: a saved file carries the run on.

TEST(SaveTest, ARunFromTheSavedFileReportsTheSameAndSavesTheSameAgain) {
    const std::string first = Scratch("first.json");
    const std::string second = Scratch("second.json");
    const Outcome original =
        Host({"run", "--module", ModulePath(), "--save", first, Example("default.json")});
    // The second run reads the file this one saves, so there is no point in going on without it.
    ASSERT_EQ(original.status, 0) << original.err;
    EXPECT_EQ(Host({"validate", first}).status, 0);

    const Outcome again = Host({"run", "--module", ModulePath(), "--save", second, first});
    EXPECT_EQ(again.status, 0) << again.err;
    // The two runs read files of different names and contents, so the report may depend neither on
    // the path nor on results already stored in the configuration.
    EXPECT_EQ(again.out, original.out);
    // Saving has to settle after one round: a field that was lost, added or moved on reading the
    // file back would show here as a difference in bytes.
    EXPECT_EQ(ReadFile(second), ReadFile(first));
    // No file of this name may stay beside the saved one once the run is over.
    EXPECT_FALSE(Exists(first + ".tmp-0"));
}

TEST(SaveTest, TheSavedFileHoldsWhatThePassesWrote) {
    const std::string saved = Scratch("saved.json");
    ASSERT_EQ(
        Host({"run", "--module", ModulePath(), "--save", saved, Example("default.json")}).status,
        0);
    // The searches below include line ends, indentation and the case of hex digits, so a change in
    // how the file is laid out breaks them even when the values are the same.
    const std::string text = ReadFile(saved);
    // The module record, a marked drive's status and record, the kind-3 record.
    EXPECT_NE(text.find("\"unitData\": [\n        640,\n        2,\n        65539,"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"kind1\": \"0x0002\""), std::string::npos);
    EXPECT_NE(text.find("\"compiledData\": \"10 04 10 00 00 01 00 0a 00 64 01 00 c8 00 00 00 03 "
                        "e8 4d 31 30 30 ff ff ff 00 03 01 01 11 12\""),
              std::string::npos);
    EXPECT_NE(text.find("\"compiledData\": \"0a 14 1e 28\""), std::string::npos);
}

// The saved analysis must carry whatever the compilation needs from it, since the second command
// starts from that file and has no other link to the first.
TEST(SaveTest, AnalysisSavedThenCompiledGivesWhatOneRunGives) {
    const std::string whole = Scratch("whole.json");
    const std::string analysed = Scratch("analysed.json");
    const std::string compiled = Scratch("compiled.json");
    ASSERT_EQ(
        Host({"run", "--module", ModulePath(), "--save", whole, Example("default.json")}).status,
        0);
    ASSERT_EQ(
        Host({"analyze", "--module", ModulePath(), "--save", analysed, Example("default.json")})
            .status,
        0);
    // Records are the work of the compilation, so none may appear yet. The status checked above
    // makes sure that this is a saved file and not the empty text of a missing one.
    EXPECT_EQ(ReadFile(analysed).find("compiledData"), std::string::npos);
    ASSERT_EQ(Host({"compile", "--module", ModulePath(), "--save", compiled, analysed}).status, 0);
    // Compared byte for byte, so the order of fields and the layout must not depend on whether one
    // command or two led here.
    EXPECT_EQ(ReadFile(compiled), ReadFile(whole));
}

// The configuration is good here and the plug-in is at fault, hence status 3 and not 2. The save
// file must not be touched before the passes have run.
TEST(SaveTest, NothingIsSavedWhenThePlugInCannotBeActivated) {
    const std::string saved = Scratch("saved.json");
    WriteFile(saved, "as it was\n");
    EXPECT_EQ(Host({"run", "--module", Example("no-such-module.so"), "--save", saved,
                    Example("default.json")})
                  .status,
              3);
    EXPECT_EQ(ReadFile(saved), "as it was\n");
}

// ---- --html: the page beside the report.

TEST(HtmlPageTest, FileBesideTheReportHoldsWhatDashPrints) {
    const std::string page = Scratch("page.html");
    // The page must be the same whether the report beside it is text or JSON. The second round
    // writes over the page of the first.
    for (const char* format : {"", "--json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> plain = {"run", "--module", ModulePath()};
        // The empty format stands for the text report. It must not be passed on, as an empty
        // string would still count as an argument.
        if (*format != '\0') plain.push_back(format);
        std::vector<std::string> withPage = plain;
        // The copy is made before plain gets its configuration file, so that in both lists the
        // file comes last, after the options.
        withPage.insert(withPage.end(), {"--html", page, Example("host-write-fault.json")});
        plain.push_back(Example("host-write-fault.json"));
        const Outcome report = Host(plain);
        const Outcome both = Host(withPage);
        // The example holds a failing write, so 1 is the status of the compilation; asking for a
        // page does not change it.
        EXPECT_EQ(both.status, 1) << both.err;
        EXPECT_EQ(both.out, report.out);
        // With "-" the page takes the place of the text report on standard output, so the output
        // of that run can be compared with the file as a whole.
        EXPECT_EQ(ReadFile(page), Host({"run", "--module", ModulePath(), "--html", "-",
                                        Example("host-write-fault.json")})
                                      .out);
    }
}

// Fields the page does not know, a message number that is a number and a
// unit the configuration does not hold still show; nothing is lost.
TEST(HtmlPageTest, ReadsEventsTolerantly) {
    const host::LoadResult loaded = host::LoadConfigFile(Example("missing-dataset-id.json"));
    // The sink is built from this configuration, so a file that did not load ends the test here.
    ASSERT_TRUE(loaded.ok());
    std::ostringstream out;
    host::HtmlReportSink sink(out, loaded.config);
    // The sink is driven by hand in the order of a run: Begin, Module, then End. The page is read
    // from the stream after that.
    sink.Begin(
        {{"command", "run"}, {"plugin", {{"vendor", "V"}, {"name", "N"}, {"version", "1"}}}});
    const host::Json message = {{"event", "message"},
                                {"severity", "error"},
                                {"unit", "Encoder 1"},
                                {"number", 9},
                                {"text", "no id"}};
    // Three things are unusual at once: no unit is called "#99", the number is text, and "values"
    // is a number. The event must still be shown and counted as a warning.
    const host::Json stranger = {{"event", "message"}, {"severity", "warning"}, {"unit", "#99"},
                                 {"number", "other"},  {"text", "who is it"},   {"values", 3}};
    // The extra braces around the single pass make "passes" an array of one object. The third
    // event has no more than its kind and unit, and "hostFailure" holds just the operation, so the
    // sink has to cope with the members that are left out.
    sink.Module(
        {{"module", "NX640 Rack 1"},
         {"passes",
          {{{"pass", "compile"},
            {"events", {message, stranger, {{"event", "compiled data"}, {"unit", "Encoder 1"}}}},
            {"successful", false},
            {"hostFailure", {{"operation", "SetCompiledData"}}}}}}});
    sink.End({{"successful", false}});
    const std::string page = out.str();
    // Each part covers one promise: a numeric message number gets a "#", the unknown unit has an
    // entry of its own, its warning enters the totals, and an object is printed as JSON with its
    // quotes escaped for HTML.
    for (const char* part :
         {"<span class=\"num\">#9</span> <span class=\"text\">no id</span>",
          "<span class=\"unit-name\">#99</span> <span class=\"kind\">not in the configuration",
          "<span class=\"mark warning\">1 warning</span>",
          "hostFailure: {&quot;operation&quot;:&quot;SetCompiledData&quot;}",
          "<dt>error messages</dt><dd>1</dd>", "<dt>warning messages</dt><dd>1</dd>"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
}

// ---- Activation by class id, through the registry.

TEST(ActivationTest, ByClassIdOnceRegisteredAndNotAfterwards) {
    // Declared first, so that it is in place before the first command looks at the registry and
    // stays until the last one is done.
    testsupport::RegistrySandbox sandbox;
    // Without --module the host looks for the plug-in by its class id. Nothing is registered yet,
    // so this must fail, which also shows that a registration outside the sandbox does not help
    // the test.
    const Outcome unregistered = Host({"run", Example("default.json")});
    EXPECT_EQ(unregistered.status, 3);
    EXPECT_NE(unregistered.err.find("not registered"), std::string::npos) << unregistered.err;

    // The steps below depend on this registration, so the test ends here if it fails.
    ASSERT_EQ(Host({"register", ModulePath()}).status, 0);
    const Outcome registered = Host({"run", Example("default.json")});
    EXPECT_EQ(registered.status, 0) << registered.err;
    // The report is compared in full with a stored one, so a wanted change to the text report
    // calls for a new expected/default.txt too.
    EXPECT_EQ(registered.out, ReadFile(Example("expected/default.txt")));

    ASSERT_EQ(Host({"unregister"}).status, 0);
    // The same command that has just worked must fail again, which shows that unregister removed
    // what activation relies on.
    EXPECT_EQ(Host({"run", Example("default.json")}).status, 3);
}

}  // namespace
