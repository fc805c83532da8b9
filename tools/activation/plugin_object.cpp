/*
 * Carries a plug-in object from the module's DllGetClassObject export to an attached host, holding
 * one reference to each of its two interfaces. Create obtains the first interface and Attach the
 * second; the step that fails is recorded with its HRESULT, and error() turns that record into
 * text. Moves hand the references over, so that each is released once.
 */
#include "tools/activation/plugin_object.h"

#include <cstdio>
#include <utility>

namespace activation {

GetClassObjectFn ClassObjectOf(const LoadedLibrary& module) {
    return module.Export<GetClassObjectFn>("DllGetClassObject");
}

std::string HresultText(HRESULT result) {
    // "0x", eight digits and the terminator take 11 bytes; E_FAIL gives "0x80004005".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

PluginObject::PluginObject(IPhConfigRK* config) : config_(config) {
    if (config_ == nullptr) Fail(Step::kCreateInstance, E_FAIL);
}

PluginObject::PluginObject(PluginObject&& other) noexcept
    : config_(std::exchange(other.config_, nullptr)),
      common_(std::exchange(other.common_, nullptr)),
      failed_(other.failed_),
      result_(other.result_) {}

PluginObject& PluginObject::operator=(PluginObject&& other) noexcept {
    // Without this test, assigning an object to itself would release the very references it is to
    // keep.
    if (this != &other) {
        Release();
        config_ = std::exchange(other.config_, nullptr);
        common_ = std::exchange(other.common_, nullptr);
        failed_ = other.failed_;
        result_ = other.result_;
    }
    return *this;
}

PluginObject PluginObject::Create(GetClassObjectFn getClassObject) {
    PluginObject made;
    if (getClassObject == nullptr) {
        made.Fail(Step::kExport, E_FAIL);
        return made;
    }
    IClassFactory* factory = nullptr;
    HRESULT result =
        getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // Only S_OK counts as success, so S_FALSE fails too. A pointer handed out along with another
    // result is released, or its reference would leak.
    if (result != S_OK || factory == nullptr) {
        if (factory != nullptr) factory->Release();
        made.Fail(Step::kClassObject, result);
        return made;
    }
    IPhConfigRK* config = nullptr;
    result = factory->CreateInstance(nullptr, IID_IPhConfigRK, reinterpret_cast<void**>(&config));
    // Released before the result is looked at, so that the success and failure paths both give the
    // factory back.
    factory->Release();
    if (result != S_OK || config == nullptr) {
        if (config != nullptr) config->Release();
        made.Fail(Step::kCreateInstance, result);
        return made;
    }
    made.config_ = config;
    return made;
}

PluginObject PluginObject::Activate(GetClassObjectFn getClassObject, IPhHost* host) {
    PluginObject made = Create(getClassObject);
    // The answer can be dropped because `made` records the failure itself. After a failed Create,
    // Attach returns at once and the earlier step stays the one reported.
    made.Attach(host);
    return made;
}

bool PluginObject::Attach(IPhHost* host) {
    // config_ can be null without a recorded failure, as in an object that was
    // default-constructed, moved from or released.
    if (!ok() || config_ == nullptr) return false;
    IPhCommonRK* common = nullptr;
    HRESULT result = config_->QueryInterface(IID_IPhCommonRK, reinterpret_cast<void**>(&common));
    if (result != S_OK || common == nullptr) {
        if (common != nullptr) common->Release();
        Fail(Step::kQueryCommon, result);
        return false;
    }
    // Stored before AttachHost is called, so that if attaching fails Release() still gives this
    // reference back.
    common_ = common;
    result = common_->AttachHost(host);
    if (result != S_OK) {
        Fail(Step::kAttachHost, result);
        return false;
    }
    return true;
}

std::string PluginObject::error() const {
    switch (failed_) {
        case Step::kNone:
            return "";
        case Step::kExport:
            return "the module does not export DllGetClassObject";
        case Step::kClassObject:
            return "DllGetClassObject failed with " + HresultText(result_);
        case Step::kCreateInstance:
            return "CreateInstance failed with " + HresultText(result_);
        case Step::kQueryCommon:
            return "the plug-in object does not offer IPhCommonRK (" + HresultText(result_) + ")";
        case Step::kAttachHost:
            return "AttachHost failed with " + HresultText(result_);
    }
    // Reached only if failed_ holds a value outside the cases above.
    return "";
}

// Answers what the last Release call on config_ returned, or 0 when there was none to release.
// Each member is set to null before its interface is released, so a second call does nothing and
// answers 0. The recorded failure is left as it is, so error() still works afterwards.
ULONG PluginObject::Release() {
    if (common_ != nullptr) std::exchange(common_, nullptr)->Release();
    return config_ != nullptr ? std::exchange(config_, nullptr)->Release() : 0;
}

}  // namespace activation
