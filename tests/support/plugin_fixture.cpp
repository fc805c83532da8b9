#include "tests/support/plugin_fixture.h"

namespace testsupport {

namespace {

const char* const kTexts[] = {
    "Drive Channel or Special IO Channel does not contain any sub units",
    "Sub Unit object could not be created. Analyze or compilation of Drive or Special IO failed",
    "Ph NX640 successful analyze.",
    "Ph NX640 unsuccessful analyze.",
    "Ph NX640 successful compilation.",
    "Ph NX640 unsuccessful compilation.",
    "Drive Type Checking Mask lenght does not match length of Drive Type!",
    "Special I/O Type Checking Mask lenght does not match length of Drive Type!",
    "Not used Dataset has been set to High Priority! Check configuration of High Priority "
    "Dataset",
    "Dataset ID must be entered if Dataset is used",
    "Drive Template (extension) must follow directly after Drive Template (basic)",
    "Too many Drives! Maximum number of Drives is 24",
    "Too many Special I/O! Maximum number of Special I/O is 12",
};

}  // namespace

std::string MessageText(int number) {
    if (number < 0 || number > 12) return "Unknown error occured";
    return kTexts[number];
}

void PluginTest::SetUp() {
    ASSERT_TRUE(loadedModule.loaded()) << loadedModule.path() << ": " << loadedModule.error();
    GetClassObjectFn getClassObject = loadedModule.GetClassObject();
    ASSERT_NE(getClassObject, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPhConfigRK, reinterpret_cast<void**>(&config)),
              S_OK);
    factory->Release();
    ASSERT_EQ(config->QueryInterface(IID_IPhCommonRK, reinterpret_cast<void**>(&common)), S_OK);
    ASSERT_EQ(common->AttachHost(host.host()), S_OK);
}

void PluginTest::TearDown() {
    if (common != nullptr) common->Release();
    if (config != nullptr) {
        EXPECT_EQ(config->Release(), 0u);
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
