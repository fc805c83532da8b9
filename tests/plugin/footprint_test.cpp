// What the passes cost in memory: heap allocations while Analyze and Compile
// run, and the depth of the stack under a compilation of a very long channel.
//
// The allocations are counted by replacing the global operator new and delete
// of this program (tests/support/replaced_allocator.h). The native module takes them from the
// program (its C++ runtime is shared and the program's definitions come first), so it is tested as
// a host loads it; the Windows DLL carries its own static runtime, so there the component is linked
// into the test (NX640_FOOTPRINT_LINKED).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "host/ph_codes.h"
#include "plugin/ph_interfaces.h"
#include "tests/support/loaded_module.h"
#include "tests/support/replaced_allocator.h"
#include "tools/activation/plugin_object.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

#ifdef NX640_FOOTPRINT_LINKED
#include "server/stddll.h"
#endif

namespace {

using unittree::UnitRef;
using unittree::UnitTree;

// The unit tree's host with recording off and storage for every unit's first
// write made ahead, whose message log keeps counts in place of texts: a host
// that touches the heap neither for a host call nor for a message.
class QuietHost : public unittree::TreeHost {
  public:
    explicit QuietHost(UnitTree& tree) : TreeHost(tree) {
        SetRecording(false);
        ReserveWriteStorage(tree.size(), 108, 8);
    }
    HRESULT STDMETHODCALLTYPE ReportError(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                          uint16_t, uint16_t) override {
        ++errors;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportWarning(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                            uint16_t, uint16_t) override {
        ++errors;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportInfo(UnitLocation, uint16_t length, const char*, int32_t,
                                         uint16_t, uint16_t, uint16_t) override {
        ++infos;
        lastInfoLength = length;
        return S_OK;
    }
    int errors = 0;
    int infos = 0;
    uint16_t lastInfoLength = 0;
};

// A plug-in object attached to a host, made through the class factory.
class Plugin {
  public:
    explicit Plugin(IPhHost* host)
        : object_(activation::PluginObject::Activate(ClassObject(), host)) {}
    // Null unless the object was made and attached.
    IPhConfigRK* config() const { return object_.ok() ? object_.config() : nullptr; }

  private:
#ifdef NX640_FOOTPRINT_LINKED
    activation::GetClassObjectFn ClassObject() const { return &DllGetClassObject; }
#else
    activation::GetClassObjectFn ClassObject() const { return module_.GetClassObject(); }
    testsupport::LoadedModule module_;  // before object_, which is made from it
#endif
    activation::PluginObject object_;
};

constexpr uint32_t kUnsupportedKind = 7;

// Texts of the closing messages that say the pass succeeded.
constexpr uint16_t kAnalyzeSucceededLength = 28;  // "Ph NX640 successful analyze."
constexpr uint16_t kCompileSucceededLength = 32;  // "Ph NX640 successful compilation."

// A drive with a 16-byte fixed block (so its position is read), a basic
// template, two datasets and a 4-byte drive type and mask.
void AddDrive(UnitTree& tree, UnitId channel) {
    UnitRef drive = tree.AddChild(channel, "D");
    drive.Param(0, {2}).Param(1, {1});
    drive.Param(2, {1, 2, 3, 4}).Param(3, {5, 6, 7, 8}).Param(4, {9, 10, 11, 12});
    drive.Param(5, {13, 14, 15, 16}).Param(6, {0x11, 1, 1}).Param(7, {0x12, 2, 0});
    drive.DefBytes(0, {0xA0, 0xA1, 0xA2, 0xA3}).DefBytes(1, {0xFF, 0xFF, 0x0F, 0x0F});
}

// A special I/O unit with a 16-byte fixed block and two datasets.
void AddSpecialIO(UnitTree& tree, UnitId channel) {
    UnitRef unit = tree.AddChild(channel, "S");
    unit.Param(0, {2}).Param(1, {1, 2, 3, 4, 5, 6, 7, 8}).Param(2, {9, 10, 11, 12, 13, 14, 15, 16});
    unit.Param(3, {0x31, 1, 1}).Param(4, {0x32, 2, 0});
}

struct ChannelSpec {
    uint32_t kind;
    uint32_t subUnits;
};

struct FootprintCase {
    const char* label;
    std::vector<ChannelSpec> channels;
    bool marked;     // every kind-0 change bit and both kind-1 bits on every unit
    size_t handles;  // channels of kind 0 or 1 with sub-units
};

void PrintTo(const FootprintCase& c, std::ostream* out) { *out << c.label; }

// Builds the module and returns its id.
UnitId AddModule(UnitTree& tree, const FootprintCase& c) {
    UnitRef module = tree.AddRoot("M");
    for (int32_t index = 0; index < 7; ++index) module.Def(index, 0x100u + index);
    for (const ChannelSpec& channelShape : c.channels) {
        UnitRef channel = tree.AddChild(module, "C");
        channel.Def(0, channelShape.kind);
        if (channelShape.kind == kChannelWithoutHandle) channel.Param(0, {9, 8, 7, 6});
        for (uint32_t i = 0; i < channelShape.subUnits; ++i) {
            if (channelShape.kind == kSpecialIOChannel) {
                AddSpecialIO(tree, channel);
            } else {
                AddDrive(tree, channel);
            }
        }
    }
    if (c.marked) {
        for (UnitId id = 1; id <= tree.size(); ++id) {
            tree.at(id).status[0] = 0x000F;
            tree.at(id).status[1] = 0x0003;
        }
    }
    return module;
}

class FootprintTest : public ::testing::TestWithParam<FootprintCase> {};

TEST_P(FootprintTest, OneAllocationPerChannelWithAHandle) {
    const FootprintCase& c = GetParam();
    UnitTree tree;
    const UnitId module = AddModule(tree, c);
    QuietHost host(tree);
    Plugin plugin(host.host());
    ASSERT_NE(plugin.config(), nullptr);

    int32_t result = -1;
    testsupport::StartCountingAllocations();
    const HRESULT analyzed = plugin.config()->Analyze(module, 0, &result);
    const testsupport::HeapCounts analysis = testsupport::StopCountingAllocations();
    EXPECT_EQ(analyzed, S_OK);
    EXPECT_EQ(host.lastInfoLength, kAnalyzeSucceededLength);
    EXPECT_EQ(analysis.allocations, c.handles) << "Analyze";
    EXPECT_EQ(analysis.deallocations, c.handles) << "Analyze";

    // The analysis has marked what the compilation writes.
    size_t recordsBefore = 0;
    for (UnitId id = 1; id <= tree.size(); ++id) recordsBefore += tree.at(id).compiledData ? 1 : 0;
    testsupport::StartCountingAllocations();
    const HRESULT compiled = plugin.config()->Compile(module, 0, &result);
    const testsupport::HeapCounts compilation = testsupport::StopCountingAllocations();
    EXPECT_EQ(compiled, S_OK);
    EXPECT_EQ(host.lastInfoLength, kCompileSucceededLength);
    EXPECT_EQ(compilation.allocations, c.handles) << "Compile";
    EXPECT_EQ(compilation.deallocations, c.handles) << "Compile";

    // The passes did their work: with everything marked every sub-unit and
    // kind-3 channel got its record, with nothing marked none did.
    size_t records = 0;
    size_t expectedRecords = 0;
    for (const ChannelSpec& channelShape : c.channels) {
        if (channelShape.kind == kDriveChannel || channelShape.kind == kSpecialIOChannel) {
            expectedRecords += channelShape.subUnits;
        }
        if (channelShape.kind == kChannelWithoutHandle) ++expectedRecords;
    }
    for (UnitId id = 1; id <= tree.size(); ++id) records += tree.at(id).compiledData ? 1 : 0;
    EXPECT_EQ(recordsBefore, 0u);
    EXPECT_EQ(records, c.marked ? expectedRecords : 0u);
    EXPECT_EQ(host.errors, 0);
}

// Channels of kind 3, empty channels and empty channels of an unsupported
// kind get no handle and cost nothing.
INSTANTIATE_TEST_SUITE_P(
    Passes, FootprintTest,
    ::testing::Values(
        FootprintCase{"DriveChannelsMarked", {{0, 24}, {0, 1}, {0, 5}}, true, 3},
        FootprintCase{"DriveChannelsUnmarked", {{0, 24}, {0, 1}, {0, 5}}, false, 3},
        FootprintCase{"SpecialIOChannelsMarked", {{1, 12}, {1, 3}}, true, 2},
        FootprintCase{"SpecialIOChannelsUnmarked", {{1, 12}, {1, 3}}, false, 2},
        FootprintCase{"MixedMarked",
                      {{0, 4}, {3, 0}, {1, 2}, {0, 0}, {1, 0}, {kUnsupportedKind, 0}, {0, 2}},
                      true,
                      3},
        FootprintCase{"ChannelsWithoutHandles", {{3, 0}, {0, 0}, {1, 0}, {3, 0}}, true, 0}),
    [](const ::testing::TestParamInfo<FootprintCase>& info) { return info.param.label; });

}  // namespace
