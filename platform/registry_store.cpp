// Loading and saving the stand-in registry's model.
#include "platform/registry_store.h"

#include "platform/registry_file.h"
#include "platform/registry_location.h"
#include "platform/registry_text.h"

namespace standin {

LSTATUS RegistryStore::Load() {
    lastWriteError_.clear();
    std::string path;
    if (!FindFile(&path)) return ERROR_REGISTRY_IO_FAILED;
    return LoadFrom(path);
}

void RegistryStore::ClearTree() {
    root_ = RegistryNode{};
    root_.name = kClassesRootName;
}

void RegistryStore::FailWrite(const std::string& error) {
    lastError_ = error;
    lastWriteError_ = error;
}

bool RegistryStore::FindFile(std::string* path) {
    if (RegistryFilePath(path, &lastError_)) return true;
    // No file to read: the tree is empty, as for a missing file, but every
    // call fails and says why.
    ClearTree();
    return false;
}

LSTATUS RegistryStore::LoadFrom(const std::string& path) {
    // Parsing adds to the tree it is given, so it must start empty. This frees every node, and
    // pointers from an earlier load end here.
    ClearTree();
    std::string content;
    std::string error;
    switch (ReadRegistryFile(path, &content, &error)) {
        case ReadResult::kMissing:
            lastError_.clear();
            return ERROR_SUCCESS;
        case ReadResult::kFailed:
            lastError_ = error;
            return ERROR_REGISTRY_IO_FAILED;
        case ReadResult::kRead:
            break;
    }
    RegTextError fault;
    if (!ParseRegText(content, root_, &fault)) {
        lastError_ = path + ":" + std::to_string(fault.line) + ": " + fault.message +
                     " (the registry file is left as it is; repair or remove it)";
        // The parser leaves what it read before the fault. That part is dropped, so half a
        // registry is neither seen nor written back.
        ClearTree();
        return ERROR_REGISTRY_CORRUPT;
    }
    lastError_.clear();
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Update(
    const std::function<LSTATUS(RegistryNode& root, bool* changed)>& change) {
    lastWriteError_.clear();
    std::string path;
    if (!FindFile(&path)) return ERROR_REGISTRY_IO_FAILED;
    // Held from before the load until after the write. Otherwise a change another process saved in
    // between would be overwritten by this older tree.
    RegistryFileLock lock(path);
    if (!lock.locked()) {
        FailWrite(lock.error());
        return ERROR_REGISTRY_IO_FAILED;
    }
    LSTATUS status = LoadFrom(path);
    if (status != ERROR_SUCCESS) return status;
    bool changed = false;
    status = change(root_, &changed);
    // When change fails or reports nothing changed, the file is not touched.
    if (status != ERROR_SUCCESS || !changed) return status;
    std::string error;
    if (!ReplaceRegistryFile(path, FormatRegText(root_), &error)) {
        // The file still holds the old tree; so must the model.
        LoadFrom(path);
        // Must follow the reload, which clears or replaces lastError_ and would lose the reason
        // for the failed write.
        FailWrite(error);
        return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}

}  // namespace standin
