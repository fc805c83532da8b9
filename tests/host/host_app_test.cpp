// nx640-host run in process: bad input of every kind, exit statuses, host
// faults, --save round trips, the HTML page beside the report and activation
// by class id.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/host_command.h"
#include "tests/support/loaded_module.h"
#include "tests/support/scratch_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/registry_sandbox.h"
#include <nlohmann/json.hpp>

#include "tools/host/config/config_loader.h"
#include "tools/host/config/config_tree.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/cli/host_app.h"
#include "tools/host/report/html/report_html.h"
#include "tools/host/run/module_source.h"

namespace {

using Outcome = testsupport::HostOutcome;
using testsupport::ModulePath;
using testsupport::RunHostCommand;
std::string Example(const std::string& name) {
    return std::string(NX640_SOURCE_DIR) + "/examples/" + name;
}

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::Scratch;
using testsupport::WriteFile;

// The seven module definition values, so that a marked module has a record.
const std::string kModuleDefinitions =
    R"("definitions": [{"index": 0, "kind": 1, "value": 1}, {"index": 1, "kind": 1, "value": 2},
       {"index": 2, "kind": 1, "value": 3}, {"index": 3, "kind": 0, "value": 4},
       {"index": 4, "kind": 1, "value": 5}, {"index": 5, "kind": 0, "value": 6},
       {"index": 6, "kind": 1, "value": 7}])";

// One module, changed, with a drive channel of one drive and a special I/O
// channel of one unit; faults are added by the cases.
std::string SmallConfig(const std::string& faults) {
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

// The files are bad_configs/<label>.json, byte for byte; the schema test of
// the configuration format reads the same files.
struct BadInput {
    const char* label;
    const char* where;  // ":line:column: path: " after the file name
    const char* what;   // part of the explanation
    bool file = true;   // false: there is no file
};
void PrintTo(const BadInput& row, std::ostream* out) { *out << row.label; }

std::string BadConfig(const std::string& label) {
    return ReadFile(std::string(NX640_SOURCE_DIR) + "/tests/host/bad_configs/" + label + ".json");
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsRefusedWithItsPlaceAndNothingIsSaved) {
    const BadInput& input = GetParam();
    const std::string file = Scratch("config.json");
    std::remove(file.c_str());
    if (input.file) {
        const std::string text = BadConfig(input.label);
        ASSERT_FALSE(text.empty()) << "no bad_configs/" << input.label << ".json";
        WriteFile(file, text);
    }
    const std::string save = Scratch("saved.json");
    WriteFile(save, "as it was\n");

    const Outcome outcome = RunHostCommand({"run", "--module", ModulePath(), "--save", save, file});

    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(file + input.where), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(input.what), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(ReadFile(save), "as it was\n");
    EXPECT_EQ(RunHostCommand({"validate", file}).status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, BadInputTest,
    ::testing::Values(
        BadInput{"missing_file", ": ", "cannot open the file", false},
        BadInput{"malformed_json", ":2:16: $.modules[0]: ", "malformed JSON"},
        BadInput{"truncated_json", ":1:27: $.modules[1]: ", "unexpected end of input"},
        BadInput{"not_an_object", ":1:1: $: ", "expected the configuration object"},
        BadInput{"no_modules", ":1:13: $.modules: ",
                 "expected an array of one or more modules, got an empty array"},
        BadInput{"name_not_a_string",
                 ":1:23: $.modules[0].name: ", "expected a unit name (a non-empty string), got 5"},
        BadInput{"channels_not_an_array",
                 ":2:14: $.modules[0].channels: ", "expected an array of channels"},
        BadInput{"byte_above_255", ":1:77: $.modules[0].definitions[0].value: ",
                 "value 256 is out of range: expected a byte 0..255"},
        BadInput{"word_above_ffff",
                 ":1:48: $.modules[0].status.kind1: ", "value 65536 is out of range"},
        BadInput{"word_text_too_long",
                 ":1:48: $.modules[0].status.kind0: ", "expected a 16-bit word"},
        BadInput{"odd_length_hex",
                 ":2:23: $.modules[0].parameters[1]: ", "odd number of hex digits"},
        BadInput{"not_hex", ":1:43: $.modules[0].parameters[0]: ", "\"g\" is not a hex digit"},
        BadInput{"parameter_too_long", ":1:43: $.modules[0].parameters[0]: ",
                 "256 bytes are too many: the host hands out at most 255"},
        BadInput{"location_not_16_bytes",
                 ":1:40: $.modules[0].location: ", "expected 16 location bytes, got 2"},
        BadInput{"unknown_definition_kind",
                 ":1:65: $.modules[0].definitions[0].kind: ", "unknown definition kind 2"},
        BadInput{"definition_index_twice", ":2:12: $.modules[0].definitions[1].index: ",
                 "definition index 0 is already given"},
        // The kept string moves with its frame when the deep field grows the
        // reader's stack of frames.
        BadInput{"short_string_beside_a_deep_field", ":1:77: $.modules[0].definitions[0].value: ",
                 "expected a 32-bit value 0..4294967295, got the string \"0x12\""},
        // Past what a double holds: by its exponent, and by its digits.
        BadInput{"number_exponent_out_of_range",
                 ":1:40: $.modules[0].position: ", ": number out of range: 1e400\n"},
        BadInput{"number_out_of_range",
                 ":1:40: $.modules[0].position: ", ": number out of range: 9e308\n"},
        BadInput{"negative_position", ":1:40: $.modules[0].position: ", "value -1 is out of range"},
        BadInput{"float_where_integer", ":1:40: $.modules[0].position: ",
                 "expected a position 0..65535, got the number 1.5"},
        BadInput{"duplicate_unit_name", ":2:35: $.modules[0].channels[0].units[0].name: ",
                 "duplicate unit name \"M\": already used at line 1, column 23"},
        BadInput{"unknown_field",
                 ":2:2: $.modules[0].chanels: ", "unknown field \"chanels\" in a module object"},
        BadInput{"field_given_twice",
                 ":1:28: $.modules[0].name: ", "field \"name\" is given twice"},
        BadInput{"fault_unknown_operation",
                 ":1:55: $.faults[0].operation: ", "expected a unit tree operation"},
        BadInput{"fault_unknown_unit", ":1:78: $.faults[0].unit: ", "no unit is named \"X\""},
        BadInput{"fault_call_zero", ":1:78: $.faults[0].call: ", "value 0 is out of range"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.label); });

TEST(BadInputTest, EveryProblemOfAFileIsListedInFileOrder) {
    const std::string file = Scratch("config.json");
    WriteFile(file,
              "{\"modules\": [{\"name\": \"M\", \"position\": 70000,\n"
              " \"status\": {\"kind0\": \"x\"}, \"parameters\": [\"1\"]}]}");
    const Outcome outcome = RunHostCommand({"validate", file});
    EXPECT_EQ(outcome.status, 2);
    const size_t position = outcome.err.find(file + ":1:40: $.modules[0].position");
    const size_t kind0 = outcome.err.find(file + ":2:22: $.modules[0].status.kind0");
    const size_t parameter = outcome.err.find(file + ":2:43: $.modules[0].parameters[0]");
    ASSERT_NE(position, std::string::npos) << outcome.err;
    ASSERT_NE(kind0, std::string::npos) << outcome.err;
    ASSERT_NE(parameter, std::string::npos) << outcome.err;
    EXPECT_LT(position, kind0);
    EXPECT_LT(kind0, parameter);
}

TEST(BadInputTest, AFolderIsReportedAsAFolder) {
    const std::string folder = testsupport::ScratchFolder();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"validate", folder},
          std::vector<std::string>{"run", "--module", ModulePath(), folder}}) {
        SCOPED_TRACE(arguments[0]);
        const Outcome outcome = RunHostCommand(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err,
                  "nx640-host: " + folder + ": this is a folder, not a configuration file\n");
    }
}

// ---- Text from the file in messages: one line of valid UTF-8, shortened.

bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

