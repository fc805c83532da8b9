// The module's export and class factory, as a host reaches them.
#include <gtest/gtest.h>

#include "plugin/ph_interfaces.h"
#include "tests/support/loaded_module.h"

namespace {

using testsupport::LoadedModule;

// {FD586B09-1EC6-47FF-B420-BF869F5B6385}: an id that nobody offers.
constexpr IID kUnknownId = {
    0xFD586B09, 0x1EC6, 0x47FF, {0xB4, 0x20, 0xBF, 0x86, 0x9F, 0x5B, 0x63, 0x85}};

// Checks the codes, reference counts and out pointers a host sees on the way from the module's
// export to a factory and on to a plug-in object. SetUp must load the module and fetch the export
// before a case can call it. The cases release by hand each reference they take, and the count
// that Release returns shows whether a call took one too many or too few. Some refusals leave the
// out pointer alone and others null it, which the starting value 0x1234 tells apart.
class FactoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no case calls a null
        // getClassObject.
        ASSERT_TRUE(module.loaded()) << module.path() << ": " << module.error();
        getClassObject = module.GetClassObject();
        ASSERT_NE(getClassObject, nullptr);
    }

    // The caller owns the one reference returned and must release it. ASSERT macros need a void
    // function, so a failure is only recorded here and callers check for null themselves.
    IClassFactory* NewFactory() {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(
            getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
        return factory;
    }

    LoadedModule module;
    testsupport::GetClassObjectFn getClassObject = nullptr;
};

TEST_F(FactoryTest, EitherFactoryIdGivesAFreshFactoryWithOneReference) {
    for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory}) {
        void* first = nullptr;
        void* second = nullptr;
        ASSERT_EQ(getClassObject(CLSID_CPhNX640RK, *iid, &first), S_OK);
        ASSERT_EQ(getClassObject(CLSID_CPhNX640RK, *iid, &second), S_OK);
        // Both factories are still held here; after a release the second could reuse the first
        // one's address.
        EXPECT_NE(first, second);
        auto* factory = static_cast<IClassFactory*>(first);
        // The count goes 1, 2, 1, 0, so a result of 2 proves the factory arrived with exactly one
        // reference.
        EXPECT_EQ(factory->AddRef(), 2u);
        EXPECT_EQ(factory->Release(), 1u);
        EXPECT_EQ(factory->Release(), 0u);
        EXPECT_EQ(static_cast<IClassFactory*>(second)->Release(), 0u);
    }
}

TEST_F(FactoryTest, RefusesOtherClassesAndInterfaces) {
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(getClassObject(kUnknownId, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234)) << "out must not be written";

    // Plug-in objects come only from CreateInstance.
    EXPECT_EQ(getClassObject(CLSID_CPhNX640RK, IID_IPhCommonRK, &out), E_NOINTERFACE);
    // An unknown class leaves out untouched, but an unoffered interface overwrites the 0x1234
    // still in it with null.
    EXPECT_EQ(out, nullptr);
}

TEST_F(FactoryTest, NullOutPointersAreRefused) {
    EXPECT_EQ(getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, nullptr), E_FAIL);
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_FAIL);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPhConfigRK, nullptr), E_FAIL);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(FactoryTest, FactoryAnswersOnlyItsOwnInterfaces) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    void* out = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, factory);
    // QueryInterface added a reference to this same object, so the count drops from 2 to 1, not to
    // 0.
    EXPECT_EQ(factory->Release(), 1u);
    out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(factory->QueryInterface(IID_IPhConfigRK, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(FactoryTest, CreateInstanceGivesTheInterfaceAskedForWithOneReference) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    for (const IID* iid : {&IID_IUnknown, &IID_IPhCommonRK, &IID_IPhConfigRK, &IID_IPhIOAccessRK}) {
        // IUnknown serves for all four ids because every COM interface begins with its three
        // methods.
        IUnknown* object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, *iid, reinterpret_cast<void**>(&object)), S_OK);
        EXPECT_EQ(object->AddRef(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        EXPECT_EQ(object->Release(), 0u);
    }
    // Four objects have come and gone, yet the factory still holds just its first reference.
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(FactoryTest, CreateInstanceRefusesAggregationAndUnofferedInterfaces) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    void* out = reinterpret_cast<void*>(0x1234);
    // Any non-null outer object would do; the factory is simply at hand.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IPhConfigRK, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(factory->CreateInstance(nullptr, kUnknownId, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(FactoryTest, ObjectsOutliveTheirFactory) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    IPhConfigRK* config = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPhConfigRK, reinterpret_cast<void**>(&config)),
              S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t options = -1;
    EXPECT_EQ(config->GetConfigOptions(&options), S_OK);
    EXPECT_EQ(options, 0);
    EXPECT_EQ(config->Release(), 0u);
}

TEST_F(FactoryTest, LockServerAlwaysSucceeds) {
    IClassFactory* factory = NewFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
}

}  // namespace
