// A source's modules run one at a time: each module is unpacked into the
// tree, its passes run, and (once the caller has reported them) it is
// released, what the passes left of it kept first when a saved file needs
// it. The tree and the host that answers the plug-in's calls live here; the
// plug-in, attached to host(), is the caller's.
#pragma once

#include <cstddef>
#include <vector>

#include "plugin/ph_interfaces.h"
#include "tools/host/config/config_model.h"
#include "tools/host/run/module_source.h"
#include "tools/host/run/session.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace host {

class ModuleRunner {
  public:
    // Borrows source, which must outlive the runner, and adds its faults to
    // the host. With keepResults each module's results go back into the
    // source and its modules stay there; otherwise each is taken out.
    ModuleRunner(ModuleSource* source, bool keepResults);
    ModuleRunner(const ModuleRunner&) = delete;
    ModuleRunner& operator=(const ModuleRunner&) = delete;

    // The host the plug-in is attached to; it holds the calls of the passes
    // of the module being run.
    unittree::TreeHost& host() { return host_; }
    size_t size() const { return source_->size(); }

    // The index-th module into the tree and its passes. When units is given,
    // it gets the module as the file gives it (the tree takes the values of
    // the one it runs). The passes and their calls stay until Finish.
    const std::vector<PassRun>& Run(size_t index, Command command, IPhConfigRK* config,
                                    UnitConfig* units = nullptr);
    // The module run last kept (with keepResults) and released, its calls
    // dropped.
    void Finish();

  private:
    ModuleSource* source_;
    bool keepResults_;
    unittree::UnitTree tree_;
    unittree::TreeHost host_{tree_};
    std::vector<PassRun> passes_;
    size_t index_ = 0;
    UnitId module_ = 0;  // in the tree; 0 when none is
};

}  // namespace host
