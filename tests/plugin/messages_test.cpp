// The message table and the reporter, on a plug-in object attached to a host.
#include <gtest/gtest.h>

#include <string>

#include "plugin/CPhNX640RK.h"
#include "tools/unittree/message_catalog.h"
#include "tools/unittree/tree_host.h"

namespace {

using unittree::Fault;
using unittree::HostOp;

// Checks the lookup from message number to text and length, then the reporter that sends such a
// text to a host. The lookup is static and needs no object; its results are held against a table
// of lengths, the shared catalogue and four literal texts. The reporter runs on a plug-in object
// attached to a test host over a unit tree. A report first reads the unit's location and then
// sends one message, so the tests follow both the host's log and the location that the message
// carries.
TEST(MessageText, EveryNumberHasItsText) {
    const int32_t lengths[] = {66, 90, 28, 30, 32, 34, 68, 74, 92, 45, 76, 47, 57, 50, 51, 51, 51};
    for (uint32_t number = 0; number <= 16; ++number) {
        SCOPED_TRACE(number);
        const char* text = nullptr;
        int32_t length = -1;
        EXPECT_EQ(CPhNX640RK::GetMessageText(number, &text, &length), lengths[number]);
        EXPECT_EQ(length, lengths[number]);
        EXPECT_EQ(std::string(text), unittree::MessageText(static_cast<int>(number)));
    }
}

// Ties 13 to 16 to literal wording, so a change made alike in the lookup and the catalogue still
// fails here. The array starts at message 13: number 16 is compared with texts[3].
TEST(MessageText, RecordFindingsHaveTheirTexts) {
    const char* const texts[] = {"Too many Datasets! Maximum number of Datasets is 8",
                                 "Too many Datasets! Maximum number of Datasets is 10",
                                 "Compiled data too long! Maximum length is 108 bytes",
                                 "Compiled data too long! Maximum length is 107 bytes"};
    for (uint32_t number = 13; number <= 16; ++number) {
        SCOPED_TRACE(number);
        const char* text = nullptr;
        int32_t length = -1;
        CPhNX640RK::GetMessageText(number, &text, &length);
        EXPECT_STREQ(text, texts[number - 13]);
    }
}

// 17 is the first number past the table, and 0xFFFFFFFF would turn into -1 if it were handled as
// signed. Both must reach the default text of 21 characters.
TEST(MessageText, OtherNumbersGetTheDefault) {
    for (uint32_t number : {17u, 100u, 0xFFFFFFFFu}) {
        const char* text = nullptr;
        int32_t length = -1;
        EXPECT_EQ(CPhNX640RK::GetMessageText(number, &text, &length), 21);
        EXPECT_STREQ(text, "Unknown error occured");
    }
}

class ReporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plugIn = new CPhNX640RK();
        plugIn->AddRef();
        ASSERT_EQ(plugIn->AttachHost(host.host()), S_OK);
        UnitLocation location{};
        // Gives each word its own value, 0x1100 to 0x1107, so that a message shows which of the
        // host's words reached it.
        for (uint16_t i = 0; i < 8; ++i) location.word[i] = static_cast<uint16_t>(0x1100 + i);
        module = tree.AddRoot("M");
        module.Location(location);
    }
    void TearDown() override { plugIn->Release(); }

    // Must stay declared before host, which is built over it and is therefore destroyed first.
    unittree::UnitTree tree;
    unittree::TreeHost host{tree};
    CPhNX640RK* plugIn = nullptr;
    unittree::UnitRef module{nullptr, 0};
};

TEST_F(ReporterTest, SendsOneMessageWithTheUnitsLocation) {
    EXPECT_EQ(plugIn->ReportMessage(module, 2, 0, 0xFFFF, 0xFFFF, 0xFFFF), 0);
    EXPECT_EQ(host.Described(),
              (std::vector<std::string>{
                  "GetUnitLocation(M)",
                  "ReportInfo(M, \"Ph NX640 successful analyze.\", 36, ffff ffff ffff)"}));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].location.word[3], 0x1103);
    EXPECT_EQ(host.messages()[0].location.word[7], 0x1107);
}

// 0 and 1 have operations of their own; other values, negative ones included, go out as errors.
TEST_F(ReporterTest, SeverityChoosesTheOperation) {
    struct Case {
        int32_t severity;
        HostOp op;
    } cases[] = {{0, HostOp::ReportInfo},
                 {1, HostOp::ReportWarning},
                 {2, HostOp::ReportError},
                 {5, HostOp::ReportError},
                 {-1, HostOp::ReportError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.severity);
        host.ClearLog();
        plugIn->ReportMessage(module, 5, c.severity, 0, 0xFFFF, 0xFFFF);
        ASSERT_EQ(host.messages().size(), 1u);
        EXPECT_EQ(host.messages()[0].op, c.op);
        EXPECT_EQ(host.messages()[0].values[0], 0);
        EXPECT_EQ(host.messages()[0].values[1], 0xFFFF);
    }
}

TEST_F(ReporterTest, AnUnreadableLocationStillSendsTheMessage) {
    // The host fails the read and writes nothing into the location.
    Fault fault;
    // Without withEffect the fault leaves the location unwritten, so the words checked below come
    // from the reporter itself: 1, 1 and six zeros.
    fault.op = HostOp::GetUnitLocation;
    fault.status = 7;
    host.AddFault(fault);
    EXPECT_EQ(plugIn->ReportMessage(module, 2, 0, 0xFFFF, 0xFFFF, 0xFFFF), 7);
    ASSERT_EQ(host.messages().size(), 1u);
    const UnitLocation& sent = host.messages()[0].location;
    EXPECT_EQ(sent.word[0], 1);
    EXPECT_EQ(sent.word[1], 1);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(sent.word[i], 0) << "word " << i;
    EXPECT_EQ(host.messages()[0].text, "Ph NX640 successful analyze.");
}

TEST_F(ReporterTest, TheLocationStatusIsReturnedEvenWhenTheHostFilledIt) {
    Fault fault;
    fault.op = HostOp::GetUnitLocation;
    fault.status = 3;
    // The host fills in 0x1100 to 0x1107 and still returns 3. Words 0 and 1 must then be
    // overwritten with 1 after the read, while word 2 keeps the host's 0x1102.
    fault.withEffect = true;
    host.AddFault(fault);
    EXPECT_EQ(plugIn->ReportMessage(module, 11, 2, 0xFFFF, 0xFFFF, 0xFFFF), 3);
    const UnitLocation& sent = host.messages()[0].location;
    EXPECT_EQ(sent.word[0], 1);
    EXPECT_EQ(sent.word[1], 1);
    EXPECT_EQ(sent.word[2], 0x1102);
}

}  // namespace
