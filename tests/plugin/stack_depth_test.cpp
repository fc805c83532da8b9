// A compilation walks a channel in a loop: a channel of a million marked
// drives compiles, and the stack under the host's record write is as deep as
// for a channel of ten.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "plugin/ph_interfaces.h"
#include "tests/support/loaded_module.h"
#include "tools/activation/plugin_object.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

using unittree::UnitRef;
using unittree::UnitTree;

// Notes the deepest stack seen inside SetCompiledData, which the record
// builders call at the bottom of every drive's compilation.
class StackProbeHost : public unittree::TreeHost {
  public:
    explicit StackProbeHost(UnitTree& tree) : TreeHost(tree) { SetRecording(false); }
    HRESULT STDMETHODCALLTYPE SetCompiledData(UnitId unit, const uint8_t* data, int32_t length,
                                              int32_t* status) override {
        const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (lowest == 0 || frame < lowest) lowest = frame;
        if (highest == 0 || frame > highest) highest = frame;
        ++records;
        return TreeHost::SetCompiledData(unit, data, length, status);
    }
    uintptr_t lowest = 0;
    uintptr_t highest = 0;
    uint32_t records = 0;
};

struct Depth {
    uint32_t records = 0;
    uintptr_t spread = 0;  // highest minus lowest frame over the channel's drives
    uintptr_t lowest = 0;
    bool succeeded = false;
};

// Compiles a module with one drive channel of `drives` marked drives on a
// fresh host, through the built module, and reports the stack it used.
Depth CompileChannel(testsupport::GetClassObjectFn getClassObject, uint32_t drives) {
    UnitTree tree;
    tree.Reserve(drives + 2);
    UnitRef module = tree.AddRoot("M");
    UnitRef channel = module.Child("C");
    channel.Def(0, 0);
    for (uint32_t i = 0; i < drives; ++i) {
        // No datasets and no template; a 10-byte fixed block, so that the
        // drive's position is read; a 1-byte drive type and mask.
        UnitRef drive = channel.Child("D");
        drive.Param(5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).DefBytes(0, {0xA}).DefBytes(1, {0xF});
        drive.Kind1(0x0002);
    }
    StackProbeHost host(tree);
    Depth depth;
    activation::PluginObject plugin =
        activation::PluginObject::Activate(getClassObject, host.host());
    if (!plugin.ok()) return depth;
    int32_t result = -1;
    plugin.config()->Compile(module, 0, &result);
    plugin.Release();
    depth.records = host.records;
    depth.spread = host.highest - host.lowest;
    depth.lowest = host.lowest;
    depth.succeeded = !host.messages().empty() &&
                      host.messages().back().text == "Ph NX640 successful compilation.";
    return depth;
}

TEST(StackDepthTest, AMillionDrivesCompileOnTheStackOfTen) {
    testsupport::LoadedModule module;
    ASSERT_TRUE(module.loaded()) << module.path() << ": " << module.error();
    testsupport::GetClassObjectFn getClassObject = module.GetClassObject();
    ASSERT_NE(getClassObject, nullptr);

    const Depth ten = CompileChannel(getClassObject, 10);
    ASSERT_TRUE(ten.succeeded);
    ASSERT_EQ(ten.records, 10u);
    const Depth million = CompileChannel(getClassObject, 1000000);
    ASSERT_TRUE(million.succeeded);
    EXPECT_EQ(million.records, 1000000u);
    // Every drive's record is written from the same depth, and the whole
    // walk goes no deeper than a short one started from the same place. A
    // walk that recursed per drive would be at least one frame per drive
    // deeper; the margin is less than one frame.
    constexpr uintptr_t kMargin = 32;
    EXPECT_LE(ten.spread, kMargin);
    EXPECT_LE(million.spread, kMargin);
    const uintptr_t difference =
        million.lowest > ten.lowest ? million.lowest - ten.lowest : ten.lowest - million.lowest;
    EXPECT_LE(difference, kMargin);
}

}  // namespace
