// nx640-host on a plant of thousands of modules and on hostile files: a
// --save round trip, the nesting limit, and running out of memory (in process
// with an operator new that fails once, and natively as a program whose
// address space is capped).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ios>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#ifdef NX640_CAPPED_PROGRAM_TESTS
#include <sys/wait.h>
#endif

#include "tests/support/host_command.h"
#include "tests/support/loaded_module.h"
#include "tests/support/replaced_allocator.h"
#include "tests/support/scratch_files.h"
#include "tools/host/cli/diff/growing_output.h"
#include "tools/host/cli/host_app.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

constexpr char kOutOfMemory[] =
    "nx640-host: out of memory: the configuration and its report need more memory than this "
    "process can have\n";

using Outcome = testsupport::HostOutcome;
using testsupport::ModulePath;
using testsupport::RunHostCommand;

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::Scratch;
using testsupport::WriteFile;

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// A plant of changed modules, each with a drive channel of two drives and a
// special I/O channel of one unit: the compilation writes four records.
constexpr size_t kRecordsPerModule = 3;  // two drives, one special I/O unit
std::string Plant(size_t modules) {
    std::string text = "{\"modules\": [\n";
    for (size_t m = 0; m < modules; ++m) {
        const std::string p = "M" + std::to_string(m);
        text += std::string(m == 0 ? "" : ",\n") + R"({"name": ")" + p +
                R"(", "status": {"kind0": "0x0008"},
 "definitions": [{"index": 0, "kind": 1, "value": 1}, {"index": 1, "kind": 1, "value": 2},
   {"index": 2, "kind": 1, "value": 3}, {"index": 3, "kind": 0, "value": 4},
   {"index": 4, "kind": 1, "value": 5}, {"index": 5, "kind": 0, "value": 6},
   {"index": 6, "kind": 1, "value": 7}],
 "channels": [
  {"name": ")" + p +
                R"(.C0", "definitions": [{"index": 0, "kind": 1, "value": 0}], "units": [
    {"name": ")" +
                p + R"(.D0", "parameters": ["00", "01", "21 22", "31 32", "41 42", "51 52"],
     "definitions": [{"index": 0, "kind": 3, "value": "aa"}, {"index": 1, "kind": 3, "value": "ff"}]},
    {"name": ")" +
                p + R"(.D1", "parameters": ["00", "02", "21 22", "31 32", "41 42", "51 52"],
     "definitions": [{"index": 0, "kind": 3, "value": "bb"}, {"index": 1, "kind": 3, "value": "ff"}]}]},
  {"name": ")" + p +
                R"(.C1", "definitions": [{"index": 0, "kind": 1, "value": 1}], "units": [
    {"name": ")" +
                p + R"(.S0", "parameters": ["00", "5a", ""]}]}]})";
    }
    return text + "\n]}\n";
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// ---- --save on a plant of thousands of modules.

TEST(LargePlantTest, SaveRoundTripKeepsEveryRecordAndReachesAFixedPoint) {
    constexpr size_t kModules = 3000;
    const std::string plant = Scratch("plant.json");
    const std::string first = Scratch("first.json");
    const std::string second = Scratch("second.json");
    WriteFile(plant, Plant(kModules));

    const Outcome run = RunHostCommand({"run", "--module", ModulePath(), "--save", first, plant});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("summary: 6000 of 6000 passes closed successfully"), std::string::npos);

    const Outcome valid = RunHostCommand({"validate", first});
    EXPECT_EQ(valid.status, 0) << valid.err;
    EXPECT_EQ(valid.out,
              first + ": valid: 3000 modules, 6000 channels, 9000 sub-units, 0 faults\n");
    const std::string saved = ReadFile(first);
    // Every drive and special I/O unit of every module, the last included.
    EXPECT_EQ(Count(saved, "\"compiledData\""), kModules * kRecordsPerModule);
    const size_t last = saved.find("\"name\": \"M2999.S0\"");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(saved.find("\"compiledData\"", last), std::string::npos);

    const Outcome again =
        RunHostCommand({"run", "--module", ModulePath(), "--save", second, first});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(second), saved);
    std::remove(plant.c_str());
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// ---- Nesting deeper than the limit: refused where it starts, nothing more.

struct DeepFile {
    const char* label;
    std::string text;
    std::string where;  // ":line:column: path: " after the file name
};
void PrintTo(const DeepFile& row, std::ostream* out) { *out << row.label; }

class DepthLimitTest : public ::testing::TestWithParam<DeepFile> {};

