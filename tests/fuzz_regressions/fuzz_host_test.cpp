// The fuzzed host (fuzz/fuzz_host.h) outside the fuzzer: its rules catch a
// plug-in that breaks them, and every seed of its corpus runs the plug-in
// without breaking one, on every leg of the suite.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/host_script.h"
#include "fuzz/plugin_run.h"

namespace {

using fuzzhost::Answer;
using fuzzhost::FuzzHost;
using fuzzhost::Phase;
using fuzzhost::ScriptWriter;

// Plays the plug-in's side of a compilation against a FuzzHost and checks which broken rules the
// host reports. A ScriptWriter lays down answers in the order in which the host calls will use
// them, ScriptedHost hands the finished bytes to a FuzzHost, and the host reports through this
// callback, whose untyped context is the vector that gathers the texts. Script and calls must stay
// in step, or an answer meant for one call is taken by another. The last test runs the real
// plug-in through RunPlugin instead, once for each corpus file.
void Collect(const std::string& what, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(what);
}

// A host answering from a script, whose broken rules are collected.
struct ScriptedHost {
    explicit ScriptedHost(const ScriptWriter& writer)
        : input(writer.Finish()), host(input.data(), input.size(), Collect, &violations) {}
    std::vector<uint8_t> input;
    std::vector<std::string> violations;
    // Must stay the last member: members are initialised in declaration order, and the host's
    // constructor is given input's buffer and the address of violations.
    FuzzHost host;
};

Answer Success() { return Answer{}; }

// Answers for a compilation that reads a drive channel's kind code and then
// one drive's parameters 0 to 5 and its two definition values: 2-byte fixed
// parameters, a 1-byte drive type and mask, no datasets. Its record is
// 08 01, 8 fixed bytes, type, mask, three mask bytes: 15 bytes.
ScriptWriter DriveScript() {
    ScriptWriter writer;
    writer.WriteAnswer(Success());  // classification read: kind 0
    writer.SmallNumber(0, FuzzHost::kKindLimit);
    const uint8_t none[1] = {0};  // no datasets, no template
    const uint8_t bytes[2] = {0x21, 0x22};
    // Indexes 0 and 1 deliver a single byte of 0. Indexes 2 to 5 deliver 21 22 each, which gives
    // the record's fixed block of 4 times 2 = 8 bytes.
    for (int index = 0; index < 6; ++index) {
        writer.WriteAnswer(Success());
        // The length also bounds Fill's read: none holds one byte, so indexes 0 and 1 must not ask
        // for two.
        const uint8_t length = index < 2 ? 1 : 2;
        writer.Byte(length);
        writer.Fill(index < 2 ? none : bytes, length);
    }
    // Both values are the single byte 0x21. They become record bytes 10 and 11, the drive type and
    // the mask.
    for (int index = 0; index < 2; ++index) {
        writer.WriteAnswer(Success());
        writer.Byte(1);
        writer.Fill(bytes, 1);
    }
    writer.WriteAnswer(Success());  // the record write
    return writer;
}

// Plays the plug-in's reads of DriveScript, then hands over record.
std::vector<std::string> HandOverDriveRecord(const std::vector<uint8_t>& record) {
    ScriptedHost scripted(DriveScript());
    FuzzHost& host = scripted.host;
    host.SetPhase(Phase::Compile);
    // The status is passed to each call but not examined; the outcome of this helper is the list
    // of violations alone.
    int32_t status = 0;
    uint32_t kind = 0;
    uint16_t length = 0;
    host.GetDefinitionValue(1, 0, 1, &kind, &length, &status);
    // The delivered values are dropped, because the record under test is built by hand. The reads
    // still have to be made, so that the host has delivered something to compare the record with.
    for (int32_t index = 0; index < 6; ++index) {
        const uint8_t* data = nullptr;
        uint8_t size = 0;
        host.GetParameterValue(2, index, &data, &size, 0, &status);
    }
    for (int32_t index = 0; index < 2; ++index) {
        const uint8_t* bytes = nullptr;
        host.GetDefinitionValue(2, index, 3, &bytes, &length, &status);
    }
    host.SetCompiledData(2, record.data(), static_cast<int32_t>(record.size()), &status);
    return scripted.violations;
}

// The record that DriveScript's answers make, with one change.
std::vector<uint8_t> DriveRecord(size_t offset = 0, uint8_t value = 8, size_t size = 15) {
    std::vector<uint8_t> record = {0x08, 0x01, 0x21, 0x22, 0x21, 0x22, 0x21, 0x22,
                                   0x21, 0x22, 0x21, 0x21, 0x00, 0x00, 0x00};
    // Growing appends zeros: a size of 16 adds one zero byte after the last mask byte, and 109
    // adds 94.
    record.resize(size, 0);
    record[offset] = value;
    return record;
}

TEST(FuzzHostTest, ADriveRecordMustBeTheOneThatTheHostsAnswersMake) {
    struct Case {
        const char* label;
        std::vector<uint8_t> record;
        bool broken;
    };
    // The first row is the control: it shows that the script and the reads break no rule by
    // themselves, so that each later row fails for its own change. For example, DriveRecord(5,
    // 0x23) replaces the second byte of the second fixed parameter, delivered as 0x22.
    for (const Case& c : {
             Case{"as delivered", DriveRecord(), false},
             Case{"header byte 0 is not the fixed block's length", DriveRecord(0, 9), true},
             Case{"header byte 1 is not the drive type's length", DriveRecord(1, 2), true},
             Case{"a fixed block byte that was not delivered", DriveRecord(5, 0x23), true},
             Case{"a used-dataset mask for no dataset", DriveRecord(12, 0x01), true},
             Case{"a byte more than delivered", DriveRecord(0, 8, 16), true},
             Case{"longer than 108 bytes", DriveRecord(0, 8, 109), true},
         }) {
        SCOPED_TRACE(c.label);
        // Only whether something was reported is compared, not which rule or how many.
        EXPECT_EQ(!HandOverDriveRecord(c.record).empty(), c.broken);
    }
}

// A special I/O unit with no datasets and a 3-byte fixed block, whose second
// byte is the unit's position 0x0107: its record is 00 51 07 53 and six mask
// bytes of 0.
std::vector<std::string> HandOverSpecialIORecord(const std::vector<uint8_t>& record) {
    ScriptWriter writer;
    writer.WriteAnswer(Success());
    // Kind 1 makes this a special I/O channel, where the drive script delivers kind 0.
    writer.SmallNumber(1, FuzzHost::kKindLimit);
    const uint8_t none[1] = {0};
    const uint8_t fixed[3] = {0x51, 0x52, 0x53};
    uint8_t location[16] = {};
    // The position is stored low byte first in bytes 6 and 7, so 07 01 reads as 0x0107. Its low
    // byte, 07, is what the record carries in place of the parameter's 0x52.
    location[6] = 0x07;
    location[7] = 0x01;
    // In the order of the calls below: parameters 0 and 1, the position
    // read, parameter 2.
    writer.WriteAnswer(Success());
    writer.Byte(1);
    writer.Fill(none, 1);
    writer.WriteAnswer(Success());
    writer.Byte(3);
    writer.Fill(fixed, 3);
    writer.WriteAnswer(Success());
    writer.Fill(location, sizeof location);
    writer.WriteAnswer(Success());
    // Parameter 2 has length 0, so no bytes follow its length in the script.
    writer.Byte(0);
    writer.WriteAnswer(Success());  // the record write
    ScriptedHost scripted(writer);
    FuzzHost& host = scripted.host;
    host.SetPhase(Phase::Compile);
    int32_t status = 0;
    uint32_t kind = 0;
    uint16_t length = 0;
    host.GetDefinitionValue(1, 0, 1, &kind, &length, &status);
    for (int32_t index = 0; index < 3; ++index) {
        const uint8_t* data = nullptr;
        uint8_t size = 0;
        host.GetParameterValue(2, index, &data, &size, 0, &status);
        // The position is read between parameters 1 and 2 because its answer stands there in the
        // script. Moved elsewhere, the location's 16 bytes would be taken for a parameter's length
        // and data.
        if (index == 1) {
            UnitLocation read{};
            host.GetUnitLocation(2, &read, &status);
        }
    }
    host.SetCompiledData(2, record.data(), static_cast<int32_t>(record.size()), &status);
    return scripted.violations;
}

TEST(FuzzHostTest, ASpecialIORecordMustBeTheOneThatTheHostsAnswersMake) {
    const std::vector<uint8_t> delivered = {0x00, 0x51, 0x07, 0x53, 0, 0, 0, 0, 0, 0};
    // The unchanged record must pass first; otherwise the altered ones below would prove nothing.
    // Comparing with an empty vector prints the reported texts on failure.
    EXPECT_EQ(HandOverSpecialIORecord(delivered), std::vector<std::string>{});
    struct Case {
        const char* label;
        size_t offset;
        uint8_t value;
    };
    // Offset 0 holds 3 - 3 = 0 when right, offset 2 the position's low byte, and offsets 4 to 9
    // the six mask bytes.
    for (const Case& c : {Case{"header byte 0 is not the fixed length less 3", 0, 0x03},
                          Case{"the parameter's own byte instead of the position", 2, 0x52},
                          Case{"a high-priority mask for no dataset", 6, 0x01}}) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> record = delivered;
        record[c.offset] = c.value;
        EXPECT_FALSE(HandOverSpecialIORecord(record).empty());
    }
}

