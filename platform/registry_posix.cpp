// The 8-bit registry functions of the stand-in layer, over the one
// RegistryStore of the process. Handles name a key by its path, so a handle
// stays good while another process rewrites the file, and answers
// ERROR_KEY_DELETED once its key is gone, as on Windows.
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_error.h"
#include "platform/registry_store.h"
#include "platform/registry_text.h"

namespace {

using standin::FindPath;
using standin::RegistryNode;

// A path is kept and no node pointer, because each load of the store replaces the whole tree and
// frees the nodes of the one before.
struct OpenKey {
    std::vector<std::string> path;  // below HKEY_CLASSES_ROOT
    // The rights asked for when the handle was made; the functions below test their own bit of it
    // on use.
    REGSAM access = 0;
};

// The process's view of the registry: the model and the open handles.
class Registry {
  public:
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }

    // Guards both the store and the handle table. Lookup, Open and Close do not lock, so their
    // caller must hold it. It is not recursive: an exported function that called another one while
    // holding it would deadlock.
    std::mutex mutex;
    standin::RegistryStore store;

    // The key a handle stands for; false for a handle that is not open.
    bool Lookup(HKEY key, OpenKey* found) const {
        // The predefined root has no table entry. Its empty path leads to the root node itself,
        // with every right granted.
        if (key == HKEY_CLASSES_ROOT) {
            *found = OpenKey{{}, KEY_ALL_ACCESS};
            return true;
        }
        auto entry = handles_.find(reinterpret_cast<uintptr_t>(key));
        if (entry == handles_.end()) return false;
        *found = entry->second;
        return true;
    }

    HKEY Open(OpenKey key) {
        uintptr_t handle = nextHandle_;
        // Handles run 0x100, 0x104, 0x108 and so on. A closed number is not handed out again, so a
        // stale handle fails in Lookup instead of reaching a newer key.
        nextHandle_ += 4;
        handles_.emplace(handle, std::move(key));
        return reinterpret_cast<HKEY>(handle);
    }

    // Erasing gives 0 for an unknown handle, so closing the same one twice fails the second time.
    bool Close(HKEY key) { return handles_.erase(reinterpret_cast<uintptr_t>(key)) == 1; }

  private:
    Registry() = default;

    std::map<uintptr_t, OpenKey> handles_;
    uintptr_t nextHandle_ = 0x100;
};

