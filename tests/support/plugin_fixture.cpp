/*
 * Runs each test against a freshly activated plug-in object and checks at the end that its
 * references are balanced. SetUp loads the module, activates the object on the fixture's host and
 * borrows its interfaces; the helpers then build units in the shared tree and call through config,
 * and TearDown releases the object before it counts what the host still has outstanding.
 */
#include "tests/support/plugin_fixture.h"

#include <cctype>

namespace testsupport {

std::string TestNameOf(const std::string& label) {
    std::string name = label;
    for (char& ch : name) {
        // isalnum is undefined for negative values, which a plain char above 127 can have.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

void PluginTest::SetUp() {
    ASSERT_TRUE(loadedModule.loaded()) << loadedModule.path() << ": " << loadedModule.error();
    plugin = activation::PluginObject::Activate(loadedModule.GetClassObject(), host.host());
    config = plugin.config();
    common = plugin.common();
    ASSERT_TRUE(plugin.ok()) << plugin.error();
}

void PluginTest::TearDown() {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so config may still be null.
    if (config != nullptr) {
        EXPECT_EQ(plugin.Release(), 0u);
    }
    EXPECT_EQ(host.outstandingReferences(), 0);
}

UnitRef PluginTest::AddModule(const std::string& name) {
    UnitRef module = tree.AddRoot(name);
    for (int32_t index = 0; index < 7; ++index) module.Def(index, 0);
    return module;
}

UnitRef PluginTest::AddChannel(UnitId module, const std::string& name, uint32_t kind) {
    UnitRef channel = tree.AddChild(module, name);
    channel.Def(0, kind);
    return channel;
}

int32_t PluginTest::Analyze(UnitId module, HRESULT* returned) {
    // An unlikely starting value shows up in the test if the call leaves the result unwritten.
    int32_t result = -12345;
    HRESULT hr = config->Analyze(module, 0, &result);
    if (returned != nullptr) *returned = hr;
    return result;
}

int32_t PluginTest::Compile(UnitId module, HRESULT* returned) {
    int32_t result = -12345;
    HRESULT hr = config->Compile(module, 0, &result);
    if (returned != nullptr) *returned = hr;
    return result;
}

std::vector<std::string> PluginTest::Messages() const {
    std::vector<std::string> lines;
    for (const unittree::LoggedMessage& message : host.messages()) {
        const char* severity = message.op == HostOp::ReportInfo      ? "info"
                               : message.op == HostOp::ReportWarning ? "warning"
                                                                     : "error";
        lines.push_back(std::string(severity) + " " + tree.NameOf(message.unit) + ": " +
                        message.text);
    }
    return lines;
}

}  // namespace testsupport