TEST(FuzzHostTest, RecordsThatMustNotBeWrittenAreCaught) {
    struct Case {
        const char* label;
        uint32_t kind;  // delivered to the classification read
        int32_t length;
    };
    for (const Case& c : {
             Case{"a kind-3 channel record of 5 bytes", 3, 5},
             Case{"a record in a channel of an unsupported kind", 7, 4},
             Case{"a drive record whose parameters were never read", 0, 15},
         }) {
        SCOPED_TRACE(c.label);
        // The script holds the classification answer and nothing more, so the input is already
        // used up when the record is handed over. The violation is expected all the same.
        ScriptWriter writer;
        writer.WriteAnswer(Success());
        writer.SmallNumber(c.kind, FuzzHost::kKindLimit);
        ScriptedHost scripted(writer);
        scripted.host.SetPhase(Phase::Compile);
        int32_t status = 0;
        uint32_t kind = 0;
        uint16_t length = 0;
        scripted.host.GetDefinitionValue(1, 0, 1, &kind, &length, &status);
        const std::vector<uint8_t> record(static_cast<size_t>(c.length), 0);
        scripted.host.SetCompiledData(4, record.data(), c.length, &status);
        EXPECT_FALSE(scripted.violations.empty());
    }
}

TEST(FuzzHostTest, ARecordInAChannelWhoseKindCouldNotBeReadIsCaught) {
    // The two ways to fail: a nonzero status with nothing delivered, and a status of 0 with a
    // nonzero second field, where a kind is delivered even so.
    for (const Answer& failed : {Answer{3, 0, false}, Answer{0, 2, true}}) {
        SCOPED_TRACE(failed.status);
        ScriptWriter writer;
        writer.WriteAnswer(failed);
        // A value is written only for an answer that delivers one, to keep the script in step with
        // what the host reads.
        if (failed.deliver) writer.SmallNumber(0, FuzzHost::kKindLimit);
        ScriptedHost scripted(writer);
        scripted.host.SetPhase(Phase::Compile);
        int32_t status = 0;
        uint32_t kind = 0;
        uint16_t length = 0;
        scripted.host.GetDefinitionValue(1, 0, 1, &kind, &length, &status);
        // These are the bytes that pass when the kind was read successfully, so the content of the
        // record is not what is wrong here.
        const std::vector<uint8_t> record = DriveRecord();
        scripted.host.SetCompiledData(2, record.data(), 15, &status);
        EXPECT_FALSE(scripted.violations.empty());
    }
}