struct EchoCase {
    const char* label;
    std::string text;   // the file
    std::string shown;  // part of the one message
};
void PrintTo(const EchoCase& row, std::ostream* out) { *out << row.label; }

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoTest, IsOneShortLineOfValidUtf8) {
    const std::string file = Scratch("config.json");
    WriteFile(file, GetParam().text);
    const Outcome outcome = RunHostCommand({"validate", file});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(GetParam().shown), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("nx640-host: " + file + ":", 0), 0u) << outcome.err;
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    for (const char c : outcome.err.substr(0, outcome.err.size() - 1)) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << outcome.err;
    }
    EXPECT_TRUE(IsValidUtf8(outcome.err)) << outcome.err;
    EXPECT_LT(outcome.err.size(), 600u) << outcome.err.substr(0, 600);
}

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoTest,
    ::testing::Values(
        EchoCase{"newline_in_a_hex_string",
                 "{\"modules\": [{\"name\": \"M\", \"parameters\": [\"0a\\n0b\"]}]}",
                 "got the string \"0a\\n0b\" (\"\\n\" is not a hex digit)"},
        EchoCase{"raw_newline_in_a_string",
                 "{\"modules\": [{\"name\": \"M\", \"parameters\": [\"0a\n0b\"]}]}",
                 "malformed JSON: syntax error while parsing value - invalid string: control "
                 "character U+000A (LF) must be escaped to \\u000A or \\n; last read: "
                 "'\"0a<U+000A>'"},
        EchoCase{"control_character_in_a_key",
                 "{\"modules\": [{\"name\": \"M\", \"bell\\u0007\": 1}]}",
                 "unknown field \"bell\\u0007\" in a module object"},
        EchoCase{"non_breaking_space_in_a_hex_string",
                 "{\"modules\": [{\"name\": \"M\", \"parameters\": [\"0a\xc2\xa0"
                 "ff\"]}]}",
                 "got the string \"0a\\u00a0ff\" (\"\\u00a0\" is not a hex digit)"},
        EchoCase{"long_non_ascii_value",
                 "{\"modules\": [{\"name\": \"M\", \"status\": {\"kind0\": \"" +
                     Repeated("\xc3\xa9", 60) + "\"}}]}",
                 "got the string \"" + Repeated("\xc3\xa9", 40) + "...\""},
        EchoCase{"bytes_that_are_not_utf8", "{\"modules\": [{\"name\": \"M\xff\"}]}",
                 "ill-formed UTF-8 byte; last read: '\"M\\xff'"},
        EchoCase{"ten_megabyte_unknown_key",
                 "{\"modules\": [{\"name\": \"M\", \"" + std::string(10000000, 'k') + "\": 1}]}",
                 "unknown field \"" + std::string(40, 'k') + "...\" in a module object"},
        EchoCase{"ten_megabyte_unit_name_given_twice",
                 "{\"modules\": [{\"name\": \"" + std::string(10000000, 'n') +
                     "\"}, {\"name\": \"" + std::string(10000000, 'n') + "\"}]}",
                 "duplicate unit name \"" + std::string(40, 'n') + "...\": already used"}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.label); });

// ---- The command line: the command list, help, version, and every message
// on stderr after "nx640-host: ".

const std::vector<std::string> kCommandList = {
    "commands:\n",        "  run CONFIG ",      "  analyze CONFIG ", "  compile CONFIG ",
    "  validate CONFIG ", "  register MODULE ", "  unregister ",     "  help [COMMAND] "};

std::vector<std::string> With(std::vector<std::string> parts,
                              const std::vector<std::string>& more) {
    parts.insert(parts.end(), more.begin(), more.end());
    return parts;
}

#ifdef _WIN32
constexpr const char kRegistryPlace[] = "the Windows registry";
#else
constexpr const char kRegistryPlace[] = "NX640_REGISTRY   the stand-in registry file";
#endif

struct CommandLineCase {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> out;  // parts of standard output
    std::string err;               // part of stderr; empty: stderr is empty
};
void PrintTo(const CommandLineCase& row, std::ostream* out) { *out << row.label; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, Answers) {
    const CommandLineCase& c = GetParam();
    const Outcome outcome = RunHostCommand(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    for (const std::string& part : c.out) {
        EXPECT_NE(outcome.out.find(part), std::string::npos) << part << "\n" << outcome.out;
    }
    if (c.err.empty()) {
        EXPECT_EQ(outcome.err, "");
    } else {
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    }
    std::istringstream lines(outcome.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("nx640-host: ", 0), 0u) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"no_command", {}, 2, kCommandList, "nx640-host: a command is required"},
        CommandLineCase{"unknown_command",
                        {"frobnicate"},
                        2,
                        kCommandList,
                        "nx640-host: unknown command \"frobnicate\""},
        CommandLineCase{"option_before_the_command",
                        {"--json", "run", Example("default.json")},
                        2,
                        kCommandList,
                        "nx640-host: unknown option \"--json\""},
        CommandLineCase{"help",
                        {"help"},
                        0,
                        With(kCommandList, {"exit status:\n", "  1  a pass closed unsuccessfully",
                                            "validate --strict: the file has warnings",
                                            ("  2  bad configuration file or bad arguments, or "
                                             "--save, --html or\n     standard output could not "
                                             "be written\n"),
                                            "  3  the plug-in could not be loaded or activated",
                                            "environment:\n", kRegistryPlace}),
                        ""},
        CommandLineCase{"dash_dash_help",
                        {"--help"},
                        0,
                        With(kCommandList, {"exit status:\n", "environment:\n", kRegistryPlace}),
                        ""},
        CommandLineCase{"help_of_a_command", {"help", "validate"}, 0, {"--strict"}, ""},
        CommandLineCase{"diff_help",
                        {"diff", "--help"},
                        0,
                        {"--module-old", "--only-data",
                         "either side, not both, may be -: standard input, holding a "
                         "configuration or a report\n"},
                        ""},
        CommandLineCase{
            "command_help", {"run", "--help"}, 0, {"--module", "--json", "--trace", "--save"}, ""},
        CommandLineCase{"help_of_an_unknown_command",
                        {"help", "frobnicate"},
                        2,
                        kCommandList,
                        "nx640-host: help: unknown command \"frobnicate\""},
        CommandLineCase{
            "version", {"--version"}, 0, {"nx640-host ZEL PhNX640RK 2010-05-14, 5.1.0003.0\n"}, ""},
        CommandLineCase{"file_missing_from_the_arguments",
                        {"run", "--module", ModulePath()},
                        2,
                        {},
                        "nx640-host: run: file is required"},
        CommandLineCase{"unknown_option",
                        {"validate", "--colour", Example("default.json")},
                        2,
                        {},
                        "nx640-host: validate: "},
        // An empty path is no file: not activation by class id, not "no --save".
        CommandLineCase{"module_path_empty",
                        {"run", "--module", "", Example("default.json")},
                        2,
                        {},
                        "nx640-host: run: --module: the path is empty"},
        CommandLineCase{"save_path_empty",
                        {"run", "--module", ModulePath(), "--save", "", Example("default.json")},
                        2,
                        {},
                        "nx640-host: run: --save: the path is empty"},
        CommandLineCase{"html_path_empty",
                        {"run", "--module", ModulePath(), "--html", "", Example("default.json")},
                        2,
                        {},
                        "nx640-host: run: --html: the path is empty"},
        CommandLineCase{"plug_in_not_activated",
                        {"run", "--module", Example("no-such-module.so"), Example("default.json")},
                        3,
                        {},
                        "nx640-host: the plug-in could not be activated: "},
        CommandLineCase{"module_file_to_register_missing",
                        {"register", Example("no-such-module.so")},
                        3,
                        {},
                        "nx640-host: " + Example("no-such-module.so") + ": no such file"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
        return std::string(info.param.label);
    });

// ---- Standard input.

TEST(StandardInputTest, DashReadsTheConfigurationFromStandardInput) {
    const std::string file = Scratch("config.json");
    WriteFile(file, SmallConfig(""));
    const Outcome fromFile = RunHostCommand({"run", "--module", ModulePath(), file});
    const Outcome fromInput =
        RunHostCommand({"run", "--module", ModulePath(), "-"}, SmallConfig(""));
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, fromFile.out);

    const Outcome bad = RunHostCommand({"validate", "-"}, "{\"modules\": []}");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "nx640-host: <stdin>:1:13: $.modules: expected an array of one or more modules, got "
              "an empty array\n");
}

// A file and standard input are each read once and taken a module at a
// time. Both give the same report, with the faults' units and
// call counts reaching across modules and the unit ids of a trace.
TEST(StandardInputTest, AFileTakenModuleByModuleReportsAsTheWholeConfiguration) {
    std::string modules;
    for (const char* suffix : {"0", "1", "2"}) {
        std::string module = SmallConfig("");
        module = module.substr(module.find('[') + 1);
        module = module.substr(0, module.rfind(']'));
        for (const char* name : {"\"M\"", "\"D\"", "\"S\"", "\"Drives\"", "\"Special\""}) {
            const std::string from(name);
            const std::string to = from.substr(0, from.size() - 1) + suffix + "\"";
            module.replace(module.find(from), from.size(), to);
        }
        modules += (modules.empty() ? "" : ", ") + module;
    }
    const std::string config =
        R"({"modules": [)" + modules +
        R"(], "faults": [{"operation": "GetParameterValue", "unit": "D2", "call": 2, "status": 5},
        {"operation": "GetFirstChild", "call": 4, "status": 7}]})";
    const std::string file = Scratch("plant.json");
    WriteFile(file, config);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--json", "--trace"}, std::vector<std::string>{"--trace"},
          std::vector<std::string>{}}) {
        std::vector<std::string> arguments = {"run", "--module", ModulePath()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<std::string> fromInputArguments = arguments;
        arguments.push_back(file);
        fromInputArguments.emplace_back("-");
        const Outcome fromFile = RunHostCommand(arguments);
        const Outcome fromInput = RunHostCommand(fromInputArguments, config);
        SCOPED_TRACE(options.empty() ? "plain" : options.back());
        EXPECT_EQ(fromFile.status, fromInput.status);
        EXPECT_EQ(fromFile.err, fromInput.err);
        EXPECT_EQ(fromFile.out, fromInput.out);
        EXPECT_NE(fromFile.out.find("D2"), std::string::npos);
    }
}

// ---- Exit statuses.

struct ExitCase {
    const char* label;
    std::vector<std::string> arguments;
    int status;
};
void PrintTo(const ExitCase& row, std::ostream* out) { *out << row.label; }

class ExitStatusTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatusTest, Is) {
    const Outcome outcome = RunHostCommand(GetParam().arguments);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.out << outcome.err;
}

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
        ExitCase{
            "save_dash_and_json_both_on_standard_output",
            {"run", "--module", ModulePath(), "--json", "--save", "-", Example("default.json")},
            2},
        ExitCase{"save_dash_and_page_dash_both_on_standard_output",
                 {"run", "--module", ModulePath(), "--html", "-", "--save", "-",
                  Example("default.json")},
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

// ---- Standard output that cannot be written: the run fails with status 2,
// unless it failed worse already, and says so.

// A stream buffer that takes nothing, as /dev/full does.
class RefusingBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    int sync() override { return -1; }
};

struct UnwritableCase {
    const char* label;
    std::vector<std::string> arguments;
    int status;
};
void PrintTo(const UnwritableCase& row, std::ostream* out) { *out << row.label; }

class UnwritableOutputTest : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutputTest, FailsTheCommand) {
    const UnwritableCase& c = GetParam();
    std::vector<const char*> argv = {"nx640-host"};
    for (const std::string& argument : c.arguments) argv.push_back(argument.c_str());
    std::istringstream in;
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(host::RunHost(static_cast<int>(argv.size()), argv.data(), in, out, err), c.status);
    const std::string message =
        "nx640-host: cannot write to standard output; the output is incomplete\n";
    EXPECT_EQ(err.str().substr(err.str().size() - std::min(err.str().size(), message.size())),
              message)
        << err.str();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnwritableOutputTest,
    ::testing::Values(
        UnwritableCase{
            "text_report", {"run", "--module", ModulePath(), Example("default.json")}, 2},
        UnwritableCase{
            "json_report", {"run", "--module", ModulePath(), "--json", Example("default.json")}, 2},
        UnwritableCase{
            "page", {"run", "--module", ModulePath(), "--html", "-", Example("default.json")}, 2},
        UnwritableCase{"unsuccessful_pass",
                       {"run", "--module", ModulePath(), Example("host-write-fault.json")},
                       2},
        UnwritableCase{"validate", {"validate", Example("default.json")}, 2},
        UnwritableCase{"help", {"help"}, 2}, UnwritableCase{"command_list", {}, 2},
        // A failure already reported keeps its own status.
        UnwritableCase{"plug_in_not_activated",
                       {"run", "--module", Example("no-such-module.so"), Example("default.json")},
                       3}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) {
        return std::string(info.param.label);
    });

// ---- Host faults, injected from the file.

struct FaultCase {
    const char* label;
    const char* fault;
    int status;
    std::vector<std::string> lines;  // in the report, in this order
};
void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.label; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, ReachesThePlugInAndShowsInTheReport) {
    const FaultCase& c = GetParam();
    const std::string file = Scratch("config.json");
    WriteFile(file, SmallConfig(c.fault));
    const Outcome outcome = RunHostCommand({"run", "--trace", "--module", ModulePath(), file});
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    size_t from = 0;
    for (const std::string& line : c.lines) {
        const size_t at = outcome.out.find(line, from);
        ASSERT_NE(at, std::string::npos) << "missing after offset " << from << ": " << line << "\n"
                                         << outcome.out;
        from = at + line.size();
    }
}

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
            "write_kept_from_the_tree_answering_success",
            R"({"operation": "SetCompiledData", "unit": "S"})",
            0,
            {"| SetCompiledData(S, fe 5a 00 00 00 00 00 00) [status 0, returns 0]",
             "host answered  status 0, returned 0: not stored", "successful: closing message 4"}},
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

// ---- The result line of an unsuccessful pass names the host call that
// failed, without --trace.

struct FailedPassCase {
    const char* label;
    std::string config;
    std::string result;  // a whole result line of the report
};
void PrintTo(const FailedPassCase& row, std::ostream* out) { *out << row.label; }

class FailedPassTest : public ::testing::TestWithParam<FailedPassCase> {};

TEST_P(FailedPassTest, ResultLineNamesTheFailedHostCall) {
    const std::string file = Scratch("config.json");
    WriteFile(file, GetParam().config);
    const Outcome outcome = RunHostCommand({"run", "--module", ModulePath(), file});
    EXPECT_NE(outcome.out.find("    result         " + GetParam().result + "\n"), std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("    | "), std::string::npos) << "no trace was asked for";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedPassTest,
    ::testing::Values(
        FailedPassCase{"marked_module_without_definitions",
                       R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}}]})",
                       "unsuccessful: closing message 5, result 0, returned 0x00000000; last "
                       "failed host call: GetDefinitionValue(M, 0, 1), status 2, returned 0"},
        FailedPassCase{"drive_record_write_refused",
                       SmallConfig(R"({"operation": "SetCompiledData", "unit": "D", "status": 5})"),
                       "unsuccessful: closing message 5, result 0, returned 0x00000000; last "
                       "failed host call: SetCompiledData(D), status 5, returned 0"},
        FailedPassCase{
            "write_returning_one",
            SmallConfig(R"({"operation": "SetCompiledData", "unit": "S", "returns": 1})"),
            "unsuccessful: closing message 5, result 0, returned 0x00000000; last "
            "failed host call: SetCompiledData(S), status 0, returned 1"},
        FailedPassCase{"module_marking_refused",
                       SmallConfig(R"({"operation": "SetUnitStatus", "unit": "M", "status": 7})"),
                       "unsuccessful: closing message 3, result 0, returned 0x00000000; last "
                       "failed host call: SetUnitStatus(M, 1), status 7, returned 0"},
        FailedPassCase{"no_host_call_failed",
                       R"({"modules": [{"name": "M", "channels": [
                           {"name": "C", "definitions": [{"index": 0, "kind": 1, "value": 2}],
                            "units": [{"name": "U"}]}]}]})",
                       "unsuccessful: closing message 3, result 0, returned 0x00000000"},
        FailedPassCase{"a_failure_passed_over_in_a_successful_pass",
                       SmallConfig(R"({"operation": "GetUnitLocation", "unit": "M", "status": 4})"),
                       "successful: closing message 2, result 4, returned 0x00000000"}),
    [](const ::testing::TestParamInfo<FailedPassCase>& info) {
        return std::string(info.param.label);
    });

// ---- Warnings: what the plug-in will refuse or read differently.

std::string Units(const std::string& unit, size_t count) {
    std::string units;
    for (size_t i = 0; i < count; ++i) {
        units += std::string(i == 0 ? "" : ", ") + R"({"name": "U)" + std::to_string(i) + "\"" +
                 unit + "}";
    }
    return units;
}

// One changed module with these definitions and one channel of kind code
// `kind` (a definition entry's text; empty: none) holding `units`.
std::string Channel(const std::string& kind, const std::string& units,
                    const std::string& definitions = kModuleDefinitions) {
    return R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}, )" + definitions +
           R"(, "channels": [{"name": "C", "definitions": [)" + kind + R"(], "units": [)" + units +
           "]}]}]}";
}

const std::string kDriveKind = R"({"index": 0, "kind": 1, "value": 0})";
const std::string kSpecialIOKind = R"({"index": 0, "kind": 1, "value": 1})";
// Every parameter that a drive record reads when there are no datasets.
const std::string kDriveParameters = R"(, "parameters": ["00", "00", "", "", "", ""])";
const std::string kDriveDefinitions =
    R"(, "definitions": [{"index": 0, "kind": 3, "value": "4d 31"},
                        {"index": 1, "kind": 3, "value": "ff ff"}])";

// A hex string of count zero bytes.
std::string Zeros(size_t count) { return Repeated("00", count); }

std::string ModuleDefinitions(const std::string& third, const std::string& first) {
    return R"("definitions": [)" + first +
           R"(, {"index": 1, "kind": 1, "value": 2}, {"index": 2, "kind": 1, "value": 3},
       )" + third +
           R"(, {"index": 4, "kind": 1, "value": 5}, {"index": 5, "kind": 0, "value": 6},
       {"index": 6, "kind": 1, "value": 7}])";
}

// The lines of a text that ends with a line end.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Definitions 0 to 5 of a module, without 6.
std::string ModuleDefinitionsUpTo5() {
    return R"("definitions": [{"index": 0, "kind": 1, "value": 1}, {"index": 1, "kind": 1, "value": 2},
       {"index": 2, "kind": 1, "value": 3}, {"index": 3, "kind": 0, "value": 4},
       {"index": 4, "kind": 1, "value": 5}, {"index": 5, "kind": 0, "value": 6}])";
}

// A module whose status words ask for nothing, with these definitions and
// channels (the text of a channel list's entries).
std::string UnchangedModule(const std::string& definitions, const std::string& channels) {
    return R"({"modules": [{"name": "M", )" + definitions + R"(, "channels": [)" + channels +
           "]}]}";
}

struct WarningCase {
    const char* label;
    std::string config;
    std::string warning;           // part of the first warning; empty: none
    std::string report;            // part of run's report that shows the plug-in doing so
    const char* absent = nullptr;  // what run's report must not show
    std::vector<std::string> laterWarnings = {};  // parts of the warnings after the first
};
void PrintTo(const WarningCase& row, std::ostream* out) { *out << row.label; }

class WarningTest : public ::testing::TestWithParam<WarningCase> {};

