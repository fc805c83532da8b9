#include "bench/plugin_session.h"

#include <dlfcn.h>

namespace nx640bench {

namespace {

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

}  // namespace

PluginSession::PluginSession(const std::string& moduleFile, IPhHost* host) {
    // Bound now, so that no lazy symbol lookup lands inside a measured pass.
    module_ = dlopen(moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        error_ = dlerror();
        return;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(module_, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        error_ = moduleFile + " exports no DllGetClassObject";
        return;
    }
    IClassFactory* factory = nullptr;
    if (getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory)) !=
        S_OK) {
        error_ = "DllGetClassObject failed";
        return;
    }
    IPhConfigRK* config = nullptr;
    const HRESULT created =
        factory->CreateInstance(nullptr, IID_IPhConfigRK, reinterpret_cast<void**>(&config));
    factory->Release();
    if (created != S_OK) {
        error_ = "CreateInstance failed";
        return;
    }
    IPhCommonRK* common = nullptr;
    if (config->QueryInterface(IID_IPhCommonRK, reinterpret_cast<void**>(&common)) != S_OK ||
        common->AttachHost(host) != S_OK) {
        error_ = "AttachHost failed";
        if (common != nullptr) common->Release();
        config->Release();
        return;
    }
    common->Release();
    config_ = config;
}

PluginSession::~PluginSession() {
    if (config_ != nullptr) config_->Release();
    if (module_ != nullptr) dlclose(module_);
}

}  // namespace nx640bench