// The plug-in is given the message log, a unit's dataset count is answered,
// then a message may follow on it (its location read and the message), then
// the walk's next host operation.
TEST(FuzzHostTest, RecordFindingsMustMatchWhatTheHostDelivered) {
    const char* const texts[] = {nullptr, "Too many Datasets! Maximum number of Datasets is 8",
                                 "Too many Datasets! Maximum number of Datasets is 10",
                                 "Compiled data too long! Maximum length is 108 bytes",
                                 "Compiled data too long! Maximum length is 107 bytes"};
    struct Case {
        const char* label;
        uint32_t kind;
        uint8_t datasets;
        int message;  // index into texts; 0: none
        bool broken;
        bool logGiven = true;
    };
    // The rows sit on both sides of each limit: 9 against 8 for drive datasets, 11 and 10 against
    // 10 for special I/O. Messages 13 to 16 are entries 1 to 4 of texts.
    for (const Case& c : {
             Case{"nine drive datasets with message 13", 0, 9, 1, false},
             Case{"eleven special I/O datasets with message 14", 1, 11, 2, false},
             Case{"nine drive datasets without a message", 0, 9, 0, true},
             Case{"message 13 for eight datasets", 0, 8, 1, true},
             Case{"message 14 in a drive channel", 0, 11, 2, true},
             Case{"ten special I/O datasets are no finding", 1, 10, 0, false},
             Case{"message 15 for a record that fits", 0, 0, 3, true},
             Case{"message 16 for a special I/O record that fits", 1, 0, 4, true},
             Case{"message 16 in a drive channel", 0, 0, 4, true},
             Case{"no message log: no message waited for", 0, 9, 0, false, false},
         }) {
        SCOPED_TRACE(c.label);
        ScriptWriter writer;
        writer.Byte(c.logGiven ? 0x00 : 0x0F);  // whether the message log is handed out
        writer.WriteAnswer(Success());
        writer.SmallNumber(c.kind, FuzzHost::kKindLimit);
        writer.WriteAnswer(Success());
        writer.Byte(1);
        writer.Fill(&c.datasets, 1);
        const uint8_t location[16] = {};
        // With a message, the location read takes this answer and GetNextSibling the next one.
        // Without a message, GetNextSibling takes this one, which is why the sibling it returns is
        // not checked.
        writer.WriteAnswer(Success());
        writer.Fill(location, sizeof location);
        writer.WriteAnswer(Success());
        writer.Number(3);
        ScriptedHost scripted(writer);
        FuzzHost& host = scripted.host;
        void* log = nullptr;
        EXPECT_EQ(host.GetInterface(&IID_IPhMessageLog, &log) == S_OK, c.logGiven);
        host.SetPhase(Phase::Compile);
        int32_t status = 0;
        uint32_t kind = 0;
        uint16_t length = 0;
        host.GetDefinitionValue(1, 0, 1, &kind, &length, &status);
        const uint8_t* data = nullptr;
        uint8_t size = 0;
        host.GetParameterValue(2, 0, &data, &size, 0, &status);
        if (c.message != 0) {
            UnitLocation read{};
            host.GetUnitLocation(2, &read, &status);
            const char* text = texts[c.message];
            host.ReportError(read, static_cast<uint16_t>(std::strlen(text)), text, 36, 0xFFFF,
                             0xFFFF, 0xFFFF);
        }
        UnitId next = 0;
        // A message that should have come can be missed only once some other call comes in its
        // place, so this call has to precede the check.
        host.GetNextSibling(2, &next, &status);
        EXPECT_EQ(!scripted.violations.empty(), c.broken);
    }
}