// Each warning says what run does, and run then shows it; where nothing is
// warned of, run shows no such thing.
TEST_P(WarningTest, ValidateWarnsStrictFailsRunWarnsToo) {
    const WarningCase& c = GetParam();
    const std::string file = Scratch("config.json");
    WriteFile(file, c.config);
    const Outcome validated = RunHostCommand({"validate", file});
    const Outcome strict = RunHostCommand({"validate", "--strict", file});
    const Outcome run = RunHostCommand({"run", "--module", ModulePath(), file});
    EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
    if (c.absent != nullptr && *c.absent != '\0') {
        EXPECT_EQ(run.out.find(c.absent), std::string::npos) << run.out;
    }
    EXPECT_EQ(validated.status, 0) << validated.err;
    if (c.warning.empty()) {
        EXPECT_EQ(validated.err, "");
        EXPECT_EQ(strict.status, 0);
        EXPECT_NE(validated.out.find(": valid: "), std::string::npos) << validated.out;
        return;
    }
    std::vector<std::string> expected = {c.warning};
    expected.insert(expected.end(), c.laterWarnings.begin(), c.laterWarnings.end());
    const std::vector<std::string> lines = SplitLines(validated.err);
    ASSERT_EQ(lines.size(), expected.size()) << validated.err;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("nx640-host: " + file + ": $.modules[0]", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(": warning: " + expected[i]), std::string::npos) << lines[i];
    }
    const std::string count =
        std::to_string(lines.size()) + (lines.size() == 1 ? " warning: " : " warnings: ");
    EXPECT_NE(validated.out.find(": valid, with " + count), std::string::npos) << validated.out;
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, validated.err);
    EXPECT_EQ(run.err, validated.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WarningTest,
    ::testing::Values(
        WarningCase{"none", SmallConfig(""), "", "successful: closing message 4"},
        WarningCase{"too_many_drives", Channel(kDriveKind, Units("", 25)),
                    "25 drives: the plug-in takes at most 24 in a channel", "#11 Too many Drives!"},
        WarningCase{"too_many_special_io_units", Channel(kSpecialIOKind, Units("", 13)),
                    "13 special I/O units: the plug-in takes at most 12", "#12 "},
        WarningCase{"drive_datasets_beyond_the_record",
                    Channel(kDriveKind, Units(R"(, "parameters": ["09"])" + kDriveDefinitions, 1)),
                    "parameter 0 gives 9 dataset entries, but a drive record has room for 8",
                    "#13 Too many Datasets! Maximum number of Datasets is 8"},
        WarningCase{"special_io_datasets_beyond_the_record",
                    Channel(kSpecialIOKind, Units(R"(, "parameters": ["0b"])", 1)),
                    "parameter 0 gives 11 dataset entries, but a special I/O record has room "
                    "for 10",
                    "#14 Too many Datasets! Maximum number of Datasets is 10"},
        WarningCase{"drive_record_of_109_bytes",
                    Channel(kDriveKind, Units(R"(, "parameters": ["00", "00", ")" + Zeros(100) +
                                                  R"(", "", "", ""])" + kDriveDefinitions,
                                              1)),
                    "its drive record would be 109 bytes, more than the 108",
                    "#15 Compiled data too long! Maximum length is 108 bytes"},
        WarningCase{"drive_record_of_108_bytes",
                    Channel(kDriveKind, Units(R"(, "parameters": ["00", "00", ")" + Zeros(99) +
                                                  R"(", "", "", ""])" + kDriveDefinitions,
                                              1)),
                    "", "drive record, 108 bytes"},
        WarningCase{"special_io_record_of_108_bytes",
                    Channel(kSpecialIOKind,
                            Units(R"(, "parameters": ["00", ")" + Zeros(101) + R"(", ""])", 1)),
                    "its special I/O record would be 108 bytes, more than the 107",
                    "#16 Compiled data too long! Maximum length is 107 bytes"},
        WarningCase{"special_io_record_of_107_bytes",
                    Channel(kSpecialIOKind,
                            Units(R"(, "parameters": ["00", ")" + Zeros(100) + R"(", ""])", 1)),
                    "", "special I/O record, 107 bytes"},
        WarningCase{
            "drive_type_as_a_number",
            Channel(kDriveKind, Units(kDriveParameters +
                                          R"(, "definitions": [{"index": 0, "kind": 1, "value": 77},
                                     {"index": 1, "kind": 3, "value": ""}])",
                                      1)),
            "definition 0, the drive type, is a number, but the plug-in reads it as a "
            "byte string, which the host answers with no bytes for a number: the drive "
            "type comes out empty",
            "T              0  drive-type length"},
        WarningCase{"checking_mask_as_a_number",
                    Channel(kDriveKind,
                            Units(kDriveParameters +
                                      R"(, "definitions": [{"index": 0, "kind": 3, "value": "4d"},
                                     {"index": 1, "kind": 0, "value": 255}])",
                                  1)),
                    "definition 1, the checking mask, is a number",
                    "#6 Drive Type Checking Mask lenght does not match"},
        WarningCase{"kind_code_as_a_byte_string",
                    Channel(R"({"index": 0, "kind": 3, "value": "01"})",
                            Units(R"(, "parameters": ["00", "40 01", "00"])", 1)),
                    "definition 0, the kind code, is a byte string, but the plug-in reads it as a "
                    "32-bit value",
                    "last failed host call: GetParameterValue(U0, 5)",
                    "",
                    {"no parameter 5, the last that the record reads"}},
        WarningCase{"channel_without_a_kind_code", Channel("", Units("", 1)),
                    "no definition 0, the channel's kind code",
                    "last failed host call: GetDefinitionValue(C, 0, 1)"},
        WarningCase{"kind_code_not_handled",
                    Channel(R"({"index": 0, "kind": 1, "value": 2})", Units("", 1)),
                    "kind code 2 is none that the plug-in handles",
                    "#1 Sub Unit object could not be created"},
        WarningCase{"channel_record_parameter_too_short",
                    R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}, )" +
                        kModuleDefinitions + R"(, "channels": [{"name": "C",
                        "status": {"kind1": "0x0002"}, "parameters": ["0a"],
                        "definitions": [{"index": 0, "kind": 1, "value": 3}]}]}]})",
                    "parameter 0 has 1 byte: the channel record's other bytes are the plug-in's "
                    "default 01 02 03 04",
                    "hex            0a 02 03 04"},
        WarningCase{"channel_record_parameter_too_long",
                    R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}, )" +
                        kModuleDefinitions + R"(, "channels": [{"name": "C",
                        "status": {"kind1": "0x0002"}, "parameters": ["0a 0b 0c 0d 0e"],
                        "definitions": [{"index": 0, "kind": 1, "value": 3}]}]}]})",
                    "parameter 0 has 5 bytes: the channel record is only its first 4",
                    "hex            0a 0b 0c 0d\n"},
        WarningCase{"module_byte_given_above_255",
                    Channel(kDriveKind, "",
                            ModuleDefinitions(R"({"index": 3, "kind": 1, "value": 300})",
                                              R"({"index": 0, "kind": 1, "value": 1})")),
                    "definition 3 is 300, but the module record reads it as a byte and gets 44",
                    "value3         44 (0x0000002c)"},
        WarningCase{"module_value_as_a_byte_string",
                    Channel(kDriveKind, "",
                            ModuleDefinitions(R"({"index": 3, "kind": 0, "value": 4})",
                                              R"({"index": 0, "kind": 3, "value": "01"})")),
                    "definition 0 is a byte string, but the module record reads it as a 32-bit "
                    "value",
                    "value0         0 (0x00000000)"},
        WarningCase{"module_byte_above_255_in_a_record_never_written",
                    UnchangedModule(ModuleDefinitions(R"({"index": 3, "kind": 1, "value": 300})",
                                                      R"({"index": 0, "kind": 1, "value": 1})"),
                                    ""),
                    "", "successful: closing message 4", "value3"},
        WarningCase{"empty_channel_of_a_kind_not_handled",
                    Channel(R"({"index": 0, "kind": 1, "value": 7})", ""),
                    "kind code 7 is none that the plug-in handles (0 drives, 1 special I/O, 3 a "
                    "channel without sub-units), but the channel has no sub-units: it reports "
                    "message 0, as for any empty channel, and the passes go on",
                    "#0 Drive Channel or Special IO Channel does not contain any sub units",
                    "unsuccessful"},
        WarningCase{"drives_past_the_limit_are_not_compiled",
                    Channel(kDriveKind, Units(R"(, "parameters": ["09"])" + kDriveDefinitions, 25)),
                    "25 drives: the plug-in takes at most 24", "#11 Too many Drives!", "#13"},
        WarningCase{"special_io_units_past_the_limit_are_not_compiled",
                    Channel(kSpecialIOKind, Units(R"(, "parameters": ["0b"])", 13)),
                    "13 special I/O units: the plug-in takes at most 12", "#12 ", "#14"},
        WarningCase{"a_unit_past_the_limit_that_the_file_marks_is_compiled",
                    Channel(kDriveKind, Units(R"(, "parameters": ["09"])", 24) +
                                            R"(, {"name": "X", "status": {"kind1": "0x0002"}, )"
                                            R"("parameters": ["09"]})"),
                    "25 drives: the plug-in takes at most 24",
                    "error   X  #13 Too many Datasets! Maximum number of Datasets is 8",
                    "",
                    {"parameter 0 gives 9 dataset entries, but a drive record has room for 8"}},
        WarningCase{"marked_module_without_definitions",
                    R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}}]})",
                    "no definition 0, which the module record reads: the host cannot answer that "
                    "read, and the plug-in ends the compilation with message 5",
                    "last failed host call: GetDefinitionValue(M, 0, 1)"},
        WarningCase{"marked_module_without_definition_6",
                    Channel(kDriveKind, "", ModuleDefinitionsUpTo5()),
                    "no definition 6, which the module record reads",
                    "last failed host call: GetDefinitionValue(M, 6, 1)"},
        WarningCase{"unmarked_module_without_definitions", R"({"modules": [{"name": "M"}]})", "",
                    "successful: closing message 4"},
        WarningCase{
            "nothing_compiled_after_the_module_record_fails",
            Channel(kDriveKind, Units(R"(, "parameters": ["09"])", 1), ModuleDefinitionsUpTo5()),
            "no definition 6, which the module record reads",
            "last failed host call: GetDefinitionValue(M, 6, 1)", "#13"},
        WarningCase{"drive_whose_last_fixed_parameter_is_null",
                    Channel(kDriveKind, Units(R"(, "parameters": ["00", "00", "", "", "", null])" +
                                                  kDriveDefinitions,
                                              1)),
                    "no parameter 5, the last that the record reads: the host cannot answer that "
                    "read, and the plug-in ends the compilation with message 5",
                    "last failed host call: GetParameterValue(U0, 5)"},
        WarningCase{"drive_without_parameters", Channel(kDriveKind, Units(kDriveDefinitions, 1)),
                    "no parameter 5, the last that the record reads",
                    "last failed host call: GetParameterValue(U0, 5)"},
        WarningCase{"drive_whose_null_fixed_parameter_a_dataset_entry_follows",
                    Channel(kDriveKind,
                            Units(R"(, "parameters": ["01", "00", "", "", "", null, "11 01 00"])" +
                                      kDriveDefinitions,
                                  1)),
                    "", "successful: closing message 4"},
        WarningCase{
            "drive_whose_last_dataset_entry_is_null",
            Channel(kDriveKind, Units(R"(, "parameters": ["01", "00", "", "", "", "", null])" +
                                          kDriveDefinitions,
                                      1)),
            "no parameter 6 (dataset entry 0), the last that the record reads",
            "last failed host call: GetParameterValue(U0, 6)"},
        WarningCase{"special_io_unit_whose_last_dataset_entry_is_null",
                    Channel(kSpecialIOKind,
                            Units(R"(, "parameters": ["02", "5a", "", "31 01 00", null])", 1)),
                    "no parameter 4 (dataset entry 1), the last that the record reads",
                    "last failed host call: GetParameterValue(U0, 4)"},
        WarningCase{"special_io_unit_with_a_null_dataset_entry_before_the_last",
                    Channel(kSpecialIOKind,
                            Units(R"(, "parameters": ["02", "5a", "", null, "31 01 00"])", 1)),
                    "", "successful: closing message 4"},
        WarningCase{"marked_drive_without_definitions",
                    Channel(kDriveKind, Units(kDriveParameters, 1)),
                    "no definition 0, the drive type: the host cannot answer that read",
                    "last failed host call: GetDefinitionValue(U0, 0, 3)"},
        WarningCase{
            "marked_drive_without_definition_1",
            Channel(kDriveKind,
                    Units(kDriveParameters +
                              R"(, "definitions": [{"index": 0, "kind": 3, "value": "4d"}])",
                          1)),
            "no definition 1, the checking mask",
            "last failed host call: GetDefinitionValue(U0, 1, 3)"},
        WarningCase{"unmarked_drive_without_definitions",
                    UnchangedModule(kModuleDefinitions, R"({"name": "C", "definitions": [)" +
                                                            kDriveKind + R"(], "units": [)" +
                                                            Units(kDriveParameters, 1) + "]}"),
                    "", "successful: closing message 4", "drive record"},
        WarningCase{"nothing_compiled_after_a_unit_fails",
                    Channel(kDriveKind, Units(kDriveParameters, 1) +
                                            R"(, {"name": "V", "parameters": ["09"]})"),
                    "no definition 0, the drive type",
                    "last failed host call: GetDefinitionValue(U0, 0, 3)", "#13"},
        WarningCase{"nothing_compiled_after_a_failed_analysis",
                    R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}, )" +
                        kModuleDefinitions + R"(, "channels": [{"name": "C"}, {"name": "D", )" +
                        R"("definitions": [)" + kDriveKind + R"(], "units": [)" +
                        Units(R"(, "parameters": ["09"])" + kDriveDefinitions, 25) + "]}]}]}",
                    "no definition 0, the channel's kind code",
                    "last failed host call: GetDefinitionValue(C, 0, 1)", "#11"},
        WarningCase{"channel_record_not_due",
                    R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}, )" +
                        kModuleDefinitions + R"(, "channels": [{"name": "C",
                        "parameters": ["0a"],
                        "definitions": [{"index": 0, "kind": 1, "value": 3}]}]}]})",
                    "", "successful: closing message 4", "hex            0a"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) {
        return std::string(info.param.label);
    });