TEST_P(DepthLimitTest, IsRefusedAtTheFirstLevelTooDeep) {
    const DeepFile& deep = GetParam();
    const std::string file = Scratch("deep.json");
    WriteFile(file, deep.text);
    const std::string save = Scratch("saved.json");
    std::remove(save.c_str());
    const std::string expected =
        "nx640-host: " + file + deep.where + "nested deeper than 100 levels\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"validate", file},
          std::vector<std::string>{"run", "--json", "--module", ModulePath(), "--save", save,
                                   file}}) {
        const Outcome outcome = RunHostCommand(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments[0];
        EXPECT_EQ(outcome.err, expected) << arguments[0];
        EXPECT_EQ(outcome.out, "") << arguments[0];
    }
    EXPECT_FALSE(Exists(save));
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DepthLimitTest,
    ::testing::Values(DeepFile{"arrays", Repeat("[", 100000) + Repeat("]", 100000),
                               ":1:101: $" + Repeat("[0]", 100) + ": "},
                      DeepFile{"objects", Repeat("{\"a\":", 100000) + "1" + Repeat("}", 100000),
                               ":1:501: $" + Repeat(".a", 100) + ": "},
                      DeepFile{"unclosed", "{\"modules\": " + Repeat("[", 100000),
                               ":1:112: $.modules" + Repeat("[0]", 99) + ": "},
                      DeepFile{"in_a_unit",
                               "{\"modules\": [{\"name\": \"M\",\n \"x\": " + Repeat("[", 200),
                               ":2:104: $.modules[0].x" + Repeat("[0]", 97) + ": "}),
    [](const ::testing::TestParamInfo<DeepFile>& info) { return std::string(info.param.label); });

TEST(DepthLimitTest, OneHundredLevelsAreRead) {
    const std::string file = Scratch("deep.json");
    WriteFile(file, "{\"modules\": [{\"name\": \"M\", \"x\": " + Repeat("[", 97) + Repeat("]", 97) +
                        "}]}");
    const Outcome outcome = RunHostCommand({"validate", file});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "nx640-host: " + file +
                               ":1:28: $.modules[0].x: unknown field \"x\" in a module object: "
                               "expected name, comment, position, location, status, definitions, "
                               "parameters, unitData, compiledData, channels\n");
}

// ---- Out of memory.

struct MemoryCase {
    const char* label;
    std::vector<std::string> arguments;  // the file is appended
};
void PrintTo(const MemoryCase& row, std::ostream* out) { *out << row.label; }

class OutOfMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemoryTest, IsAMessageAndItsOwnExitStatus) {
    const std::string plant = Scratch("plant.json");
    const std::string save = Scratch("saved.json");
    std::remove(save.c_str());
    WriteFile(plant, Plant(200));
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "MODULE") argument = ModulePath();
        if (argument == "SAVE") argument = save;
    }
    arguments.push_back(plant);

    testsupport::FailAllocationBeyond(size_t{256} * 1024);
    const Outcome outcome = RunHostCommand(arguments);
    const bool failed = testsupport::DisarmAllocationFailure();

    ASSERT_TRUE(failed) << "the budget was never exceeded";
    EXPECT_EQ(outcome.status, host::kExitOutOfMemory);
    EXPECT_EQ(outcome.err, kOutOfMemory);
    EXPECT_FALSE(Exists(save));
    // The host let go of the configuration on the way out: on Windows a file
    // still open cannot be removed.
    EXPECT_EQ(std::remove(plant.c_str()), 0) << "the configuration is still open";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OutOfMemoryTest,
    ::testing::Values(MemoryCase{"validate", {"validate"}},
                      MemoryCase{"run_json", {"run", "--json", "--module", "MODULE"}},
                      MemoryCase{"run_save", {"run", "--module", "MODULE", "--save", "SAVE"}}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.label); });

// Memory running out at any point of a run with --html, from reading the
// file to the end of the page: the budget doubles until the run completes.
// The old page stays whole and no temporary file is left.
TEST(OutOfMemoryTest, TheOldPageStaysWholeWhereverMemoryRunsOut) {
    const std::string plant = Scratch("plant.json");
    const std::string page = Scratch("page.html");
    const std::string oldPage = "<p>the old page</p>\n";
    WriteFile(plant, Plant(50));
    size_t failures = 0;
    for (size_t budget = size_t{64} * 1024;; budget *= 2) {
        SCOPED_TRACE(budget);
        ASSERT_LT(budget, size_t{1} << 30) << "the run never completed";
        WriteFile(page, oldPage);
        testsupport::FailAllocationBeyond(budget);
        const Outcome outcome =
            RunHostCommand({"run", "--module", ModulePath(), "--html", page, plant});
        if (!testsupport::DisarmAllocationFailure()) {
            EXPECT_EQ(outcome.status, host::kExitSuccess) << outcome.err;
            EXPECT_NE(ReadFile(page), oldPage);
            break;
        }
        ++failures;
        EXPECT_EQ(outcome.status, host::kExitOutOfMemory);
        const std::string left = ReadFile(page);
        EXPECT_TRUE(left == oldPage) << "the page holds " << left.size() << " bytes";
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(page).parent_path())) {
            EXPECT_EQ(entry.path().filename().string().rfind("page.html.tmp-", 0),
                      std::string::npos)
                << entry.path();
        }
    }
    EXPECT_GT(failures, 3u);
    std::remove(page.c_str());
    std::remove(plant.c_str());
}

