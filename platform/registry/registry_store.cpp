// Loading and saving the stand-in registry's model.
#include "platform/registry/registry_store.h"

#include "platform/registry/registry_file.h"
#include "platform/registry/registry_location.h"
#include "platform/registry/registry_text.h"

namespace standin {

void RegistryStore::ClearTree(RegistryNode& tree) {
    // A new node has no name, so the root's must be set again after the old tree is dropped.
    tree = RegistryNode{};
    tree.name = kClassesRootName;
}

void RegistryStore::FailWrite(const std::string& error) {
    lastError_ = error;
    lastWriteError_ = error;
}

LSTATUS RegistryStore::ReadInto(const std::string& path, RegistryNode& into,
                                RegFileLayout* layout) {
    // Reset first, so that a missing file leaves an empty layout and not that of an earlier read.
    if (layout != nullptr) *layout = RegFileLayout{};
    std::string content;
    std::string error;
    switch (ReadRegistryFile(path, &content, &error)) {
        case ReadResult::kMissing:
            return ERROR_SUCCESS;
        case ReadResult::kFailed:
            lastError_ = error;
            return ERROR_REGISTRY_IO_FAILED;
        case ReadResult::kRead:
            break;
    }
    RegTextError fault;
    // The parser adds keys as it goes, so after a fault the tree holds what came before it.
    // Callers clear or discard the tree on an error.
    if (!ParseRegText(content, into, &fault, layout)) {
        lastError_ = path + ":" + std::to_string(fault.line) + ": " + fault.message +
                     " (the registry file is left as it is; repair or remove it)";
        return ERROR_REGISTRY_CORRUPT;
    }
    // The layout records byte offsets and not pointers, so they stay right when the text moves.
    if (layout != nullptr) layout->text = std::move(content);
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::LoadBoth(std::string* userPath) {
    ClearTree(root_);
    std::string systemPath;
    if (!SystemRegistryFilePath(&systemPath, &lastError_) ||
        !RegistryFilePath(userPath, &lastError_)) {
        // No file to read: the tree is empty, as for a missing file, but every
        // call fails and says why.
        return ERROR_REGISTRY_IO_FAILED;
    }
    // The order gives the user's file the last word: its value replaces the system's value of the
    // same name, and the keys of both remain.
    LSTATUS status = ReadInto(systemPath, root_);
    if (status == ERROR_SUCCESS) status = ReadInto(*userPath, root_);
    if (status != ERROR_SUCCESS) {
        ClearTree(root_);
        return status;
    }
    lastError_.clear();
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Load() {
    lastWriteError_.clear();
    // Reading again here would throw away the changes the transaction holds in memory.
    if (transaction_) return ERROR_SUCCESS;
    std::string userPath;
    return LoadBoth(&userPath);
}

LSTATUS RegistryStore::Update(const Change& change) {
    lastWriteError_.clear();
    if (transaction_) {
        bool changed = false;
        try {
            // Both arguments are the same tree, so a change sees at once what earlier ones in the
            // transaction did.
            const LSTATUS status = change(root_, root_, &changed);
            if (status == ERROR_SUCCESS && changed) transaction_->changed = true;
            return status;
        } catch (...) {
            // The tree may hold part of the change: it must never be written.
            transaction_->broken = true;
            throw;
        }
    }
    std::string path;
    if (!RegistryFilePath(&path, &lastError_)) {
        ClearTree(root_);
        return ERROR_REGISTRY_IO_FAILED;
    }
    // Taken before loading. If two processes read first and locked later, the second to write
    // would undo the first one's change.
    RegistryFileLock lock(path);
    if (!lock.locked()) {
        FailWrite(lock.error());
        return ERROR_REGISTRY_IO_FAILED;
    }
    LSTATUS status = LoadBoth(&path);
    if (status != ERROR_SUCCESS) return status;
    // The user's file is read a second time into a tree of its own. Writing the merged view
    // instead would copy the system's keys into the user's file.
    RegistryNode target;
    ClearTree(target);
    RegFileLayout layout;
    status = ReadInto(path, target, &layout);
    if (status != ERROR_SUCCESS) return status;
    bool changed = false;
    status = change(root_, target, &changed);
    // A refused change, or one that altered nothing, leaves the file alone; the target is simply
    // dropped.
    if (status != ERROR_SUCCESS || !changed) return status;
    std::string error;
    if (!ReplaceRegistryFile(path, FormatRegText(target, layout), &error)) {
        // The file still holds the old tree; so must the model.
        LoadBoth(&path);
        // Comes after the reload, because a load that works clears lastError_.
        FailWrite(error);
        return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Begin(RegistryScope scope, const LockWaitNotice& notice) {
    lastWriteError_.clear();
    if (transaction_) {
        lastError_ = "a registry transaction is open already";
        return ERROR_INVALID_PARAMETER;
    }
    std::string path;
    const bool named = scope == RegistryScope::kSystem ? SystemRegistryFilePath(&path, &lastError_)
                                                       : RegistryFilePath(&path, &lastError_);
    if (!named) return ERROR_REGISTRY_IO_FAILED;
    // The constructor takes the lock, so the file is locked before it is read below and stays so
    // until the transaction is reset.
    transaction_.emplace(path, notice);
    if (!transaction_->lock.locked()) {
        FailWrite(transaction_->lock.error());
        transaction_.reset();
        return ERROR_REGISTRY_IO_FAILED;
    }
    // Drops the merged view of earlier operations; the transaction must hold the keys of its one
    // file, since this tree is what Commit writes.
    ClearTree(root_);
    const LSTATUS status = ReadInto(path, root_, &layout_);
    if (status != ERROR_SUCCESS) {
        ClearTree(root_);
        layout_ = RegFileLayout{};
        transaction_.reset();
        return status;
    }
    lastError_.clear();
    return ERROR_SUCCESS;
}

LSTATUS RegistryStore::Commit() {
    lastWriteError_.clear();
    if (!transaction_) return ERROR_SUCCESS;
    if (transaction_->broken) {
        transaction_.reset();
        FailWrite("a change ran out of memory; nothing was written");
        return ERROR_OUTOFMEMORY;
    }
    LSTATUS status = ERROR_SUCCESS;
    std::string error;
    // With nothing changed the file is not rewritten. The lock is given up after the replacement,
    // by the reset below.
    if (transaction_->changed &&
        !ReplaceRegistryFile(transaction_->path, FormatRegText(root_, layout_), &error)) {
        FailWrite(error);
        status = ERROR_REGISTRY_IO_FAILED;
    }
    transaction_.reset();
    layout_ = RegFileLayout{};
    return status;
}

void RegistryStore::Abandon() {
    // The changed tree may stay in root_: the next operation outside a transaction loads it
    // afresh.
    transaction_.reset();
    layout_ = RegFileLayout{};
}

// Reads the system's file into a tree of its own, without a lock and without touching the store. A
// file that is missing, unreadable or damaged gives false, the same as a missing key.
bool SystemRegistryHasKey(const std::string& path) {
    std::string file;
    std::string ignored;
    if (!SystemRegistryFilePath(&file, &ignored)) return false;
    std::string content;
    if (ReadRegistryFile(file, &content, &ignored) != ReadResult::kRead) return false;
    RegistryNode root;
    RegTextError fault;
    return ParseRegText(content, root, &fault) && FindPath(root, SplitKeyPath(path)) != nullptr;
}

std::string RegistryStore::transactionFile() const {
    return transaction_ ? transaction_->path : std::string();
}

}  // namespace standin