// The warnings of standard error are in the JSON report and on the page
// too, for a file (read a module at a time) and standard input (read whole);
// a unit's name in them is the user's text, escaped on the page.
TEST(WarningTest, ReportAndPageCarryTheWarnings) {
    const std::string name = R"(<b>Drives & "1"</b>)";
    const std::string warned = R"({"modules": [{"name": "M", "status": {"kind0": "0x0001"}, )" +
                               kModuleDefinitions + R"(, "channels": [{"name": )" +
                               nlohmann::json(name).dump() + R"(, "definitions": [)" + kDriveKind +
                               R"(], "units": [)" + Units("", 25) + "]}]}]}";
    const std::string file = Scratch("warned.json");
    WriteFile(file, warned);
    const std::string what =
        "25 drives: the plug-in takes at most 24 in a channel; it reports message 11 and marks "
        "none of them";
    for (const bool fromInput : {false, true}) {
        SCOPED_TRACE(fromInput ? "standard input" : "file");
        const std::string source = fromInput ? "-" : file;
        const std::string input = fromInput ? warned : "";
        const Outcome json =
            RunHostCommand({"run", "--json", "--module", ModulePath(), source}, input);
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json report = nlohmann::json::parse(json.out);
        EXPECT_EQ(report["warnings"],
                  nlohmann::json::parse(R"([{"path": "$.modules[0].channels[0]", "unit": )" +
                                        nlohmann::json(name).dump() + R"(, "text": )" +
                                        nlohmann::json(what).dump() + "}]"));
        const Outcome page =
            RunHostCommand({"run", "--html", "-", "--module", ModulePath(), source}, input);
        ASSERT_EQ(page.status, 0) << page.err;
        EXPECT_NE(page.out.find("<section id=\"config-warnings\"><h2>Configuration warnings</h2>"
                                "<ul><li><code class=\"path\">$.modules[0].channels[0]</code> "
                                "<span class=\"warning-unit\" dir=\"auto\">&lt;b&gt;Drives "
                                "&amp; &quot;1&quot;&lt;/b&gt;</span>: " +
                                what + "</li></ul></section>"),
                  std::string::npos)
            << page.out;
        EXPECT_EQ(page.out.find(name), std::string::npos);
    }
    const Outcome quiet =
        RunHostCommand({"run", "--json", "--module", ModulePath(), Example("default.json")});
    EXPECT_EQ(nlohmann::json::parse(quiet.out)["warnings"], nlohmann::json::array());
    const Outcome quietPage =
        RunHostCommand({"run", "--html", "-", "--module", ModulePath(), Example("default.json")});
    EXPECT_EQ(quietPage.out.find("<section id=\"config-warnings\">"), std::string::npos);
}

TEST(WarningTest, NoExampleButThoseThatShowARefusalIsWarnedAbout) {
    for (const char* example :
         {"default.json", "extension-not-adjacent.json", "host-write-fault.json",
          "mask-length-mismatch.json", "missing-dataset-id.json", "unused-high-priority.json"}) {
        SCOPED_TRACE(example);
        const Outcome outcome = RunHostCommand({"validate", "--strict", Example(example)});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
    }
}

// ---- Positions.

TEST(PositionTest, ModulesDefaultToTheirIndexAndAGivenPositionStands) {
    const std::string module = R"("status": {"kind0": "0x0001"}, )" + kModuleDefinitions;
    const std::string file = Scratch("config.json");
    WriteFile(file, R"({"modules": [{"name": "A", )" + module + R"(}, {"name": "B", )" + module +
                        R"(}, {"name": "C", "position": 9, )" + module + "}]}");
    const Outcome outcome = RunHostCommand({"analyze", "--module", ModulePath(), file});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* line : {"A  #2 Ph NX640 successful analyze.  (position 0)",
                             "B  #2 Ph NX640 successful analyze.  (position 1)",
                             "C  #2 Ph NX640 successful analyze.  (position 9)"}) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n" << outcome.out;
    }
}

// ---- --save: a saved file carries the run on.

