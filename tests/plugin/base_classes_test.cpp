// What a plug-in class built on the default-implementation bases gets for the
// operations it does not override, and the module's server lock count.
#include <gtest/gtest.h>

#include "plugin/ph_base.h"
#include "server/stddll.h"

namespace {

// Only IUnknown of its own: everything else comes from the bases.
class Bare : public CPhCommonRK_Base, public CPhConfigRK_Base, public CPhIOAccessRK_Base {
  public:
    // One override serves the IUnknown part of all three bases, which makes the class concrete.
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID&, void**) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    // A constant instead of a count: the object lives on the stack, so no Release may delete it.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Lets the tests see which host AttachHost stored.
    IPhHost* AttachedHost() const { return host_; }
};

// Differs from each status the defaults write (2, 3 and 5), so a value left alone can be told from
// a written one.
constexpr int32_t kUntouched = -7;

TEST(BaseClasses, CommonDefaults) {
    Bare bare;
    char buffer[50] = "untouched";
    // The same buffer can serve for all three texts because the default accepts the call but
    // writes nothing.
    EXPECT_EQ(bare.GetIdentity(buffer, buffer, buffer, 50), S_OK);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(bare.GetIdentity(buffer, buffer, buffer, 0), E_FAIL);
    EXPECT_EQ(bare.GetIdentity(nullptr, buffer, buffer, 50), E_FAIL);
    EXPECT_EQ(bare.AttachHost(nullptr), E_FAIL);
    // A refused null host leaves no host attached.
    EXPECT_EQ(bare.AttachedHost(), nullptr);
    // Not a host at all, just a non-null address to compare with; the test makes no call through
    // it.
    auto* someHost = reinterpret_cast<IPhHost*>(&bare);
    EXPECT_EQ(bare.AttachHost(someHost), S_OK);
    EXPECT_EQ(bare.AttachedHost(), someHost);
}

TEST(BaseClasses, ConfigDefaults) {
    Bare bare;
    // The default stores 3 only for unit 0 together with a second argument of 1. Changing either
    // one leaves the result alone, and the call returns E_NOTIMPL in all three rows.
    struct Case {
        UnitId unit;
        int32_t second;
        int32_t result;
    } cases[] = {{0, 1, 3}, {0, 0, kUntouched}, {5, 1, kUntouched}};
    for (const Case& c : cases) {
        int32_t result = kUntouched;
        EXPECT_EQ(bare.Analyze(c.unit, c.second, &result), E_NOTIMPL);
        EXPECT_EQ(result, c.result);
        // Analyze may have just stored 3, which would hide a Compile that stores nothing.
        result = kUntouched;
        EXPECT_EQ(bare.Compile(c.unit, c.second, &result), E_NOTIMPL);
        EXPECT_EQ(result, c.result);
    }
    // A null result pointer is refused with E_FAIL before the usual E_NOTIMPL.
    EXPECT_EQ(bare.Analyze(0, 1, nullptr), E_FAIL);
    int32_t value = kUntouched;
    EXPECT_EQ(bare.GetConfigOptions(&value), E_NOTIMPL);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(bare.GetConfigOptions(nullptr), E_FAIL);
}

TEST(BaseClasses, AccessDefaultsApplyTheirRulesInOrder) {
    Bare bare;
    uint16_t count = 0;
    int32_t value = 0;
    // The rules run one after another and a later one overwrites an earlier status: null out gives
    // 5, type 0 gives 2, and index 0 gives 3. In the last row all three apply, so GetAccessValue
    // ends with 3, while the two calls that take no index stop at 2.
    struct Case {
        const char* label;
        int32_t type;
        bool nullOut;
        int32_t index;
        int32_t countStatus, valueStatus, typeStatus;
    } cases[] = {
        {"known type", 1300, false, 1, kUntouched, kUntouched, kUntouched},
        {"null out", 1300, true, 1, 5, 5, 5},
        {"type 0 after null out", 0, true, 1, 2, 2, 2},
        {"index 0 last", 0, true, 0, 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int32_t status = kUntouched;
        EXPECT_EQ(bare.GetAccessCount(c.type, c.nullOut ? nullptr : &count, &status), E_NOTIMPL);
        EXPECT_EQ(status, c.countStatus);
        status = kUntouched;
        EXPECT_EQ(bare.GetAccessValue(c.type, c.nullOut ? nullptr : &value, &status, c.index),
                  E_NOTIMPL);
        EXPECT_EQ(status, c.valueStatus);
        status = kUntouched;
        EXPECT_EQ(bare.GetAccessType(c.type, c.nullOut ? nullptr : &value, &status), E_NOTIMPL);
        EXPECT_EQ(status, c.typeStatus);
    }
    // With nowhere to put a status the call fails outright, even for a known type and a valid out
    // pointer.
    EXPECT_EQ(bare.GetAccessCount(1300, &count, nullptr), E_FAIL);
}

TEST(ServerLock, UnlockWithoutLockGoesNegative) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        DllGetClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    // The count belongs to the module, not to this factory, so the test measures changes from here
    // and does not assume 0.
    const LONG before = ServerLockCount();
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(ServerLockCount(), before - 1);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // One unlock and two locks: before - 1 + 2 = before + 1.
    EXPECT_EQ(ServerLockCount(), before + 1);
    // Takes back the extra lock, so the count is at its starting value again for other tests.
    factory->LockServer(FALSE);
    factory->Release();
}

}  // namespace
