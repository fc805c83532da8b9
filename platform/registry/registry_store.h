// The stand-in registry's one model: the tree of HKEY_CLASSES_ROOT as its two
// files hold it (platform/registry/registry_location.h). Outside a transaction it is
// read afresh for every operation, the system's file and then the user's
// over it, and every change is written back to the user's file under that
// file's lock, so that separate processes see one registry as they do on
// Windows.
//
// A transaction works on one file alone: it takes that file's lock once,
// reads it once, lets every operation read and change the tree in memory, and
// replaces the file once when committed, so that other processes see all of
// its changes or none.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "platform/registry/registry_model.h"
#include "platform/registry/registry_text.h"
#include "platform/registry/registry_transaction.h"

namespace standin {

class RegistryStore {
  public:
    // Outside a transaction reads both files into view(). A missing file is
    // empty. A damaged or unreadable file gives ERROR_REGISTRY_CORRUPT or
    // ERROR_REGISTRY_IO_FAILED, leaves the file alone and sets lastError(); so
    // does an environment that names no usable file (ERROR_REGISTRY_IO_FAILED).
    // In a transaction it reads nothing: the view is the transaction's tree.
    LSTATUS Load();

    // Outside a transaction: takes the user file's lock, loads, runs change on
    // the whole view and the user's own tree (target), and, when change
    // returns ERROR_SUCCESS having set *changed, writes target back. In a
    // transaction view and target are the transaction's tree, changed in
    // memory. Returns change's result, or the error of loading or writing.
    using Change = std::function<LSTATUS(RegistryNode& view, RegistryNode& target, bool* changed)>;
    LSTATUS Update(const Change& change);

    // Takes the lock of the scope's file (telling notice, if any, whom it
    // waits for) and reads it; ERROR_SUCCESS, or the error with lastError()
    // saying why, and no transaction. One transaction at a time.
    LSTATUS Begin(RegistryScope scope, const LockWaitNotice& notice);
    // Replaces the file with the transaction's tree when anything changed,
    // and ends the transaction; ERROR_REGISTRY_IO_FAILED with lastWriteError()
    // when it could not be written (the file is then as it was).
    LSTATUS Commit();
    // Ends the transaction and drops its changes.
    void Abandon();
    bool inTransaction() const { return transaction_.has_value(); }
    // The transaction's file; empty outside one.
    std::string transactionFile() const;

    RegistryNode& view() { return root_; }

    // "<file>:<line>: <what is wrong>" or the failed file operation; empty
    // after a load that worked.
    const std::string& lastError() const { return lastError_; }
    // Why the last operation's change could not be written (the lock or the
    // file); empty when it was written or nothing was to be written. Every
    // Load and Update starts it afresh.
    const std::string& lastWriteError() const { return lastWriteError_; }

  private:
    struct Transaction {
        std::string path;
        RegistryFileLock lock;
        bool changed = false;
        bool broken = false;  // a change failed half-way; never written
        Transaction(std::string file, const LockWaitNotice& notice)
            : path(std::move(file)), lock(path, notice) {}
    };

    // Reads the file at path over into (a missing one adds nothing); sets
    // lastError() when it fails. With layout, also what the file looks like.
    LSTATUS ReadInto(const std::string& path, RegistryNode& into, RegFileLayout* layout = nullptr);
    // Both files, the user's over the system's, into root_; the user's path
    // into *userPath.
    LSTATUS LoadBoth(std::string* userPath);
    // The tree as for a missing file: the root key alone.
    static void ClearTree(RegistryNode& tree);
    // A change that could not be written: both errors say why.
    void FailWrite(const std::string& error);

    RegistryNode root_;
    // In a transaction: what its file looked like when read.
    RegFileLayout layout_;
    std::optional<Transaction> transaction_;
    std::string lastError_;
    std::string lastWriteError_;
};

}  // namespace standin