TEST(SaveTest, CommentsAreKeptOnEveryObject) {
    const std::string file = Scratch("config.json");
    const std::string saved = Scratch("saved.json");
    WriteFile(file, R"({"comment": "top", "modules": [{"name": "M", "comment": "module",
        "definitions": [{"index": 0, "kind": 1, "value": 1, "comment": "a definition"}],
        "channels": [{"name": "C", "comment": "channel", "units": [{"name": "U", "comment": "unit"}]}]}],
        "faults": [{"operation": "GetFirstChild", "call": 9, "comment": "a fault"}]})");
    ASSERT_EQ(RunHostCommand({"analyze", "--module", ModulePath(), "--save", saved, file}).status,
              1);
    const std::string text = ReadFile(saved);
    for (const char* comment :
         {"\"comment\": \"top\"", "\"comment\": \"module\"", "\"comment\": \"a definition\"",
          "\"comment\": \"channel\"", "\"comment\": \"unit\"", "\"comment\": \"a fault\""}) {
        EXPECT_NE(text.find(comment), std::string::npos) << comment << "\n" << text;
    }
    EXPECT_EQ(RunHostCommand({"validate", saved}).status, 0);
}

// A file may name its JSON schema for editors: every command takes it as it
// takes the file without it, and a saved file keeps it first, where the
// editor looks. A schema that is not a string is refused.
TEST(SaveTest, TheSchemaAFileNamesIsIgnoredAndKept) {
    const std::string plain = Scratch("plain.json");
    const std::string named = Scratch("named.json");
    const std::string saved = Scratch("saved.json");
    const std::string schema = R"("$schema": "https://example.org/nx640-config.json", )";
    WriteFile(plain, SmallConfig(""));
    WriteFile(named, "{" + schema + SmallConfig("").substr(1));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"validate"}, std::vector<std::string>{"validate", "--strict"},
          std::vector<std::string>{"run", "--module", ModulePath()},
          std::vector<std::string>{"analyze", "--module", ModulePath()},
          std::vector<std::string>{"compile", "--module", ModulePath(), "--json"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> withPlain = command;
        withPlain.push_back(plain);
        std::vector<std::string> withNamed = command;
        withNamed.push_back(named);
        const Outcome expected = RunHostCommand(withPlain);
        const Outcome outcome = RunHostCommand(withNamed);
        EXPECT_EQ(outcome.status, expected.status) << outcome.err;
        // The reports name their files.
        const auto renamed = [&](std::string text) {
            for (size_t at; (at = text.find(named)) != std::string::npos;) {
                text.replace(at, named.size(), plain);
            }
            return text;
        };
        EXPECT_EQ(renamed(outcome.out), expected.out);
        EXPECT_EQ(renamed(outcome.err), expected.err);
    }
    // From a file, read module by module, and from standard input, held whole.
    for (const bool fromInput : {false, true}) {
        SCOPED_TRACE(fromInput ? "standard input" : "file");
        std::remove(saved.c_str());
        const Outcome outcome = RunHostCommand(
            {"run", "--module", ModulePath(), "--save", saved, fromInput ? "-" : named},
            fromInput ? ReadFile(named) : "");
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(
            ReadFile(saved).rfind(
                "{\n  \"$schema\": \"https://example.org/nx640-config.json\",\n  \"modules\": [",
                0),
            0u)
            << ReadFile(saved);
        EXPECT_EQ(RunHostCommand({"validate", saved}).status, 0);
    }
    WriteFile(named, R"({"$schema": 7, "modules": [{"name": "M"}]})");
    const Outcome refused = RunHostCommand({"validate", named});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "nx640-host: " + named + ":1:13: $[\"$schema\"]: expected a string, got 7\n");
}

TEST(SaveTest, ARunFromTheSavedFileReportsTheSameAndSavesTheSameAgain) {
    const std::string first = Scratch("first.json");
    const std::string second = Scratch("second.json");
    const Outcome original =
        RunHostCommand({"run", "--module", ModulePath(), "--save", first, Example("default.json")});
    ASSERT_EQ(original.status, 0) << original.err;
    EXPECT_EQ(RunHostCommand({"validate", first}).status, 0);

    const Outcome again =
        RunHostCommand({"run", "--module", ModulePath(), "--save", second, first});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, original.out);
    EXPECT_EQ(ReadFile(second), ReadFile(first));
    EXPECT_FALSE(Exists(first + ".tmp-0"));
}

