// libFuzzer target: the stand-in registry's .reg reader and writer, and the
// registration routines over a registry file and key names from the input.
//
// Input: the registry file's text, then a trailer of operations; the last byte
// says how many bytes before it belong to the trailer. Each input runs in a
// fresh registry (the file is rewritten, every setting of the routines reset;
// the system's registry file never exists) and checks:
// - a text the reader takes is written back in a form that it reads back as
//   the same tree, and writing that tree again gives the same text; written
//   over the text it was read from, unchanged, it gives that text;
// - the routines run key by key or, as the registration command runs them,
//   each in one transaction; registering where the component had no key
//   keeps the file's text and only adds after it;
// - RegisterComponent and UnregisterComponent return S_OK; on a file they
//   cannot read they leave it as it was, byte for byte; on one they can,
//   registration writes the nine keys and values, and removal without a
//   diagnostic takes away exactly the class key and the two ProgID trees;
// - WriteClassKey and DeleteKeyTree over names from the trailer do what their
//   results say.
#include <sys/stat.h>
#include <unistd.h>

#include <FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/CPhNX640RK.h"
#include "plugin/ph_interfaces.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_model.h"
#include "platform/registry/registry_text.h"
#include "platform/registry/registry_transaction.h"
#include "server/stddll.h"

namespace {

using standin::RegistryNode;

std::string g_registryPath;
std::string g_systemRegistryPath;  // never made

void Fail(const std::string& what) {
    std::fprintf(stderr, "registry fuzzer: %s\n", what.c_str());
    std::abort();
}

void RemoveRegistryFiles() {
    if (g_registryPath.empty()) return;
    unlink(g_registryPath.c_str());
    unlink((g_registryPath + ".lock").c_str());
    unlink(g_systemRegistryPath.c_str());
}

bool ReadFile(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *content = text.str();
    return true;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) Fail("cannot write " + path);
}

bool Parse(const std::string& text, RegistryNode* root, standin::RegFileLayout* layout = nullptr) {
    *root = RegistryNode{};
    root->name = standin::kClassesRootName;
    standin::RegTextError error;
    return standin::ParseRegText(text, *root, &error, layout);
}

// Equal trees: the same keys (names compared exactly), values and data.
// Walked without recursion, as the trees may be as deep as the reader takes.
bool SameTree(const RegistryNode& first, const RegistryNode& second, std::string* where) {
    std::vector<std::pair<const RegistryNode*, const RegistryNode*>> pending = {{&first, &second}};
    while (!pending.empty()) {
        const RegistryNode& a = *pending.back().first;
        const RegistryNode& b = *pending.back().second;
        pending.pop_back();
        if (a.name != b.name) {
            *where = "key '" + a.name + "' became '" + b.name + "'";
            return false;
        }
        if (a.values.size() != b.values.size()) {
            *where = "the values of '" + a.name + "'";
            return false;
        }
        for (auto i = a.values.begin(), j = b.values.begin(); i != a.values.end(); ++i, ++j) {
            if (i->first != j->first || i->second.type != j->second.type ||
                i->second.data != j->second.data) {
                *where = "value '" + i->first + "' of '" + a.name + "'";
                return false;
            }
        }
        if (a.subkeys.size() != b.subkeys.size()) {
            *where = "the subkeys of '" + a.name + "'";
            return false;
        }
        for (auto i = a.subkeys.begin(), j = b.subkeys.begin(); i != a.subkeys.end(); ++i, ++j) {
            pending.emplace_back(i->second.get(), j->second.get());
        }
    }
    return true;
}

// The text the reader took, written and read back, must be the same tree, and
// its written form must be a fixed point.
void CheckRoundTrip(const RegistryNode& root) {
    const std::string written = standin::FormatRegText(root);
    RegistryNode again;
    if (!Parse(written, &again)) Fail("the writer's text is refused by the reader");
    std::string where;
    if (!SameTree(root, again, &where)) Fail("written and read back, " + where + " changed");
    if (standin::FormatRegText(again) != written) Fail("writing the tree again gives other text");
}

// Unchanged, a tree written over the text it was read from is that text.
void CheckKeptText(const std::string& text) {
    RegistryNode root;
    standin::RegFileLayout layout;
    if (!Parse(text, &root, &layout)) Fail("a text read once is refused the second time");
    layout.text = text;
    if (standin::FormatRegText(root, layout) != text) {
        Fail("an unchanged tree written over its own text changed the text");
    }
}

// Diagnostics of failed deletions (not of a missing class id text), counted
// per input: a removal that raised none must have been complete.
uint32_t g_deletionDiagnostics = 0;
void CountDiagnostic(const AssertionDiagnostic& diagnostic, void*) {
    if (std::strcmp(diagnostic.condition, "SUCCEEDED(hr)") != 0) ++g_deletionDiagnostics;
}

