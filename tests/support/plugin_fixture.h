// A plug-in object from the built module, attached to a host over a unit tree.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/ph_interfaces.h"
#include "tests/support/host_fixture.h"
#include "tests/support/loaded_module.h"
#include "tools/activation/plugin_object.h"

namespace testsupport {

// Creates the plug-in through DllGetClassObject and CreateInstance, as a host
// does, and attaches it to `host`.
class PluginTest : public HostTreeTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds a module unit whose seven definition values are 0.
    UnitRef AddModule(const std::string& name = "M");
    // A channel of the given kind code under the module.
    UnitRef AddChannel(UnitId module, const std::string& name, uint32_t kind);

    int32_t Analyze(UnitId module, HRESULT* returned = nullptr);
    int32_t Compile(UnitId module, HRESULT* returned = nullptr);

    // The texts of the messages, each prefixed with its severity and unit.
    std::vector<std::string> Messages() const;

    LoadedModule loadedModule;
    activation::PluginObject plugin;
    // Borrowed from plugin.
    IPhConfigRK* config = nullptr;
    IPhCommonRK* common = nullptr;
};

// A label as a GoogleTest name: every character but letters and digits
// becomes '_'.
std::string TestNameOf(const std::string& label);

}  // namespace testsupport