std::vector<std::string> Joined(const std::vector<std::string>& base,
                                const std::vector<std::string>& more) {
    std::vector<std::string> path = base;
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// Checks a sub-key argument and splits it.
LSTATUS SplitSubKey(const char* subKey, std::vector<std::string>* parts) {
    // A null sub-key gives no parts and so means the handle's own key, as an empty string does.
    // Creating and deleting refuse null before they come here.
    if (subKey == nullptr) {
        parts->clear();
        return ERROR_SUCCESS;
    }
    // This has to be tested before the split, which drops empty components and would turn "\CLSID"
    // into plain "CLSID".
    if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
    *parts = standin::SplitKeyPath(subKey);
    // A name with a line break or zero byte could not be read back from the file, so it is stopped
    // before it reaches the tree.
    for (const std::string& part : *parts) {
        if (!standin::WritableName(part)) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// Loads the model and finds the handle's key in it.
LSTATUS LoadKey(Registry& registry, HKEY key, OpenKey* open, RegistryNode** node) {
    if (!registry.Lookup(key, open)) return ERROR_INVALID_HANDLE;
    // The load replaces the tree, so *node holds only until the next Load or Update. The mutex
    // must stay locked while it is used.
    LSTATUS status = registry.store.Load();
    if (status != ERROR_SUCCESS) return status;
    *node = FindPath(registry.store.root(), open->path);
    // The handle is open but its path leads nowhere: the key was deleted after the handle was
    // made, by this process or another.
    return *node == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

}  // namespace

extern "C" {

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD /*reserved*/, char* /*keyClass*/,
                        DWORD options, REGSAM access, const SECURITY_ATTRIBUTES* /*security*/,
                        PHKEY result, DWORD* disposition) {
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    // Every key of the tree is written to the file, whose format has no mark for a volatile one.
    if (options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    LSTATUS status = SplitSubKey(subKey, &parts);
    if (status != ERROR_SUCCESS) return status;

    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey parent;
    RegistryNode* node = nullptr;
    status = LoadKey(registry, key, &parent, &node);
    if (status != ERROR_SUCCESS) return status;
    const std::vector<std::string> path = Joined(parent.path, parts);
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    // Opening a key that exists needs neither the create right nor a write. After the Update
    // below, node points into a freed tree, so the change searches again from the new root.
    if (FindPath(*node, parts) == nullptr) {
        if ((parent.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        status = registry.store.Update([&](RegistryNode& root, bool* changed) -> LSTATUS {
            RegistryNode* at = FindPath(root, parent.path);
            // Another process may have deleted the parent between the first load and the one made
            // under the file lock.
            if (at == nullptr) return ERROR_KEY_DELETED;
            // Missing levels are created on the way down. With only CLSID present, "CLSID\A\B"
            // makes two keys and reports a new key. If another process made the whole path
            // meanwhile, nothing is created, changed stays false and the file is not rewritten.
            for (const std::string& part : parts) {
                bool created = false;
                at = at->Obtain(part, &created);
                if (created) {
                    *changed = true;
                    outcome = REG_CREATED_NEW_KEY;
                }
            }
            return ERROR_SUCCESS;
        });
        // The handle is made only after the write worked, so a failure leaves *result and
        // *disposition untouched.
        if (status != ERROR_SUCCESS) return status;
    }
    *result = registry.Open(OpenKey{path, access});
    if (disposition != nullptr) *disposition = outcome;
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access,
                      PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    LSTATUS status = SplitSubKey(subKey, &parts);
    if (status != ERROR_SUCCESS) return status;

    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey parent;
    RegistryNode* node = nullptr;
    status = LoadKey(registry, key, &parent, &node);
    if (status != ERROR_SUCCESS) return status;
    // With no parts this finds the node itself, which gives a second, independent handle to the
    // same key with its own rights.
    if (FindPath(*node, parts) == nullptr) return ERROR_FILE_NOT_FOUND;
    *result = registry.Open(OpenKey{Joined(parent.path, parts), access});
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD size) {
    // Null data with size 0 is allowed and stores an empty value.
    if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    const std::string name = valueName == nullptr ? "" : valueName;
    if (!standin::WritableName(name)) return ERROR_INVALID_PARAMETER;

    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey open;
    // Lookup is enough here, since Update loads the tree itself; LoadKey would read the file
    // twice.
    if (!registry.Lookup(key, &open)) return ERROR_INVALID_HANDLE;
    if ((open.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return registry.store.Update([&](RegistryNode& root, bool* changed) -> LSTATUS {
        RegistryNode* node = FindPath(root, open.path);
        if (node == nullptr) return ERROR_KEY_DELETED;
        // Makes the value when it is missing. An existing one is matched without regard to case
        // and keeps the spelling of its name. The data go in exactly as given: no terminating zero
        // is added to a text.
        standin::RegistryValue& value = node->values[name];
        value.type = type;
        value.data.assign(reinterpret_cast<const char*>(data), size);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type,
                         BYTE* data, DWORD* size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey open;
    RegistryNode* node = nullptr;
    LSTATUS status = LoadKey(registry, key, &open, &node);
    if (status != ERROR_SUCCESS) return status;
    if ((open.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    auto found = node->values.find(std::string_view(valueName == nullptr ? "" : valueName));
    if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const standin::RegistryValue& value = found->second;
    // Written before the size check, so the caller learns the type even when the answer is
    // ERROR_MORE_DATA.
    if (type != nullptr) *type = value.type;
    const DWORD needed = static_cast<DWORD>(value.data.size());
    // A null data pointer skips this and just reports the size. For "PhNX640RK", stored with its
    // zero as 10 bytes, a buffer of 9 gets ERROR_MORE_DATA, *size becomes 10 and the buffer is not
    // written.
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // Value data are bytes; a string value holds its terminating zero itself.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    if (data != nullptr) std::memcpy(data, value.data.data(), needed);
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                      char* keyClass, DWORD* classSize, FILETIME* lastWriteTime) {
    if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey open;
    RegistryNode* node = nullptr;
    LSTATUS status = LoadKey(registry, key, &open, &node);
    if (status != ERROR_SUCCESS) return status;
    if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    // Must come before std::next, which may not step past the end. The index counts in the tree as
    // loaded by this call, so a key added or deleted between calls shifts the ones that sort after
    // it.
    if (index >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& found = std::next(node->subkeys.begin(), index)->first;
    // The size counts characters without the terminating zero, which must fit
    // too; when it does not, neither the buffer nor the size is touched.
    if (*nameSize <= found.size()) return ERROR_MORE_DATA;
    // For "CLSID" the caller must pass at least 6; six bytes are copied, zero included, and the
    // size comes back as 5.
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameSize = static_cast<DWORD>(found.size());
    // The model keeps neither class nor write time, so both are answered as empty.
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
    if (classSize != nullptr) *classSize = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) {
    // Null is refused because SplitSubKey would take it as the handle's own key; deleting that
    // takes an explicit empty string.
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    LSTATUS status = SplitSubKey(subKey, &parts);
    if (status != ERROR_SUCCESS) return status;

    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey open;
    if (!registry.Lookup(key, &open)) return ERROR_INVALID_HANDLE;
    // An empty name deletes the handle's own key.
    const std::vector<std::string> path = Joined(open.path, parts);
    if (path.empty()) return ERROR_ACCESS_DENIED;  // HKEY_CLASSES_ROOT itself
    return registry.store.Update([&](RegistryNode& root, bool* changed) -> LSTATUS {
        // Checked apart from the target, to tell a handle whose key is gone from a sub-key that
        // does not exist.
        if (FindPath(root, open.path) == nullptr) return ERROR_KEY_DELETED;
        // The path is not empty here, so it has a last component to cut off. With an empty sub-key
        // this parent lies above the handle's key.
        RegistryNode* parent = FindPath(root, {path.begin(), path.end() - 1});
        RegistryNode* target = parent == nullptr ? nullptr : parent->Find(path.back());
        if (target == nullptr) return ERROR_FILE_NOT_FOUND;
        // Only a key without sub-keys can go, so a caller deletes from the leaves up. Handles
        // still open on the deleted key stay in the table until closed.
        if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
        parent->subkeys.erase(parent->subkeys.find(std::string_view(path.back())));
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCloseKey(HKEY key) {
    // The predefined root is not in the table, so closing it succeeds and changes nothing.
    if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"

// Returns a copy made under the lock, because the next registry call on any thread may change the
// stored text.
std::string RegistryFileError() {
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.store.lastError();
}

// Ask straight after the failed change: the next call that loads or updates the store clears this
// text.
std::string RegistryFileWriteError() {
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.store.lastWriteError();
}