// Memory running out at every step of a run whose report, page or saved file
// goes to standard output, the budget raised a little at a time (doubling
// would step over most of the writing) until the run completes: whatever
// was being written, the run ends with the out-of-memory status and
// message, and no exception leaves the program.
class OutOfMemoryOnOutputTest : public ::testing::TestWithParam<MemoryCase> {
  protected:
    // The row's command line on a small plant, as the program gets it.
    void SetUp() override {
        WriteFile(plant_, Plant(2));
        arguments_ = GetParam().arguments;
        for (std::string& argument : arguments_) {
            if (argument == "MODULE") argument = ModulePath();
            if (argument == "PLANT") argument = plant_;
        }
        arguments_.push_back(plant_);
        argv_ = {"nx640-host"};
        for (const std::string& argument : arguments_) argv_.push_back(argument.c_str());
#ifdef _WIN32
        // Every step loads and unloads the module. On Windows each load of
        // the module takes a thread-local storage index that unloading it
        // does not give back: after some thousand loads the process has none
        // left and the next load aborts it. Held loaded here, the module is
        // not loaded anew.
        held_.emplace(ModulePath());
        ASSERT_TRUE(held_->loaded()) << held_->error();
#endif
    }
    void TearDown() override { std::remove(plant_.c_str()); }

    const std::string plant_ = Scratch("small_plant.json");
    std::vector<std::string> arguments_;
    std::vector<const char*> argv_;
#ifdef _WIN32
    std::optional<testsupport::LoadedModule> held_;
#endif
};

// The steps of the budget and of the room on standard output. A sanitizer
// build runs a step some twenty times slower: it takes larger steps, which
// still stop the run all through its reading and writing, and spends its time
// on what it is for, the memory errors on those paths.
#ifdef NX640_SANITIZED_TESTS
constexpr size_t kBudgetStep = 1031;
constexpr size_t kRoomStep = 13;
#else
constexpr size_t kBudgetStep = 256;
constexpr size_t kRoomStep = 3;
#endif

TEST_P(OutOfMemoryOnOutputTest, EndsWithItsStatusAtEveryStep) {
    size_t failures = 0;
    for (size_t budget = 0;; budget += kBudgetStep) {
        SCOPED_TRACE(budget);
        ASSERT_LT(budget, size_t{16} << 20) << "the run never completed";
        // The streams made before the budget is armed: only the program
        // itself runs out.
        std::istringstream in;
        host::GrowingStringOutput out;
        std::ostringstream err;
        int status = -1;
        testsupport::FailAllocationBeyond(budget);
        try {
            status = host::RunHost(static_cast<int>(argv_.size()), argv_.data(), in, out, err);
        } catch (const std::exception& e) {
            testsupport::DisarmAllocationFailure();
            FAIL() << "an exception left the program: " << e.what();
        }
        if (!testsupport::DisarmAllocationFailure()) {
            EXPECT_EQ(status, host::kExitSuccess) << err.str();
            EXPECT_FALSE(out.text().empty());
            break;
        }
        ++failures;
        ASSERT_EQ(status, host::kExitOutOfMemory) << err.str();
        ASSERT_EQ(err.str(), kOutOfMemory);
    }
    // The steps reached well into the writing, not only the reading.
    EXPECT_GT(failures * kBudgetStep, 20u * 256);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutOfMemoryOnOutputTest,
    ::testing::Values(MemoryCase{"text", {"run", "--module", "MODULE"}},
                      MemoryCase{"text_trace", {"run", "--trace", "--module", "MODULE"}},
                      MemoryCase{"json", {"run", "--json", "--module", "MODULE"}},
                      MemoryCase{"page", {"run", "--html", "-", "--module", "MODULE"}},
                      MemoryCase{"save", {"run", "--save", "-", "--module", "MODULE"}},
                      MemoryCase{"validate", {"validate"}},
                      MemoryCase{"diff", {"diff", "--module", "MODULE", "PLANT"}}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.label); });

// Standard output whose memory runs out after `room` bytes: the write that
// goes beyond throws std::bad_alloc, as a growing in-memory output does.
class FullOutputBuffer : public std::streambuf {
  public:
    explicit FullOutputBuffer(size_t room) : room_(room) {}
    const std::string& text() const { return text_; }

  protected:
    int_type overflow(int_type character) override {
        if (traits_type::eq_int_type(character, traits_type::eof())) return 0;
        const char byte = traits_type::to_char_type(character);
        xsputn(&byte, 1);
        return character;
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        if (text_.size() + static_cast<size_t>(count) > room_) throw std::bad_alloc();
        text_.append(data, static_cast<size_t>(count));
        return count;
    }