HRESULT STDAPICALLTYPE NoClassIdText(const CLSID&, LPOLESTR* text) {
    *text = nullptr;
    return E_FAIL;
}

std::string ClassIdText() {
    char text[CLSID_STRING_SIZE] = "";
    FormatClassId(CLSID_CPhNX640RK, text, CLSID_STRING_SIZE);
    return text;
}

const std::string kIndependentProgId = std::string("ProtocolHandler.") + kComponentName;
const std::string kDependentProgId = kIndependentProgId + "." + kVersionText;

std::string DefaultValue(RegistryNode& root, const std::vector<std::string>& path) {
    RegistryNode* node = standin::FindPath(root, path);
    if (node == nullptr) Fail("registration left out key " + path.back());
    auto found = node->values.find(std::string_view(""));
    if (found == node->values.end())
        Fail("registration left key " + path.back() + " without value");
    const std::string& data = found->second.data;
    if (found->second.type != REG_SZ || data.empty() || data.back() != '\0') {
        Fail("the value of " + path.back() + " is not a text");
    }
    return data.substr(0, data.size() - 1);
}

void Expect(RegistryNode& root, const std::vector<std::string>& path, const std::string& value) {
    if (DefaultValue(root, path) != value) Fail("key " + path.back() + " holds the wrong value");
}

void CheckRegistered(const std::string& classId, const std::string& modulePath) {
    std::string text;
    RegistryNode root;
    if (!ReadFile(g_registryPath, &text) || !Parse(text, &root)) {
        Fail("registration left a registry that cannot be read");
    }
    Expect(root, {"CLSID", classId}, kComponentName);
    Expect(root, {"CLSID", classId, "InprocServer32"}, modulePath);
    Expect(root, {"CLSID", classId, "ProgID"}, kDependentProgId);
    Expect(root, {"CLSID", classId, "VersionIndependentProgID"}, kIndependentProgId);
    Expect(root, {kIndependentProgId}, kComponentName);
    Expect(root, {kIndependentProgId, "CLSID"}, classId);
    Expect(root, {kIndependentProgId, "CurVer"}, kDependentProgId);
    Expect(root, {kDependentProgId}, kComponentName);
    Expect(root, {kDependentProgId, "CLSID"}, classId);
}

// The tree as it must be after a complete removal: the original without the
// class key and both ProgID trees, with a "CLSID" key (which registration
// creates and removal keeps). Without a class id nothing was registered and
// only the ProgID trees go.
void EraseSubkey(RegistryNode& node, const std::string& name) {
    auto found = node.subkeys.find(std::string_view(name));
    if (found != node.subkeys.end()) node.subkeys.erase(found);
}

void RemoveComponentKeys(RegistryNode& root, const std::string& classId) {
    if (!classId.empty()) EraseSubkey(*root.Obtain("CLSID"), classId);
    EraseSubkey(root, kIndependentProgId);
    EraseSubkey(root, kDependentProgId);
}

std::string ModulePath() {
    char path[512] = "";
    const DWORD length = GetModuleFileNameA(ModuleHandle(), path, sizeof path);
    return length == 0 || length >= sizeof path ? std::string() : std::string(path);
}