TEST(SaveTest, TheSavedFileHoldsWhatThePassesWrote) {
    const std::string saved = Scratch("saved.json");
    ASSERT_EQ(
        RunHostCommand({"run", "--module", ModulePath(), "--save", saved, Example("default.json")})
            .status,
        0);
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

TEST(SaveTest, AnalysisSavedThenCompiledGivesWhatOneRunGives) {
    const std::string whole = Scratch("whole.json");
    const std::string analysed = Scratch("analysed.json");
    const std::string compiled = Scratch("compiled.json");
    ASSERT_EQ(
        RunHostCommand({"run", "--module", ModulePath(), "--save", whole, Example("default.json")})
            .status,
        0);
    ASSERT_EQ(RunHostCommand({"analyze", "--module", ModulePath(), "--save", analysed,
                              Example("default.json")})
                  .status,
              0);
    EXPECT_EQ(ReadFile(analysed).find("compiledData"), std::string::npos);
    ASSERT_EQ(
        RunHostCommand({"compile", "--module", ModulePath(), "--save", compiled, analysed}).status,
        0);
    EXPECT_EQ(ReadFile(compiled), ReadFile(whole));
}

TEST(SaveTest, NothingIsSavedWhenThePlugInCannotBeActivated) {
    const std::string saved = Scratch("saved.json");
    WriteFile(saved, "as it was\n");
    EXPECT_EQ(RunHostCommand({"run", "--module", Example("no-such-module.so"), "--save", saved,
                              Example("default.json")})
                  .status,
              3);
    EXPECT_EQ(ReadFile(saved), "as it was\n");
}

// --save - prints the configuration where the report would go, from a file
// (read module by module), from standard input, and beside a page.
TEST(SaveTest, DashPrintsTheSavedFileInPlaceOfTheReport) {
    const std::string saved = Scratch("saved.json");
    const std::string page = Scratch("page.html");
    ASSERT_EQ(
        RunHostCommand({"run", "--module", ModulePath(), "--save", saved, Example("default.json")})
            .status,
        0);
    const std::string config = ReadFile(Example("default.json"));
    struct Case {
        const char* label;
        std::vector<std::string> options;
        const char* file;
    };
    const Case cases[] = {
        {"a file", {}, "default.json"},
        {"standard input", {}, nullptr},
        {"with a page", {"--html", page}, "default.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments = {"run", "--module", ModulePath(), "--save", "-"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(c.file != nullptr ? Example(c.file) : "-");
        const Outcome outcome = RunHostCommand(arguments, c.file != nullptr ? "" : config);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, ReadFile(saved));
        EXPECT_FALSE(Exists("-"));
    }
}

// The saved file is written a unit at a time; its bytes are those of the
// whole document built as a JSON value and printed with an indent of two.
struct SavedTextCase {
    const char* label;
    std::string text;  // a name and a comment
};
void PrintTo(const SavedTextCase& row, std::ostream* out) { *out << row.label; }

class SavedTextTest : public ::testing::TestWithParam<SavedTextCase> {};

TEST_P(SavedTextTest, IsTheWholeDocumentPrinted) {
    const std::string& text = GetParam().text;
    host::Config config;
    config.comment = text;
    host::UnitConfig module;
    module.name = text;
    module.comment = text;
    module.position = 65535;
    module.location = std::array<uint8_t, 16>{0x00, 0x01, 0xfe, 0xff};
    module.kind0 = 0xabcd;
    module.kind1 = 0x0002;
    module.definitions = {{"", -7, 0, 255, {}},
                          {text, 0, 1, 4294967295u, {}},
                          {"", 2, 3, 0, {0x4d, 0x31}},
                          {"", 3, 3, 0, {}}};
    module.parameters = {host::Bytes{}, std::nullopt, host::Bytes{0x0a, 0xb0}};
    module.unitData = std::vector<uint32_t>{0, 4294967295u};
    module.compiledData = host::Bytes{};
    host::UnitConfig channel;
    channel.name = text + " channel";
    channel.unitData = std::vector<uint32_t>{};
    host::UnitConfig unit;
    unit.name = text + " unit";
    unit.compiledData = host::Bytes{0x10};
    channel.children.push_back(unit);
    module.children.push_back(channel);
    host::UnitConfig empty;
    empty.name = "empty channel";
    module.children.push_back(empty);
    config.modules = {module, host::UnitConfig()};
    config.modules[1].name = "module without channels";

    using host::Json;
    Json definitions = Json::array();
    definitions.push_back({{"index", -7}, {"kind", 0}, {"value", 255}});
    Json commented = Json::object();
    if (!text.empty()) commented["comment"] = text;
    commented["index"] = 0;
    commented["kind"] = 1;
    commented["value"] = 4294967295u;
    definitions.push_back(commented);
    definitions.push_back({{"index", 2}, {"kind", 3}, {"value", "4d 31"}});
    definitions.push_back({{"index", 3}, {"kind", 3}, {"value", ""}});
    Json first = {{"name", text}};
    if (!text.empty()) first["comment"] = text;  // an empty comment is left out
    first["position"] = 65535;
    first["location"] = "00 01 fe ff 00 00 00 00 00 00 00 00 00 00 00 00";
    first["status"] = {{"kind0", "0xabcd"}, {"kind1", "0x0002"}};
    first["definitions"] = definitions;
    first["parameters"] = {"", nullptr, "0a b0"};
    first["unitData"] = {0, 4294967295u};
    first["compiledData"] = "";
    Json channelJson = {{"name", text + " channel"},
                        {"status", {{"kind0", "0x0000"}, {"kind1", "0x0000"}}},
                        {"unitData", Json::array()}};
    channelJson["units"] = {{{"name", text + " unit"},
                             {"status", {{"kind0", "0x0000"}, {"kind1", "0x0000"}}},
                             {"compiledData", "10"}}};
    Json emptyJson = {{"name", "empty channel"},
                      {"status", {{"kind0", "0x0000"}, {"kind1", "0x0000"}}},
                      {"units", Json::array()}};
    first["channels"] = {channelJson, emptyJson};
    Json second = {{"name", "module without channels"},
                   {"status", {{"kind0", "0x0000"}, {"kind1", "0x0000"}}},
                   {"channels", Json::array()}};
    Json document = Json::object();
    if (!text.empty()) document["comment"] = text;
    document["modules"] = {first, second};

    EXPECT_EQ(host::ConfigJson(config), document.dump(2) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Strings, SavedTextTest,
    ::testing::Values(SavedTextCase{"plain", "Conveyor 1"}, SavedTextCase{"empty", ""},
                      SavedTextCase{"quote_and_backslash", "say \"hi\" \\ there"},
                      SavedTextCase{"control_characters", "tab\there\nline\x01\x1f end"},
                      SavedTextCase{"delete_character", "rub\x7fout"},
                      SavedTextCase{"utf8", "F\xc3\xb6rderband \xe2\x86\x92 \xf0\x9f\x94\xa7"}),
    [](const ::testing::TestParamInfo<SavedTextCase>& info) {
        return std::string(info.param.label);
    });

// ---- Names that would turn the text report against its reader.

// Every name of a configuration (modules, channels, units) passed through f.
void RenameAll(nlohmann::json& units, const char* childrenKey, std::string (*f)(std::string_view)) {
    for (nlohmann::json& unit : units) {
        unit["name"] = f(unit["name"].get<std::string>());
        if (unit.contains(childrenKey)) RenameAll(unit[childrenKey], "units", f);
    }
}

// Line ends, a bell, a terminal escape and a right-to-left override in names
// are escaped as standard error escapes them, so the report reads as the
// report of the same file with those escapes typed into its names; a name of
// 10,000 characters is kept whole.
TEST(TextReportTest, NamesAreEscapedAsStandardErrorEscapesThem) {
    const std::string hostile =
        std::string(NX640_SOURCE_DIR) + "/tests/host/pages/hostile-names.json";
    nlohmann::json config = nlohmann::json::parse(ReadFile(hostile));
    RenameAll(config["modules"], "channels", &host::Printable);
    const std::string typed = Scratch("typed-escapes.json");
    WriteFile(typed, config.dump());
    for (const char* trace : {"", "--trace"}) {
        SCOPED_TRACE(*trace != '\0' ? trace : "plain");
        std::vector<std::string> arguments = {"run", "--module", ModulePath()};
        if (*trace != '\0') arguments.emplace_back(trace);
        std::vector<std::string> typedArguments = arguments;
        arguments.push_back(hostile);
        typedArguments.push_back(typed);
        const Outcome report = RunHostCommand(arguments);
        ASSERT_EQ(report.status, 0) << report.err;
        EXPECT_EQ(report.out, RunHostCommand(typedArguments).out);
        EXPECT_NE(report.out.find("  \\u202eEncoder  "), std::string::npos);
        // The channel is named by the host calls only.
        if (*trace != '\0') {
            EXPECT_NE(report.out.find("(Drives\\nsecond line\\u0007\\u001b[31m red)"),
                      std::string::npos);
        }
        EXPECT_NE(report.out.find(" " + std::string(10000, 'L') + " "), std::string::npos);
    }
}

// ---- --html: the page beside the report.

TEST(HtmlPageTest, FileBesideTheReportHoldsWhatDashPrints) {
    const std::string page = Scratch("page.html");
    for (const char* format : {"", "--json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> plain = {"run", "--module", ModulePath()};
        if (*format != '\0') plain.emplace_back(format);
        std::vector<std::string> withPage = plain;
        withPage.insert(withPage.end(), {"--html", page, Example("host-write-fault.json")});
        plain.push_back(Example("host-write-fault.json"));
        const Outcome report = RunHostCommand(plain);
        const Outcome both = RunHostCommand(withPage);
        EXPECT_EQ(both.status, 1) << both.err;
        EXPECT_EQ(both.out, report.out);
        EXPECT_EQ(ReadFile(page), RunHostCommand({"run", "--module", ModulePath(), "--html", "-",
                                                  Example("host-write-fault.json")})
                                      .out);
    }
}

// Fields the page does not know, a message number that is a number and a
// unit the configuration does not hold still show; nothing is lost.
TEST(HtmlPageTest, ReadsEventsTolerantly) {
    const host::LoadResult loaded = host::LoadConfigFile(Example("missing-dataset-id.json"));
    ASSERT_TRUE(loaded.ok());
    std::ostringstream out;
    host::HtmlReportSink sink(out, loaded.config);
    sink.Begin(
        {{"command", "run"}, {"plugin", {{"vendor", "V"}, {"name", "N"}, {"version", "1"}}}});
    const host::Json message = {{"event", "message"},
                                {"severity", "error"},
                                {"unit", "Encoder 1"},
                                {"number", 9},
                                {"text", "no id"}};
    const host::Json stranger = {{"event", "message"}, {"severity", "warning"}, {"unit", "#99"},
                                 {"number", "other"},  {"text", "who is it"},   {"values", 3}};
    sink.Module(
        {{"module", "NX640 Rack 1"},
         {"passes",
          {{{"pass", "compile"},
            {"events", {message, stranger, {{"event", "compiled data"}, {"unit", "Encoder 1"}}}},
            {"successful", false},
            {"hostFailure", {{"operation", "SetCompiledData"}}}}}}});
    sink.End({{"successful", false}});
    const std::string page = out.str();
    for (const char* part :
         {"<span class=\"num\">#9</span> <span class=\"text\">no id</span>",
          "<span class=\"unit-name\"><bdi>#99</bdi></span> <span class=\"kind\">not in the",
          "<span class=\"mark warning\">1 warning</span>",
          "hostFailure: <bdi>{&quot;operation&quot;:&quot;SetCompiledData&quot;}</bdi>",
          "<dt>error messages</dt><dd>1</dd>", "<dt>warning messages</dt><dd>1</dd>"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
}

// ---- One path for every input: standard input, a file, a page, a saved file.

// Twenty modules (more than a page writes open), then one with a channel of
// too many drives (a warning); faults on a unit of a later module and on
// every unit. The units are numbered per module: D7 is module 7's drive. A
// long comment puts the modules past the first part the reader takes.
std::string NumberedPlant() {
    std::string modules;
    for (size_t m = 0; m < 20; ++m) {
        std::string module = SmallConfig("");
        module = module.substr(module.find('[') + 1);
        module = module.substr(0, module.rfind(']'));
        for (const char* name : {"\"M\"", "\"D\"", "\"S\"", "\"Drives\"", "\"Special\""}) {
            const std::string from(name);
            const std::string to = from.substr(0, from.size() - 1) + std::to_string(m) + "\"";
            module.replace(module.find(from), from.size(), to);
        }
        modules += (modules.empty() ? "" : ", ") + module;
    }
    modules += R"(, {"name": "Warned", "status": {"kind0": "0x0001"}, )" + kModuleDefinitions +
               R"(, "channels": [{"name": "Many", "definitions": [)" + kDriveKind +
               R"(], "units": [)" + Units("", 25) + "]}]}";
    return R"({"comment": "numbered )" + std::string(70000, 'x') + R"(", "modules": [)" + modules +
           R"(], "faults": [{"operation": "GetParameterValue", "unit": "D7", "call": 2, "status": 5},
        {"operation": "GetFirstChild", "call": 40, "status": 7}]})";
}

// The text with every copy of name given as standard input's name.
std::string AsStandardInput(std::string text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), "<stdin>");
    }
    return text;
}

struct InputWayCase {
    const char* label;
    std::vector<std::string> arguments;  // the command and its options, --module added
    const char* written;                 // an option that writes a file, compared too; or null
    const char* shows;                   // what standard output or that file holds
};
void PrintTo(const InputWayCase& row, std::ostream* out) { *out << row.label; }

class InputWayTest : public ::testing::TestWithParam<InputWayCase> {};