  private:
    size_t room_;
    std::string text_;
};

// The report, page or saved file that runs out of memory at every step of
// its writing to standard output (a stream that throws, as the tests' own
// in-memory output does) ends the run with the out-of-memory status and
// message, not with an exception.
TEST_P(OutOfMemoryOnOutputTest, WritingEndsWithItsStatusAtEveryStep) {
    size_t failures = 0;
    for (size_t room = 0;; room += kRoomStep) {
        SCOPED_TRACE(room);
        ASSERT_LT(room, size_t{1} << 20) << "the output never completed";
        std::istringstream in;
        FullOutputBuffer buffer(room);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);
        std::ostringstream err;
        int status = -1;
        try {
            status = host::RunHost(static_cast<int>(argv_.size()), argv_.data(), in, out, err);
        } catch (const std::exception& e) {
            FAIL() << "an exception left the program: " << e.what();
        }
        if (status != host::kExitOutOfMemory) {
            EXPECT_EQ(status, host::kExitSuccess) << err.str();
            EXPECT_EQ(err.str(), "");
            break;
        }
        ++failures;
        ASSERT_EQ(err.str(), kOutOfMemory);
        ASSERT_LE(buffer.text().size(), room);
    }
    // More than the first 60 bytes of the output were cut short.
    EXPECT_GT(failures * kRoomStep, 20u * 3);
}

TEST(OutOfMemoryTest, AHostCallAnswersItAndNoExceptionReachesThePlugIn) {
    unittree::UnitTree tree;
    tree.AddRoot("M");
    unittree::TreeHost host(tree);
    IPhMessageLog* log = &host;
    const std::string text = "a message long enough to need the heap";
    UnitLocation location{};

    testsupport::FailAllocationBeyond(0);
    const HRESULT result = log->ReportInfo(location, static_cast<uint16_t>(text.size()),
                                           text.c_str(), 0, 0xffff, 0xffff, 0xffff);
    const bool failed = testsupport::DisarmAllocationFailure();

    ASSERT_TRUE(failed) << "the call allocated nothing";
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_TRUE(host.outOfMemory());
    // Memory back, the host answers again.
    EXPECT_EQ(log->ReportInfo(location, static_cast<uint16_t>(text.size()), text.c_str(), 0, 0xffff,
                              0xffff, 0xffff),
              S_OK);
}

#ifdef NX640_CAPPED_PROGRAM_TESTS
// The program itself with its address space capped (natively: ulimit has no
// meaning for a program under Wine).
struct Capped {
    int status = -1;
    std::string out;
    std::string err;
};

Capped RunCapped(size_t kilobytes, const std::string& arguments) {
    const std::string out = Scratch("capped.out");
    const std::string err = Scratch("capped.err");
    const std::string command = "bash -c 'ulimit -v " + std::to_string(kilobytes) + "; exec " +
                                testsupport::ProgramFolder() + "nx640-host " + arguments + "' >" +
                                out + " 2>" + err;
    const int status = std::system(command.c_str());
    Capped capped;
    capped.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    capped.out = ReadFile(out);
    capped.err = ReadFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return capped;
}

TEST(CappedProgramTest, RunningOutOfAddressSpaceIsExitStatus4) {
    const std::string plant = Scratch("plant.json");
    const std::string save = Scratch("saved.json");
    const std::string page = Scratch("page.html");
    std::remove(save.c_str());
    WriteFile(plant, Plant(20000));
    // 32 MB: room for the program and its libraries (as below), less than a
    // run of this plant (its file has 19 MB) with a page and a saved file
    // needs for its packed modules, the units' names and the results kept.
    const Capped capped = RunCapped(size_t{32} * 1024, "run --module " + ModulePath() + " --html " +
                                                           page + " --save " + save + " " + plant);
    EXPECT_EQ(capped.status, host::kExitOutOfMemory) << capped.err;
    EXPECT_EQ(capped.err, kOutOfMemory);
    EXPECT_FALSE(Exists(save));
    std::remove(plant.c_str());
    std::remove(page.c_str());
}

TEST(CappedProgramTest, A100000LevelFileIsRefusedInLittleMemory) {
    const std::string file = Scratch("deep.json");
    WriteFile(file, Repeat("[", 100000) + Repeat("]", 100000));
    // 32 MB for the program, its libraries and the refusal.
    const Capped capped = RunCapped(size_t{32} * 1024, "validate " + file);
    EXPECT_EQ(capped.status, 2) << capped.err;
    EXPECT_EQ(capped.err, "nx640-host: " + file + ":1:101: $" + Repeat("[0]", 100) +
                              ": nested deeper than 100 levels\n");
}
#endif

}  // namespace
