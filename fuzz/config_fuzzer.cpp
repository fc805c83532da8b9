// libFuzzer target: the host application's configuration loader over JSON
// from the input. A configuration that loads must come back unchanged in
// meaning through the --save path:
// - load, write with ConfigJson, load again: the same model, and writing that
//   model again gives the same text;
// - after the plug-in has analysed and compiled every module of its tree, the
//   updated configuration written and loaded again is the same model.
// Every refusal, and every warning about a loaded configuration, must name
// what is wrong. Read from a stream in small parts, as a pipe is read, the
// text must give what it gives in memory: the same errors at the same places,
// or the same model.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/ph_interfaces.h"
#include "server/stddll.h"
#include "tools/activation/plugin_object.h"
#include "tools/host/config/config_checks.h"
#include "tools/host/config/config_loader.h"
#include "tools/host/config/config_model.h"
#include "tools/host/config/config_tree.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

using host::Config;
using host::UnitConfig;

void Fail(const std::string& what) {
    std::fprintf(stderr, "config fuzzer: %s\n", what.c_str());
    std::abort();
}

bool SameUnit(const UnitConfig& a, const UnitConfig& b, std::string* where) {
    *where = "unit '" + a.name + "'";
    if (a.name != b.name || a.comment != b.comment || a.position != b.position ||
        a.location != b.location || a.kind0 != b.kind0 || a.kind1 != b.kind1 ||
        a.parameters != b.parameters || a.unitData != b.unitData ||
        a.compiledData != b.compiledData || a.definitions.size() != b.definitions.size() ||
        a.children.size() != b.children.size()) {
        return false;
    }
    for (size_t i = 0; i < a.definitions.size(); ++i) {
        const host::DefinitionConfig& x = a.definitions[i];
        const host::DefinitionConfig& y = b.definitions[i];
        if (x.comment != y.comment || x.index != y.index || x.kind != y.kind ||
            x.number != y.number || x.bytes != y.bytes) {
            *where += ", definition " + std::to_string(x.index);
            return false;
        }
    }
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (!SameUnit(a.children[i], b.children[i], where)) return false;
    }
    return true;
}

bool SameConfig(const Config& a, const Config& b, std::string* where) {
    *where = "the configuration";
    if (a.schema != b.schema || a.comment != b.comment || a.modules.size() != b.modules.size() ||
        a.faults.size() != b.faults.size()) {
        return false;
    }
    for (size_t i = 0; i < a.modules.size(); ++i) {
        if (!SameUnit(a.modules[i], b.modules[i], where)) return false;
    }
    for (size_t i = 0; i < a.faults.size(); ++i) {
        const host::FaultConfig& x = a.faults[i];
        const host::FaultConfig& y = b.faults[i];
        if (x.comment != y.comment || x.operation != y.operation || x.unit != y.unit ||
            x.call != y.call || x.status != y.status || x.returns != y.returns) {
            *where = "fault " + std::to_string(i);
            return false;
        }
    }
    return true;
}

// Saved and loaded again, config is the same model; returns the saved text.
std::string CheckSaved(const Config& config, const char* stage) {
    const std::string saved = host::ConfigJson(config);
    const host::LoadResult again = host::LoadConfigText(saved, "saved.json");
    if (!again.ok()) {
        Fail(std::string(stage) +
             ": the saved configuration is refused: " + again.errors.front().Text());
    }
    std::string where;
    if (!SameConfig(config, again.config, &where)) {
        Fail(std::string(stage) + ": saved and loaded again, " + where + " changed");
    }
    if (host::ConfigJson(again.config) != saved) {
        Fail(std::string(stage) + ": saving the loaded configuration again gives other text");
    }
    return saved;
}

std::string ErrorsOf(const host::LoadResult& loaded) {
    std::string text;
    for (const host::ConfigError& error : loaded.errors) text += error.Text() + "\n";
    return text;
}

void CheckReadInParts(const uint8_t* data, size_t size, const host::LoadResult& inMemory) {
    if (size == 0) return;  // a stream in memory needs a byte
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) Fail("fmemopen failed");
    // Parts of 3 to 10 bytes cut every token somewhere.
    const host::LoadResult loaded =
        host::LoadConfigStream(stream, "fuzz.json", {}, 3 + data[size - 1] % 8);
    std::fclose(stream);
    if (ErrorsOf(loaded) != ErrorsOf(inMemory)) {
        Fail("read in parts, the errors are\n" + ErrorsOf(loaded) + "in memory\n" +
             ErrorsOf(inMemory));
    }
    std::string where;
    if (inMemory.ok() && !SameConfig(loaded.config, inMemory.config, &where)) {
        Fail("read in parts, " + where + " differs from the text read in memory");
    }
}

// Both passes on every module, as nx640-host runs them.
void RunPasses(unittree::UnitTree& tree, unittree::TreeHost& host) {
    activation::PluginObject object =
        activation::PluginObject::Activate(&DllGetClassObject, host.host());
    if (!object.ok()) Fail(object.error());
    IPhConfigRK* plugin = object.config();
    for (UnitId module : tree.Roots()) {
        int32_t result = 0;
        plugin->Analyze(module, 0, &result);
        plugin->Compile(module, 0, &result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const host::LoadResult loaded = host::LoadConfigText(text, "fuzz.json");
    CheckReadInParts(data, size, loaded);
    if (!loaded.ok()) {
        for (const host::ConfigError& error : loaded.errors) {
            if (error.what.empty()) Fail("a refusal that says nothing: " + error.Text());
        }
        return 0;
    }
    CheckSaved(loaded.config, "as loaded");
    for (const host::ConfigWarning& warning : host::CheckConfig(loaded.config)) {
        if (warning.what.empty()) Fail("a warning that says nothing: " + warning.Text("fuzz.json"));
    }

    unittree::UnitTree tree;
    unittree::TreeHost host(tree);
    host.SetRecording(false);
    host::BuildTree(loaded.config, &tree, &host);
    RunPasses(tree, host);
    CheckSaved(host::UpdatedConfig(loaded.config, tree), "after the passes");
    return 0;
}
