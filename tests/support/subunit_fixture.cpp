/*
 * Attaches a fresh plug-in object to the fixture's host before each test and releases it
 * afterwards. Tests build units with AddRun, drive the plug-in, then read back what the host
 * logged through Messages and Writes.
 */
#include "tests/support/subunit_fixture.h"

#include <optional>

#include "tools/unittree/message_catalog.h"

namespace subunittest {

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void SubUnitTest::SetUp() {
    plugIn = new CPhNX640RK();
    plugIn->AddRef();
    ASSERT_TRUE(plugIn->IsComplete());
    ASSERT_EQ(plugIn->AttachHost(host.host()), S_OK);
    // Drops what attaching logged, so a test starts from an empty log.
    host.ClearLog();
}

void SubUnitTest::TearDown() {
    // Gives back the reference SetUp took; gtest runs TearDown even when an assertion in SetUp
    // failed.
    if (plugIn != nullptr) plugIn->Release();
}

std::vector<UnitRef> SubUnitTest::AddRun(uint32_t count) {
    // Two more than `count`, for the module and the channel: AddRun(3) makes five units.
    tree.Reserve(count + 2);
    UnitRef module = tree.AddRoot("M");
    UnitRef channel = module.Child("C");
    std::vector<UnitRef> run;
    for (uint32_t i = 1; i <= count; ++i) run.push_back(channel.Child(std::to_string(i)));
    return run;
}

std::vector<std::string> SubUnitTest::Messages() const {
    std::vector<std::string> messages;
    for (const unittree::LoggedMessage& message : host.messages()) {
        // -1 for a text that is none of messages 0 to 16.
        const std::optional<int> number = unittree::MessageNumber(message.text);
        const int shown = number && *number < unittree::kOtherNumber ? *number : -1;
        messages.push_back(std::to_string(shown) + "@" + tree.NameOf(message.unit));
    }
    return messages;
}

std::vector<Bytes> SubUnitTest::Writes() const {
    std::vector<Bytes> writes;
    for (const unittree::HostCall& call : host.calls()) {
        if (call.op == HostOp::SetCompiledData) writes.push_back(call.bytes);
    }
    return writes;
}

}  // namespace subunittest
