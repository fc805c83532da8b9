// The 8-bit registry functions of the stand-in layer, over the one
// RegistryStore of the process. Handles name a key by its path, so a handle
// stays good while another process rewrites the file, and answers
// ERROR_KEY_DELETED once its key is gone, as on Windows.
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_error.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "platform/registry/registry_transaction.h"

namespace {

using standin::FindPath;
using standin::RegistryNode;

// Holds the key's names and not a RegistryNode pointer, because outside a transaction each load
// rebuilds the tree and would leave such a pointer dangling. The access bits are the ones asked
// for at opening; the functions below test them themselves.
struct OpenKey {
    std::vector<std::string> path;  // below HKEY_CLASSES_ROOT
    REGSAM access = 0;
};

// The process's view of the registry: the model and the open handles.
class Registry {
  public:
    // Built at the first call, which the language makes safe between threads, so threads that call
    // in together share one handle table and one store.
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }

    // Guards both the store and the handle table. Lookup, Open and Close do not take it, so their
    // callers must hold it for the whole operation. It is not recursive: code that holds it must
    // not call one of the exported functions that lock it again.
    std::mutex mutex;
    standin::RegistryStore store;

    // The key a handle stands for; false for a handle that is not open.
    bool Lookup(HKEY key, OpenKey* found) const {
        // The predefined root has no entry in the table. It counts as open from the start, with an
        // empty path and full access.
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
        // Numbers only grow, 0x100 and then 0x104, and a closed one is not handed out again. A
        // stale handle therefore misses in the table instead of reaching a key that someone else
        // opened later.
        uintptr_t handle = nextHandle_;
        nextHandle_ += 4;
        handles_.emplace(handle, std::move(key));
        return reinterpret_cast<HKEY>(handle);
    }

    // erase returns how many entries it removed, so closing the same handle a second time gives
    // false.
    bool Close(HKEY key) { return handles_.erase(reinterpret_cast<uintptr_t>(key)) == 1; }

  private:
    Registry() = default;

    std::map<uintptr_t, OpenKey> handles_;
    uintptr_t nextHandle_ = 0x100;
};