TEST(FuzzHostTest, MessagesReferencesAndPhasesAreChecked) {
    // No answers are written: the calls below are judged by their arguments and by the phase, and
    // the violations add up from one step to the next.
    ScriptWriter writer;
    ScriptedHost scripted(writer);
    FuzzHost& host = scripted.host;
    const UnitLocation location{};
    const char text[] = "Ph NX640 successful analyze.";
    host.ReportInfo(location, static_cast<uint16_t>(std::strlen(text)), text, 36, 0xFFFF, 0xFFFF,
                    0xFFFF);
    EXPECT_TRUE(scripted.violations.empty());

    // The text is 28 characters long, so a length of 5 does not match it.
    host.ReportError(location, 5, text, 36, 0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(scripted.violations.size(), 1u) << "a text sent with another length";
    host.ReportWarning(location, 0, nullptr, 36, 0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(scripted.violations.size(), 2u) << "no text";
    static_cast<IPhUnitTree*>(&host)->AddRef();
    EXPECT_EQ(scripted.violations.size(), 3u) << "a reference on a host object";
    // Until here no phase was set; the unit data below is refused because of this one.
    host.SetPhase(Phase::Analyze);
    int32_t status = 0;
    const uint32_t kind = 0;
    host.SetUnitData(1, &kind, 1, &status);
    EXPECT_EQ(scripted.violations.size(), 4u) << "unit data during an analysis";
}

TEST(FuzzHostTest, TheUsedUpInputAnswersEveryOperationWithAFailure) {
    ScriptedHost scripted(ScriptWriter{});
    int32_t status = 0;
    // Starts at 7 so that a write to the output would show: a failed call must leave it alone.
    uint32_t count = 7;
    scripted.host.GetChildCount(1, &count, &status);
    EXPECT_EQ(status, fuzzhost::kExhaustedStatus);
    EXPECT_EQ(count, 7u);
}

// Every seed of the fuzzed host's corpus runs both passes without a broken rule.
TEST(FuzzHostTest, EverySeedRunsThePluginWithoutABrokenRule) {
    const std::filesystem::path folder = NX640_HOST_CORPUS;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // Declared before the host, which is given a pointer into it, and read in binary mode so
        // that no byte of the seed is translated.
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)), {});
        SCOPED_TRACE(entry.path().filename().string());
        std::vector<std::string> violations;
        FuzzHost host(input.data(), input.size(), Collect, &violations);
        fuzzhost::RunPlugin(host);
        EXPECT_EQ(violations, std::vector<std::string>{});
        ++seeds;
    }
    // An empty folder would otherwise pass without having run the plug-in once.
    EXPECT_GT(seeds, 0u);
}

}  // namespace