// One operation of the trailer on a registry that registration just left.
void RunOperation(FuzzedDataProvider& trailer) {
    const uint8_t code = trailer.ConsumeIntegral<uint8_t>();
    const std::string key = trailer.ConsumeRandomLengthString(1100);
    if ((code & 1) == 0) {
        const std::string subkey = trailer.ConsumeRandomLengthString(64);
        const std::string value = trailer.ConsumeRandomLengthString(64);
        const char* subkeyArgument = (code & 2) != 0 ? subkey.c_str() : nullptr;
        const char* valueArgument = (code & 4) != 0 ? value.c_str() : nullptr;
        if (!WriteClassKey(key.c_str(), subkeyArgument, valueArgument)) return;
        // What the routine says it wrote must be there.
        std::string path = key.c_str();
        if (subkeyArgument != nullptr) path += std::string("\\") + subkeyArgument;
        if (path.size() >= 1024) Fail("WriteClassKey took a path of 1024 bytes or more");
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
            Fail("WriteClassKey succeeded, but its key cannot be opened");
        }
        if (valueArgument != nullptr) {
            char stored[128] = "";
            DWORD size = sizeof stored;
            DWORD type = 0;
            if (RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(stored),
                                 &size) != ERROR_SUCCESS ||
                type != REG_SZ || std::string(stored) != valueArgument) {
                Fail("WriteClassKey succeeded, but its value is not there");
            }
        }
        RegCloseKey(opened);
    } else {
        const LONG result = DeleteKeyTree(HKEY_CLASSES_ROOT, key.c_str());
        if (result != ERROR_SUCCESS) return;
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
            RegCloseKey(opened);
            Fail("DeleteKeyTree succeeded, but the key is still there");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A registry of this process's own, in memory where the machine has it.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    g_registryPath =
        std::string(folder) + "/nx640-registry-fuzz-" + std::to_string(getpid()) + ".reg";
    setenv("NX640_REGISTRY", g_registryPath.c_str(), 1);
    g_systemRegistryPath = g_registryPath + ".system-never-made";
    setenv("NX640_SYSTEM_REGISTRY", g_systemRegistryPath.c_str(), 1);
    std::atexit(RemoveRegistryFiles);
    SetDiagnosticSink(DiagnosticSink{CountDiagnostic, nullptr});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t trailerSize = 0;
    if (size > 0) trailerSize = data[size - 1] < size ? data[size - 1] : size - 1;
    const size_t textSize = size == 0 ? 0 : size - 1 - trailerSize;
    const std::string text(reinterpret_cast<const char*>(data), textSize);
    FuzzedDataProvider trailer(data + textSize, trailerSize);

    // A fresh registry and fresh settings for every input.
    RemoveRegistryFiles();
    if (!text.empty()) WriteFile(g_registryPath, text);
    const uint8_t flags = trailer.ConsumeIntegral<uint8_t>();
    const bool noClassId = (flags & 1) != 0;
    const bool oneChange = (flags & 2) != 0;
    SetClassIdTextSource(noClassId ? NoClassIdText : nullptr);

    RegistryNode original;
    const bool readable = text.empty() || Parse(text, &original);
    if (text.empty()) original.name = standin::kClassesRootName;
    if (readable) CheckRoundTrip(original);
    if (readable && !text.empty()) CheckKeptText(text);

    const std::string classId = ClassIdText();
    const bool componentAbsent = standin::FindPath(original, {"CLSID", classId}) == nullptr &&
                                 original.Find(kIndependentProgId) == nullptr &&
                                 original.Find(kDependentProgId) == nullptr;
    if (oneChange) {
        standin::RegistryTransaction change(standin::RegistryScope::kUser);
        if ((change.status() == ERROR_SUCCESS) != readable) {
            Fail("a transaction began on a file it cannot read, or not on one it can");
        }
        if (RegisterComponent() != S_OK) Fail("RegisterComponent did not return S_OK");
        if (readable && change.Commit() != ERROR_SUCCESS) Fail("the registration was not written");
    } else if (RegisterComponent() != S_OK) {
        Fail("RegisterComponent did not return S_OK");
    }
    std::string after;
    if (!readable) {
        if (!ReadFile(g_registryPath, &after) || after != text) {
            Fail("registration changed a registry file it cannot read");
        }
    } else if (!noClassId) {
        CheckRegistered(classId, ModulePath());
        // Where the component had no key, the file's text stays and the
        // registration follows it (after a line end the last line lacked).
        if (componentAbsent && ReadFile(g_registryPath, &after) && !text.empty() &&
            after.compare(0, text.size(), text) != 0) {
            Fail("registration changed the text before its own keys");
        }
    }

    g_deletionDiagnostics = 0;
    if (oneChange) {
        standin::RegistryTransaction change(standin::RegistryScope::kUser);
        if (UnregisterComponent() != S_OK) Fail("UnregisterComponent did not return S_OK");
        if (change.status() == ERROR_SUCCESS && change.Commit() != ERROR_SUCCESS) {
            Fail("the removal was not written");
        }
    } else if (UnregisterComponent() != S_OK) {
        Fail("UnregisterComponent did not return S_OK");
    }
    if (!readable) {
        if (!ReadFile(g_registryPath, &after) || after != text) {
            Fail("removal changed a registry file it cannot read");
        }
    } else if (g_deletionDiagnostics == 0) {
        // Removal without a diagnostic took away exactly the component's keys.
        RegistryNode expected;
        Parse(standin::FormatRegText(original), &expected);
        RemoveComponentKeys(expected, noClassId ? std::string() : classId);
        RegistryNode left;
        left.name = standin::kClassesRootName;
        if (ReadFile(g_registryPath, &after) && !Parse(after, &left)) {
            Fail("removal left a registry that cannot be read");
        }
        std::string where;
        if (!SameTree(expected, left, &where)) {
            Fail("removal without a diagnostic left the registry other than expected: " + where);
        }
    }

    if (readable) {
        for (int i = 0; i < 4 && trailer.remaining_bytes() > 0; ++i) RunOperation(trailer);
    }
    SetClassIdTextSource(nullptr);
    return 0;
}