// {"a"} and {"b", "c"} give {"a", "b", "c"}. An empty second list gives the base unchanged, which
// is how an empty sub-key comes to mean the handle's own key.
std::vector<std::string> Joined(const std::vector<std::string>& base,
                                const std::vector<std::string>& more) {
    std::vector<std::string> path = base;
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// Checks a sub-key argument and splits it.
LSTATUS SplitSubKey(const char* subKey, std::vector<std::string>* parts) {
    // Null gives no parts, just as an empty string does after splitting. Creating and deleting do
    // not accept null and refuse it before they come here.
    if (subKey == nullptr) {
        parts->clear();
        return ERROR_SUCCESS;
    }
    if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
    *parts = standin::SplitKeyPath(subKey);
    // Such a name could not be read back from its "[key]" line: ReadSection would reject the whole
    // file. It is refused here, before the store is touched.
    for (const std::string& part : *parts) {
        if (!standin::WritableName(part)) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// The node at path below root, made with every key on the way that is missing.
RegistryNode* ObtainPath(RegistryNode& root, const std::vector<std::string>& path,
                         bool* created = nullptr) {
    RegistryNode* node = &root;
    for (const std::string& part : path) {
        // Obtain tells a new key from an existing one through this flag. With only a present, the
        // path a\b\c makes b and c and marks those two fresh. *created is raised but not lowered,
        // so the caller must start it at false.
        bool made = false;
        node = node->Obtain(part, &made);
        if (!made) continue;
        // Written as a section of its own, as regedit exports every key.
        node->fresh = true;
        if (created != nullptr) *created = true;
    }
    return node;
}

// Loads the model and finds the handle's key in it.
LSTATUS LoadKey(Registry& registry, HKEY key, OpenKey* open, RegistryNode** node) {
    // The order decides which error wins: a handle that is not open comes before a file that
    // cannot be read, and that before a key that is gone. The node found belongs to the store's
    // tree and lasts until the next load, so the caller must keep the mutex while using it.
    if (!registry.Lookup(key, open)) return ERROR_INVALID_HANDLE;
    LSTATUS status = registry.store.Load();
    if (status != ERROR_SUCCESS) return status;
    *node = FindPath(registry.store.view(), open->path);
    return *node == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// The registry functions answer ERROR_OUTOFMEMORY, as Windows does, when
// memory runs out; no exception leaves them.
template <typename Call>
LSTATUS Guarded(const Call& call) {
    try {
        // A bad_alloc unwinds the lock_guard inside the call first, so the mutex is free again by
        // the time the error is returned.
        return call();
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

// Looks for the key with a plain load first, so opening an existing key needs neither the file's
// lock nor the right to create. A miss goes through Update, which outside a transaction takes the
// lock and loads again. The reserved, class and security arguments are ignored.
LSTATUS RegCreateKeyExAImpl(HKEY key, const char* subKey, DWORD /*reserved*/, char* /*keyClass*/,
                            DWORD options, REGSAM access, const SECURITY_ATTRIBUTES* /*security*/,
                            PHKEY result, DWORD* disposition) {
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    // Keys live in a file and outlast the process, so a volatile key is refused and not quietly
    // made permanent.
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
    // The limit applies to the full path, not to the argument alone. A handle 510 keys deep with
    // the sub-key a\b\c makes 513 and is refused.
    const std::vector<std::string> path = Joined(parent.path, parts);
    // Deeper than the Windows registry allows: the file could not be read
    // back, and every later call would fail on it.
    if (path.size() > standin::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    if (FindPath(*node, parts) == nullptr) {
        if ((parent.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        status = registry.store.Update(
            [&](RegistryNode& view, RegistryNode& target, bool* changed) -> LSTATUS {
                // The lookup above ran without the file's lock, so its answer may be out of date
                // by now. If another process deleted the parent, the call ends here; if it made
                // the wanted key meanwhile, outcome stays REG_OPENED_EXISTING_KEY.
                if (FindPath(view, parent.path) == nullptr) return ERROR_KEY_DELETED;
                if (FindPath(view, path) == nullptr) outcome = REG_CREATED_NEW_KEY;
                // A key that only the other file has is made in this one.
                ObtainPath(target, path, changed);
                return ERROR_SUCCESS;
            });
        // The handle is opened after the change went through, so a failed creation leaves *result
        // and *disposition as the caller had them.
        if (status != ERROR_SUCCESS) return status;
    }
    *result = registry.Open(OpenKey{path, access});
    if (disposition != nullptr) *disposition = outcome;
    return ERROR_SUCCESS;
}

// A missing sub-key gives ERROR_FILE_NOT_FOUND, while a handle whose own key has gone gives
// ERROR_KEY_DELETED from LoadKey. A null or empty sub-key opens a second handle to the same key,
// with an access of its own. The new access is not compared with the parent's.
LSTATUS RegOpenKeyExAImpl(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access,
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
    if (FindPath(*node, parts) == nullptr) return ERROR_FILE_NOT_FOUND;
    *result = registry.Open(OpenKey{Joined(parent.path, parts), access});
    return ERROR_SUCCESS;
}

// Type and bytes are stored as given, and no terminating zero is added to a REG_SZ. One passed
// without it fails IsPlainText and is written as hex(1): bytes instead of quoted text.
LSTATUS RegSetValueExAImpl(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                           const BYTE* data, DWORD size) {
    if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    // Null and the empty string both name the default value, which the map keeps under the empty
    // name.
    const std::string name = valueName == nullptr ? "" : valueName;
    if (!standin::WritableName(name)) return ERROR_INVALID_PARAMETER;

    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey open;
    // Lookup is enough here: Update does the loading, and LoadKey would read the files once more
    // for nothing.
    if (!registry.Lookup(key, &open)) return ERROR_INVALID_HANDLE;
    if ((open.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return registry.store.Update(
        [&](RegistryNode& view, RegistryNode& target, bool* changed) -> LSTATUS {
            // Existence is judged on the view, since the key may be only in the system's file;
            // ObtainPath then makes it in the target. Without this check, setting a value through
            // an old handle would bring a deleted key back.
            if (FindPath(view, open.path) == nullptr) return ERROR_KEY_DELETED;
            // The value goes into the file that is written, with its key.
            standin::RegistryValue& value = ObtainPath(target, open.path)->values[name];
            // A name that differs only in case finds the existing entry, which keeps its first
            // spelling. The section and byte range read from the file stay in the value.
            value.type = type;
            value.data.assign(reinterpret_cast<const char*>(data), size);
            value.edited = true;
            *changed = true;
            return ERROR_SUCCESS;
        });
}

// With data null the call reports type and size, so a caller can ask first and allocate then. For
// the REG_SZ "abc", 4 bytes with its zero, a buffer of 3 gives ERROR_MORE_DATA with *size set to
// 4, *type filled in and the buffer untouched.
LSTATUS RegQueryValueExAImpl(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type,
                             BYTE* data, DWORD* size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey open;
    RegistryNode* node = nullptr;
    LSTATUS status = LoadKey(registry, key, &open, &node);
    if (status != ERROR_SUCCESS) return status;
    if ((open.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // The comparison is transparent, so the lookup ignores case and builds no temporary string.
    auto found = node->values.find(std::string_view(valueName == nullptr ? "" : valueName));
    if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const standin::RegistryValue& value = found->second;
    if (type != nullptr) *type = value.type;
    const DWORD needed = static_cast<DWORD>(value.data.size());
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

// The index counts in the sorted order of the tree as it is now. Keys made or deleted between
// calls shift it: with a, b and c, deleting a after index 0 makes index 1 answer c, and b is
// skipped.
LSTATUS RegEnumKeyExAImpl(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                          char* keyClass, DWORD* classSize, FILETIME* lastWriteTime) {
    if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    OpenKey open;
    RegistryNode* node = nullptr;
    LSTATUS status = LoadKey(registry, key, &open, &node);
    if (status != ERROR_SUCCESS) return status;
    if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    if (index >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // The check above keeps std::next from running past the end. It walks from the first key, so
    // the cost grows with the index.
    const std::string& found = std::next(node->subkeys.begin(), index)->first;
    // The size counts characters without the terminating zero, which must fit
    // too; when it does not, neither the buffer nor the size is touched.
    if (*nameSize <= found.size()) return ERROR_MORE_DATA;
    // For "abc" the caller must offer at least 4 characters; four bytes are copied and *nameSize
    // becomes 3.
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameSize = static_cast<DWORD>(found.size());
    // The model keeps neither a class nor a write time, so these answer an empty class and a zero
    // time.
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
    if (classSize != nullptr) *classSize = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyAImpl(HKEY key, const char* subKey) {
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
    return registry.store.Update(
        [&](RegistryNode& view, RegistryNode& target, bool* changed) -> LSTATUS {
            if (FindPath(view, open.path) == nullptr) return ERROR_KEY_DELETED;
            RegistryNode* seen = FindPath(view, path);
            if (seen == nullptr) return ERROR_FILE_NOT_FOUND;
            // Judged on the view, so outside a transaction sub-keys that only the system's file
            // holds also block the deletion.
            if (!seen->subkeys.empty()) return ERROR_ACCESS_DENIED;
            // The path without its last name; the check for an empty path above makes end() - 1
            // valid. For a single name this is the empty path, the target's root.
            RegistryNode* parent = FindPath(target, {path.begin(), path.end() - 1});
            auto found = parent == nullptr ? decltype(parent->subkeys)::iterator{}
                                           : parent->subkeys.find(std::string_view(path.back()));
            // Only in the file that is not written (the system's, for a user).
            if (parent == nullptr || found == parent->subkeys.end()) return ERROR_ACCESS_DENIED;
            // Destroys the node. Handles to it stay in the table until closed, and fail once their
            // path is no longer found in the view.
            parent->subkeys.erase(found);
            *changed = true;
            return ERROR_SUCCESS;
        });
}

LSTATUS RegCloseKeyImpl(HKEY key) {
    // The root has no table entry, so Close would report it as an invalid handle.
    if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace

extern "C" {

// The exported functions only pass their arguments on inside Guarded. One added here needs the
// same wrapper, or running out of memory would throw into a caller that expects an error code.
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        DWORD* disposition) {
    return Guarded([&] {
        return RegCreateKeyExAImpl(key, subKey, reserved, keyClass, options, access, security,
                                   result, disposition);
    });
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result) {
    return Guarded([&] { return RegOpenKeyExAImpl(key, subKey, options, access, result); });
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD size) {
    return Guarded([&] { return RegSetValueExAImpl(key, valueName, reserved, type, data, size); });
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
    return Guarded(
        [&] { return RegQueryValueExAImpl(key, valueName, reserved, type, data, size); });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                      char* keyClass, DWORD* classSize, FILETIME* lastWriteTime) {
    return Guarded([&] {
        return RegEnumKeyExAImpl(key, index, name, nameSize, reserved, keyClass, classSize,
                                 lastWriteTime);
    });
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) {
    return Guarded([&] { return RegDeleteKeyAImpl(key, subKey); });
}

LSTATUS RegCloseKey(HKEY key) {
    return Guarded([&] { return RegCloseKeyImpl(key); });
}

}  // extern "C"

// Returns a copy made under the mutex, because another thread's next call may change the store's
// own string.
std::string RegistryFileError() {
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.store.lastError();
}

// Ask right after the failed call: the next load or update, from whichever thread, clears this
// text.
std::string RegistryFileWriteError() {
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return registry.store.lastWriteError();
}

namespace standin {

// The mutex is held while beginning, not for the life of the object. In between, registry calls
// from each thread of the process work on this transaction's tree.
RegistryTransaction::RegistryTransaction(RegistryScope scope, const LockWaitNotice& notice) {
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    try {
        status_ = registry.store.Begin(scope, notice);
        // True only when this object began the store's transaction. A second object made meanwhile
        // gets ERROR_INVALID_PARAMETER, and its destructor must leave the first one's transaction
        // alone.
        open_ = status_ == ERROR_SUCCESS;
        if (open_) file_ = registry.store.transactionFile();
    } catch (const std::bad_alloc&) {
        registry.store.Abandon();
        open_ = false;
        status_ = ERROR_OUTOFMEMORY;
    }
}

RegistryTransaction::~RegistryTransaction() {
    if (!open_) return;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.store.Abandon();
}

LSTATUS RegistryTransaction::Commit() {
    // A transaction that did not begin answers with the error from its start. A repeated Commit
    // also ends here and does not reach the store.
    if (!open_) return status_;
    open_ = false;
    Registry& registry = Registry::Instance();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return Guarded([&] { return registry.store.Commit(); });
}

}  // namespace standin
