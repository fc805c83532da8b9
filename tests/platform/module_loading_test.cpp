// The module loader and the activation that every host of ours shares: what
// they refuse, and the texts that nx640-host prints for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/loaded_library.h"
#include "tests/support/loaded_module.h"
#include "tools/activation/plugin_object.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

using activation::PluginObject;
using activation::Step;

// Runs in the test program's folder, where the built module is, while it lives.
class InProgramFolder {
  public:
    // previous_ is set in the initialiser list, before the body changes folder; saved any later,
    // it would hold the program's folder and there would be nothing to go back to.
    InProgramFolder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(testsupport::ProgramFolder());
    }
    // A failed ASSERT returns from the test body early, and this still runs then, so the tests
    // that follow start in the folder they expect.
    ~InProgramFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

TEST(LoadedLibraryTest, ABareNameIsTheFileInTheCurrentFolder) {
    InProgramFolder folder;
    // Declared after the folder guard and so destroyed before it: the module is unloaded while the
    // program's folder is still current.
    LoadedLibrary module(NX640_MODULE_FILE);
    ASSERT_TRUE(module) << module.error();
    EXPECT_EQ(module.error(), "");
    EXPECT_NE(module.Symbol("DllGetClassObject"), nullptr);
    // An absent export gives null on a module that did load, so a null symbol alone does not mean
    // that loading failed.
    EXPECT_EQ(module.Symbol("DllCanUnloadNow"), nullptr);
}

TEST(LoadedLibraryTest, WhatDoesNotLoadSaysWhy) {
    struct Case {
        const char* label;
        std::string path;
        // It is searched for as a substring, so the loader may put other words around it.
        std::string error;  // a part of the error
    };
    for (const Case& c : {Case{"empty", "", "the path is empty"},
                          Case{"missing", testsupport::ProgramFolder() + "no-such-module", ""}}) {
        SCOPED_TRACE(c.label);
        LoadedLibrary module(c.path);
        EXPECT_FALSE(module);
        EXPECT_EQ(module.handle(), nullptr);
        EXPECT_EQ(module.Symbol("DllGetClassObject"), nullptr);
        EXPECT_NE(module.error(), "");
        EXPECT_NE(module.error().find(c.error), std::string::npos) << module.error();
        // Neither a bad path nor a missing file may pass for a lack of memory, which the loader
        // tells apart with this flag.
        EXPECT_FALSE(module.outOfMemory());
    }
}

TEST(LoadedLibraryTest, AMoveHandsTheModuleOnAndResetUnloadsIt) {
    // A full path this time, so the current folder does not matter.
    LoadedLibrary first(testsupport::ProgramFolder() + NX640_MODULE_FILE);
    ASSERT_TRUE(first) << first.error();
    // Kept before the first move, because afterwards no owner but the newest one can give the
    // handle for comparison.
    void* const handle = first.handle();
    LoadedLibrary second(std::move(first));
    // The moved-from owners' state is what this test checks.
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(second.handle(), handle);
    // Starts without a module, so that the next line runs move assignment where second ran move
    // construction.
    LoadedLibrary third;
    third = std::move(second);
    EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(third.handle(), handle);
    EXPECT_NE(third.Symbol("DllGetClassObject"), nullptr);
    third.Reset();
    EXPECT_FALSE(third);
    // Symbol must answer null after a Reset instead of looking in a module that is no longer
    // there.
    EXPECT_EQ(third.Symbol("DllGetClassObject"), nullptr);
}

// Stands in for a module's export that knows no class. It clears the out pointer, as COM asks of a
// failing call, and returns the code that the second row below expects in its text, 0x80040111.
HRESULT STDAPICALLTYPE NoClassObject(const CLSID&, const IID&, void** out) {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

TEST(PluginActivationTest, AFailedStepIsNamedWithItsResult) {
    struct Case {
        const char* label;
        activation::GetClassObjectFn getClassObject;
        Step failed;
        std::string error;
    };
    unittree::UnitTree tree;
    unittree::TreeHost host(tree);
    for (const Case& c :
         {Case{"no export", nullptr, Step::kExport, "the module does not export DllGetClassObject"},
          Case{"no class object", &NoClassObject, Step::kClassObject,
               "DllGetClassObject failed with 0x80040111"}}) {
        SCOPED_TRACE(c.label);
        // The null function of the first row must be caught before it is called; the second row's
        // is called and its HRESULT goes into the error text.
        PluginObject object = PluginObject::Activate(c.getClassObject, host.host());
        EXPECT_FALSE(object.ok());
        EXPECT_EQ(object.failed(), c.failed);
        EXPECT_EQ(object.error(), c.error);
        EXPECT_EQ(object.config(), nullptr);
        EXPECT_EQ(object.common(), nullptr);
        // A failed activation leaves no interface behind, so attaching is refused and releasing
        // has nothing to count down.
        EXPECT_FALSE(object.Attach(host.host()));
        EXPECT_EQ(object.Release(), 0u);
    }
    // Neither row got as far as an object, so the host's log must be empty after both.
    EXPECT_TRUE(host.Described().empty());
}

TEST(PluginActivationTest, AnAttachedObjectIsHeldUntilReleased) {
    // Declared first so that it is destroyed last: the object's code lives in this module, and
    // unloading it before the object is released would leave calls with nowhere to go.
    testsupport::LoadedModule module;
    ASSERT_TRUE(module.loaded()) << module.path() << ": " << module.error();
    unittree::UnitTree tree;
    unittree::TreeHost host(tree);
    PluginObject object = PluginObject::Activate(module.GetClassObject(), host.host());
    ASSERT_TRUE(object.ok()) << object.error();
    EXPECT_EQ(object.error(), "");
    ASSERT_NE(object.config(), nullptr);
    ASSERT_NE(object.common(), nullptr);
    // Two references, IPhConfigRK's and IPhCommonRK's, and this AddRef's.
    EXPECT_EQ(object.config()->AddRef(), 3u);
    EXPECT_EQ(object.config()->Release(), 2u);
    PluginObject moved = std::move(object);
    // The moved-from object's state is what this test checks.
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(object.config(), nullptr);
    // Must be harmless: if the moved-from object still released its old pointers, moved would be
    // left with references that no longer count.
    EXPECT_EQ(object.Release(), 0u);
    EXPECT_EQ(moved.Release(), 0u);
    EXPECT_EQ(moved.config(), nullptr);
    // Whatever the object took on the host has to be given back by the time its own last reference
    // goes.
    EXPECT_EQ(host.outstandingReferences(), 0);
}

}  // namespace