// Standard input gives exactly the file's report, page, saved file, warnings
// (in file order), faults by unit order and exit status.
TEST_P(InputWayTest, StandardInputGivesWhatTheFileGives) {
    const InputWayCase& row = GetParam();
    const std::string plant = NumberedPlant();
    const std::string file = Scratch("numbered.json");
    WriteFile(file, plant);
    std::vector<std::string> arguments = row.arguments;
    if (arguments[0] != "validate")
        arguments.insert(arguments.begin() + 1, {"--module", ModulePath()});
    const std::string written = Scratch(std::string(row.label) + ".written");
    if (row.written != nullptr) arguments.insert(arguments.end(), {row.written, written});
    std::vector<std::string> fromInputArguments = arguments;
    arguments.push_back(file);
    fromInputArguments.emplace_back("-");

    const Outcome fromFile = RunHostCommand(arguments);
    const std::string fileWritten = row.written != nullptr ? ReadFile(written) : "";
    std::remove(written.c_str());
    const Outcome fromInput = RunHostCommand(fromInputArguments, plant);
    EXPECT_EQ(fromInput.status, fromFile.status) << fromInput.err;
    EXPECT_EQ(fromInput.out, AsStandardInput(fromFile.out, file));
    EXPECT_EQ(fromInput.err, AsStandardInput(fromFile.err, file));
    EXPECT_NE(fromFile.err.find("25 drives"), std::string::npos) << fromFile.err;
    EXPECT_NE((fromFile.out + fileWritten).find(row.shows), std::string::npos);
    if (row.written != nullptr) {
        EXPECT_EQ(ReadFile(written), fileWritten);
        std::remove(written.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, InputWayTest,
    ::testing::Values(
        InputWayCase{"run_text", {"run"}, nullptr, "module M19"},
        InputWayCase{"run_json_trace", {"run", "--json", "--trace"}, nullptr, "\"GetFirstChild\""},
        InputWayCase{"analyze", {"analyze", "--json"}, nullptr, "\"Warned\""},
        InputWayCase{"compile", {"compile"}, nullptr, "module M19"},
        InputWayCase{"page_on_standard_output", {"run", "--html", "-"}, nullptr, "id=\"u77\"><h3>"},
        InputWayCase{"page_file", {"run", "--json"}, "--html", "id=\"u77\"><h3>"},
        InputWayCase{"saved_on_standard_output", {"run", "--save", "-"}, nullptr, "\"numbered xx"},
        InputWayCase{"saved_file_beside_a_page", {"run", "--html", "-"}, "--save", "\"D19\""},
        InputWayCase{"validate", {"validate"}, nullptr, "21 modules"},
        InputWayCase{"validate_strict", {"validate", "--strict"}, nullptr, "1 warning"}),
    [](const ::testing::TestParamInfo<InputWayCase>& info) {
        return std::string(info.param.label);
    });

// A module as a saved file writes it, to compare modules whole.
std::string ModuleText(const host::UnitConfig& module) {
    std::ostringstream out;
    host::ConfigWriter writer(out);
    writer.Begin("");
    writer.Module(module);
    writer.End({});
    return out.str();
}

size_t UnitsIn(const host::UnitConfig& unit) {
    size_t units = 1;
    for (const host::UnitConfig& child : unit.children) units += UnitsIn(child);
    return units;
}

// Two sources pulled side by side, a module from each in turn into one
// reused unit, give each file's modules as the whole model holds them, and
// each module's place among the file's units.
TEST(ModuleSourceTest, TwoSourcesPulledInTurnGiveEachFilesModules) {
    const std::string texts[2] = {
        NumberedPlant(), SmallConfig(R"({"operation": "GetFirstChild", "call": 1, "status": 7})")};
    std::istringstream inputs[2] = {std::istringstream(texts[0]), std::istringstream(texts[1])};
    host::ModuleSource sources[2];
    host::Config wholes[2];
    for (size_t side = 0; side < 2; ++side) {
        ASSERT_TRUE(sources[side].Read("-", inputs[side], host::ModuleSource::Keep::kModules));
        host::LoadResult whole = host::LoadConfigText(texts[side], "whole");
        ASSERT_TRUE(whole.ok());
        wholes[side] = std::move(whole.config);
        EXPECT_EQ(sources[side].size(), wholes[side].modules.size());
        EXPECT_EQ(sources[side].faults().size(), wholes[side].faults.size());
        EXPECT_EQ(sources[side].comment(), wholes[side].comment);
    }
    size_t firstUnits[2] = {0, 0};
    host::UnitConfig module;
    for (size_t index = 0; index < sources[0].size() || index < sources[1].size(); ++index) {
        for (size_t side = 0; side < 2; ++side) {
            if (index >= sources[side].size()) continue;
            SCOPED_TRACE("side " + std::to_string(side) + ", module " + std::to_string(index));
            sources[side].Take(index, &module);
            const host::UnitConfig& expected = wholes[side].modules[index];
            EXPECT_EQ(ModuleText(module), ModuleText(expected));
            EXPECT_EQ(sources[side].FirstUnit(index), firstUnits[side]);
            firstUnits[side] += UnitsIn(expected);
        }
    }
    EXPECT_EQ(firstUnits[0], 20 * 5 + 2 + 25);
}

// A page made a module at a time names and places every unit as a page made
// from the whole configuration: each unit's anchor is its place among all
// the file's units, a unit of another module is one the module does not hold.
TEST(HtmlPageTest, ModuleByModuleAsFromTheWholeConfiguration) {
    const std::string file = Scratch("numbered.json");
    WriteFile(file, NumberedPlant());
    const Outcome page = RunHostCommand({"run", "--html", "-", "--module", ModulePath(), file});
    const Outcome json = RunHostCommand({"run", "--json", "--module", ModulePath(), file});
    ASSERT_EQ(page.status, json.status) << page.err;
    const host::LoadResult loaded = host::LoadConfigFile(file);
    ASSERT_TRUE(loaded.ok());
    const host::Json report = host::Json::parse(json.out);
    std::ostringstream whole;
    host::HtmlReportSink sink(whole, loaded.config);
    sink.Begin(report);
    for (const host::Json& module : report["modules"]) sink.Module(module);
    sink.End(report);
    EXPECT_EQ(page.out, whole.str());
    // Five units a module: module 15's drive and module 19 (written folded)
    // by their places among the file's units.
    for (const char* part : {"id=\"u77\"><h3><span class=\"unit-name\"><bdi>D15</bdi>",
                             "href=\"#u95\"><bdi>M19</bdi>"}) {
        EXPECT_NE(page.out.find(part), std::string::npos) << part;
    }
}

// ---- Activation by class id, through the registry.

TEST(ActivationTest, ByClassIdOnceRegisteredAndNotAfterwards) {
    testsupport::RegistrySandbox sandbox;
    const Outcome unregistered = RunHostCommand({"run", Example("default.json")});
    EXPECT_EQ(unregistered.status, 3);
    EXPECT_NE(unregistered.err.find("not registered"), std::string::npos) << unregistered.err;

    ASSERT_EQ(RunHostCommand({"register", ModulePath()}).status, 0);
    const Outcome registered = RunHostCommand({"run", Example("default.json")});
    EXPECT_EQ(registered.status, 0) << registered.err;
    EXPECT_EQ(registered.out, ReadFile(Example("expected/default.txt")));

    ASSERT_EQ(RunHostCommand({"unregister"}).status, 0);
    EXPECT_EQ(RunHostCommand({"run", Example("default.json")}).status, 3);
}

#ifndef _WIN32
// A registry that cannot be read is named with its problem, and registering
// is not suggested: it would fail the same way.
TEST(ActivationTest, ARegistryThatCannotBeReadIsNamedWithItsProblem) {
    testsupport::RegistrySandbox sandbox;
    const std::string relative = "nx640-host-relative.reg";
    struct Case {
        const char* label;
        const char* content;   // the registry file; null: a folder in its place
        const char* variable;  // NX640_REGISTRY instead of the sandbox's file; null: the file
        std::string problem;   // a part of the message
    };
    for (const Case& c : {
             Case{"damaged", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID\n", nullptr,
                  sandbox.file() + ":3: a key line must end with ']'"},
             Case{"empty", "", nullptr,
                  sandbox.file() + ":1: the file is empty: it must begin with the line REGEDIT4"},
             Case{"a folder", nullptr, nullptr,
                  "cannot read the registry file " + sandbox.file() + ": Is a directory"},
             Case{"relative variable", "REGEDIT4\n", relative.c_str(),
                  "NX640_REGISTRY is the relative path \"" + relative + "\""},
             Case{"empty variable", "REGEDIT4\n", "", "NX640_REGISTRY is set but empty"},
         }) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(sandbox.file());
        if (c.content != nullptr) {
            WriteFile(sandbox.file(), c.content);
        } else {
            std::filesystem::create_directory(sandbox.file());
        }
        if (c.variable != nullptr) setenv("NX640_REGISTRY", c.variable, 1);
        const Outcome outcome = RunHostCommand({"run", Example("default.json")});
        setenv("NX640_REGISTRY", sandbox.file().c_str(), 1);
        EXPECT_EQ(outcome.status, 3);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("nx640-host: the plug-in could not be activated: ", 0), 0u)
            << outcome.err;
        EXPECT_NE(outcome.err.find(c.problem), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("register"), std::string::npos) << outcome.err;
        if (c.content != nullptr) {
            EXPECT_EQ(ReadFile(sandbox.file()), c.content);
        }
    }
    std::filesystem::remove_all(sandbox.file());
}
#endif

}  // namespace
