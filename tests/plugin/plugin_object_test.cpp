// The plug-in object's interfaces, as a host sees them through the module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/ph_interfaces.h"
#include "tests/support/plugin_fixture.h"

namespace {

using testsupport::PluginTest;
using unittree::UnitRef;

// Exercises the plug-in object through its three interfaces, config, common and access, as COM
// pointers to a single object with a single reference count. The tests cover identity and
// counting, the identity texts, attaching to a host, the refusals of the two passes and the access
// queries. The access queries answer on two levels: the HRESULT tells whether the call could be
// carried out, and a separate status tells whether the type and index were known. Output variables
// are preset to values that the calls would not write, which makes a missing or unwanted write
// visible.
class PluginObjectTest : public PluginTest {
  protected:
    void SetUp() override {
        // The base fixture has to run first, as it provides the config pointer that is queried
        // here.
        PluginTest::SetUp();
        ASSERT_EQ(config->QueryInterface(IID_IPhIOAccessRK, reinterpret_cast<void**>(&access)),
                  S_OK);
    }
    void TearDown() override {
        // Google Test runs TearDown even after a failed assertion in SetUp, when access may still
        // be null. The reference is given back before the base fixture takes down its own part.
        if (access != nullptr) access->Release();
        PluginTest::TearDown();
    }
    IPhIOAccessRK* access = nullptr;
};

// COM compares objects by their IUnknown pointer, so the query must give one address whichever
// interface it starts from. Here that address is also the one of the common interface.
TEST_F(PluginObjectTest, EveryInterfaceLeadsToTheSameIdentity) {
    void* viaConfig = nullptr;
    void* viaAccess = nullptr;
    ASSERT_EQ(config->QueryInterface(IID_IUnknown, &viaConfig), S_OK);
    ASSERT_EQ(access->QueryInterface(IID_IPhCommonRK, &viaAccess), S_OK);
    EXPECT_EQ(viaConfig, viaAccess);
    EXPECT_EQ(viaConfig, static_cast<void*>(common));
    // A successful QueryInterface adds a reference, so both results are released again.
    static_cast<IUnknown*>(viaConfig)->Release();
    static_cast<IUnknown*>(viaAccess)->Release();
}

TEST_F(PluginObjectTest, OneCountForAllInterfaces) {
    // The fixture holds three references: config, common and access.
    EXPECT_EQ(config->AddRef(), 4u);
    // Gives back through access the reference just taken through config. The six calls cancel out,
    // leaving the three references that the teardown releases.
    EXPECT_EQ(access->Release(), 3u);
    EXPECT_EQ(common->AddRef(), 4u);
    EXPECT_EQ(common->Release(), 3u);
    EXPECT_EQ(access->AddRef(), 4u);
    EXPECT_EQ(config->Release(), 3u);
}

TEST_F(PluginObjectTest, UnknownIdsGiveNullAndLeaveTheCount) {
    constexpr IID kOther = {
        0xFD586B04, 0x1EC6, 0x47FF, {0xB4, 0x20, 0xBF, 0x86, 0x9F, 0x5B, 0x63, 0x85}};
    for (const IID* iid : {&kOther, &IID_IClassFactory, &IID_IPhUnitTree}) {
        // Starts out non-null, so the null checked below must have been written by the failing
        // call itself.
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(config->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(config->QueryInterface(IID_IPhConfigRK, nullptr), E_FAIL);
    // Reads the count by way of AddRef: 4 means that it still stood at 3 after the refused
    // queries.
    EXPECT_EQ(config->AddRef(), 4u);
    EXPECT_EQ(config->Release(), 3u);
}

// The count is the number of characters without the terminating null. The version text has 22, so
// a count of 22 gives it whole and 3 gives "201". The null comes on top: a cut text takes count +
// 1 bytes, and even count 0 writes one.
TEST_F(PluginObjectTest, IdentityTextsAreCutToTheCount) {
    struct Case {
        uint32_t count;
        const char* vendor;
        const char* name;
        const char* version;
    } cases[] = {
        {50, "ZEL", "PhNX640RK", "2010-05-14, 5.1.0003.0"},
        {22, "ZEL", "PhNX640RK", "2010-05-14, 5.1.0003.0"},
        {3, "ZEL", "PhN", "201"},
        {1, "Z", "P", "2"},
        {0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        char vendor[50];
        char name[50];
        char version[50];
        // Filled with x so that a missing terminating null cannot go unnoticed.
        std::memset(vendor, 'x', sizeof vendor);
        std::memset(name, 'x', sizeof name);
        std::memset(version, 'x', sizeof version);
        EXPECT_EQ(common->GetIdentity(vendor, name, version, c.count), S_OK);
        EXPECT_STREQ(vendor, c.vendor);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(version, c.version);
    }
}

// The pointers are checked before anything is copied: the valid buffer keeps its text whichever of
// the three is null.
TEST_F(PluginObjectTest, IdentityRefusesNullBuffers) {
    char buffer[50] = "untouched";
    EXPECT_EQ(common->GetIdentity(nullptr, buffer, buffer, 50), E_FAIL);
    EXPECT_EQ(common->GetIdentity(buffer, nullptr, buffer, 50), E_FAIL);
    EXPECT_EQ(common->GetIdentity(buffer, buffer, nullptr, 50), E_FAIL);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(PluginObjectTest, AttachHostTakesBothInterfacesWithoutReferences) {
    // The fixture attached once: two GetInterface calls, no reference kept.
    EXPECT_EQ(host.getInterfaceCalls(), 2u);
    // The plug-in keeps the host's interfaces without owning them, so the host must outlive their
    // use.
    EXPECT_EQ(host.outstandingReferences(), 0);
    // A null host is refused before any GetInterface call, and the earlier attachment is not
    // cleared.
    EXPECT_EQ(common->AttachHost(nullptr), E_FAIL);
    EXPECT_EQ(host.getInterfaceCalls(), 2u);

    // The earlier attachment is still in place: a pass reaches the host.
    UnitRef module = AddModule();
    EXPECT_EQ(Analyze(module), 0);
    EXPECT_FALSE(host.calls().empty());
}

TEST_F(PluginObjectTest, AttachHostSucceedsWhenTheHostOffersNothing) {
    unittree::UnitTree otherTree;
    unittree::TreeHost bare(otherTree);
    bare.HideUnitTree(true);
    bare.HideMessageLog(true);
    EXPECT_EQ(common->AttachHost(bare.host()), S_OK);
    // Both interfaces are asked for, even though the first request already came back without one.
    EXPECT_EQ(bare.getInterfaceCalls(), 2u);
    // Without a unit tree the passes refuse to run rather than crash.
    int32_t result = 77;
    EXPECT_EQ(config->Analyze(1, 0, &result), E_FAIL);
    EXPECT_EQ(config->Compile(1, 0, &result), E_FAIL);
    // A refused pass leaves the caller's result alone.
    EXPECT_EQ(result, 77);
}

TEST_F(PluginObjectTest, ConfigOptionsAreZero) {
    int32_t value = 99;
    EXPECT_EQ(config->GetConfigOptions(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(config->GetConfigOptions(nullptr), E_FAIL);
}

TEST_F(PluginObjectTest, PassesRefuseANullResult) {
    UnitRef module = AddModule();
    EXPECT_EQ(config->Analyze(module, 0, nullptr), E_FAIL);
    EXPECT_EQ(config->Compile(module, 0, nullptr), E_FAIL);
    // The null result is noticed before the host is called, so no half-finished pass is left
    // behind.
    EXPECT_TRUE(host.calls().empty());
}

// Differs from every status and value expected below, so finding it again proves that nothing was
// written.
constexpr int32_t kUntouched = -7;

// An unknown type is still S_OK, with status 1 and the count left as it was. 1301 shows that types
// are matched exactly and not by range.
TEST_F(PluginObjectTest, AccessCount) {
    struct Case {
        int32_t type;
        int32_t status;
        uint16_t count;
    } cases[] = {{1300, 0, 2}, {1400, 0, 2}, {0, 1, 0xBEEF}, {1301, 1, 0xBEEF}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        uint16_t count = 0xBEEF;
        int32_t status = kUntouched;
        EXPECT_EQ(access->GetAccessCount(c.type, &count, &status), S_OK);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(count, c.count);
    }
}

// Both known types have two entries, so the valid indexes are 0 and 1. Index 2, one past the end,
// and index -1 give status 3; an unknown type gives status 2. In neither case is the value
// written.
TEST_F(PluginObjectTest, AccessValue) {
    struct Case {
        int32_t type;
        int32_t index;
        int32_t status;
        int32_t value;
    } cases[] = {
        {1300, 0, 0, 0},       {1300, 1, 0, 3},          {1400, 0, 0, 0},
        {1400, 1, 0, 3},       {1400, 2, 3, kUntouched}, {1300, -1, 3, kUntouched},
        {5, 0, 2, kUntouched}, {5, 1, 2, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " index " + std::to_string(c.index));
        int32_t value = kUntouched;
        int32_t status = kUntouched;
        EXPECT_EQ(access->GetAccessValue(c.type, &value, &status, c.index), S_OK);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value, c.value);
    }
}

// Unlike the count and value queries, this one does write its value for an unknown type: 0, along
// with status 2.
TEST_F(PluginObjectTest, AccessType) {
    struct Case {
        int32_t type;
        int32_t status;
        int32_t value;
    } cases[] = {{1300, 0, 2}, {1400, 0, 3}, {0, 2, 0}, {-1300, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        int32_t value = kUntouched;
        int32_t status = kUntouched;
        EXPECT_EQ(access->GetAccessType(c.type, &value, &status), S_OK);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(PluginObjectTest, AccessQueriesRefuseNullPointersTheyWouldWriteThrough) {
    uint16_t count = 0;
    int32_t value = 0;
    int32_t status = kUntouched;
    EXPECT_EQ(access->GetAccessCount(1300, &count, nullptr), E_FAIL);
    EXPECT_EQ(access->GetAccessCount(1300, nullptr, &status), E_FAIL);
    EXPECT_EQ(access->GetAccessValue(1300, nullptr, &status, 1), E_FAIL);
    EXPECT_EQ(access->GetAccessValue(1300, &value, nullptr, 1), E_FAIL);
    EXPECT_EQ(access->GetAccessType(1300, nullptr, &status), E_FAIL);
    // The refused calls that did get a valid status pointer must not have written through it
    // either.
    EXPECT_EQ(status, kUntouched);
    // Where the answer writes no value, a null value pointer is harmless.
    EXPECT_EQ(access->GetAccessCount(7, nullptr, &status), S_OK);
    EXPECT_EQ(status, 1);
    // Index 5 is out of range, so the answer is status 3 alone and the value pointer is not
    // needed.
    EXPECT_EQ(access->GetAccessValue(1300, nullptr, &status, 5), S_OK);
    EXPECT_EQ(status, 3);
}

}  // namespace
