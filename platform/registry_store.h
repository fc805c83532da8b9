// The stand-in registry's one model: the tree of HKEY_CLASSES_ROOT as the file
// holds it. It is read afresh from the file for every operation and written
// back, under the file lock, by every change, so that separate processes see
// one registry as they do on Windows.
#pragma once

#include <functional>
#include <string>

#include "platform/registry.h"
#include "platform/registry_model.h"

namespace standin {

class RegistryStore {
  public:
    // Reads the file at RegistryFilePath() into root(). A missing file is an
    // empty registry. A damaged or unreadable file gives ERROR_REGISTRY_CORRUPT
    // or ERROR_REGISTRY_IO_FAILED, leaves the file alone and sets lastError();
    // so does an environment that names no usable file
    // (ERROR_REGISTRY_IO_FAILED).
    LSTATUS Load();

    // Takes the file lock, loads, runs change on the tree and, when it returns
    // ERROR_SUCCESS having set *changed, writes the tree back. Returns change's
    // result, or the error of loading or writing.
    LSTATUS Update(const std::function<LSTATUS(RegistryNode& root, bool* changed)>& change);

    RegistryNode& root() { return root_; }

    // "<file>:<line>: <what is wrong>" or the failed file operation; empty
    // after a load that worked.
    const std::string& lastError() const { return lastError_; }
    // Why the last operation's change could not be written (the lock or the
    // file); empty when it was written or nothing was to be written. Every
    // Load and Update starts it afresh.
    const std::string& lastWriteError() const { return lastWriteError_; }

  private:
    // The file's path; false, with lastError() set and root() emptied, when
    // the environment names none that can be used.
    bool FindFile(std::string* path);
    LSTATUS LoadFrom(const std::string& path);
    // The tree as for a missing file: the root key alone.
    void ClearTree();
    // A change that could not be written: both errors say why.
    void FailWrite(const std::string& error);

    RegistryNode root_;
    std::string lastError_;
    std::string lastWriteError_;
};

}  // namespace standin
