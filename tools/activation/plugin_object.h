// Making a plug-in object as a host does: the module's DllGetClassObject, one
// CreateInstance, QueryInterface for IPhCommonRK, AttachHost. The host
// application, the tests, the benchmarks and the fuzz targets all make theirs
// here, so that each of them runs the plug-in activated the same way.
#pragma once

#include <string>

#include "host/ph_host.h"
#include "platform/loaded_library.h"
#include "plugin/ph_interfaces.h"

namespace activation {

// The type of a module's DllGetClassObject.
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(const CLSID&, const IID&, void**);

// The module's DllGetClassObject; null when it exports none.
GetClassObjectFn ClassObjectOf(const LoadedLibrary& module);

// "0x80040154" for an HRESULT.
std::string HresultText(HRESULT result);

// The step of an activation that failed.
enum class Step {
    kNone,            // none: every step so far worked
    kExport,          // the module has no DllGetClassObject
    kClassObject,     // DllGetClassObject gave no class factory
    kCreateInstance,  // the factory's CreateInstance gave no IPhConfigRK
    kQueryCommon,     // the object does not offer IPhCommonRK
    kAttachHost,      // AttachHost refused the host
};

// One plug-in object. Holds a reference to each of its two interfaces and
// releases them when it goes (IPhCommonRK first). A step counts as done only
// when it answers S_OK and hands out the pointer it was asked for.
class PluginObject {
  public:
    PluginObject() = default;
    // Takes over one reference to an object made elsewhere (CoCreateInstance);
    // null stands for a failed creation.
    explicit PluginObject(IPhConfigRK* config);
    ~PluginObject() { Release(); }
    PluginObject(const PluginObject&) = delete;
    PluginObject& operator=(const PluginObject&) = delete;
    PluginObject(PluginObject&& other) noexcept;
    PluginObject& operator=(PluginObject&& other) noexcept;

    // DllGetClassObject for CLSID_CPhNX640RK, then one CreateInstance for
    // IPhConfigRK, as COM makes an in-process object. getClassObject may be
    // null: a module without the export.
    static PluginObject Create(GetClassObjectFn getClassObject);
    // Create, then Attach(host).
    static PluginObject Activate(GetClassObjectFn getClassObject, IPhHost* host);
    // Queries IPhCommonRK and attaches host, which must outlive the object.
    // After a failed AttachHost both references are still held, so that a
    // host can go on to see what the plug-in does unattached. False when this
    // or an earlier step failed.
    bool Attach(IPhHost* host);

    bool ok() const { return failed_ == Step::kNone; }
    Step failed() const { return failed_; }
    // The failed step's result.
    HRESULT result() const { return result_; }
    // What failed and why ("CreateInstance failed with 0x8007000E"); empty
    // when every step worked.
    std::string error() const;

    // Borrowed from this object; null when not had.
    IPhConfigRK* config() const { return config_; }
    IPhCommonRK* common() const { return common_; }

    // Releases both references now. What the last release of IPhConfigRK
    // returned (0: the object is gone); 0 when none was held.
    ULONG Release();

  private:
    void Fail(Step step, HRESULT result) {
        failed_ = step;
        result_ = result;
    }

    IPhConfigRK* config_ = nullptr;
    IPhCommonRK* common_ = nullptr;
    Step failed_ = Step::kNone;
    HRESULT result_ = S_OK;
};

}  // namespace activation
