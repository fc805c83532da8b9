// The plug-in made by class id on Windows: COM finds the module that the
// registry names and loads it itself.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "tools/activation/activation_system.h"

namespace host {

bool CreateRegistered(LoadedLibrary* /*module*/, activation::PluginObject* object,
                      bool* comInitialized, std::string* error) {
    // A single-threaded apartment: the component registers no threading
    // model, so COM creates it only in one.
    const HRESULT initialized = CoInitialize(nullptr);
    if (FAILED(initialized)) {
        *error = "CoInitialize failed with " + activation::HresultText(initialized);
        return false;
    }
    *comInitialized = true;
    IPhConfigRK* config = nullptr;
    const HRESULT result = CoCreateInstance(CLSID_CPhNX640RK, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IPhConfigRK, reinterpret_cast<void**>(&config));
    if (result == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(result) || config == nullptr) {
        *error = "CoCreateInstance failed with " + activation::HresultText(result) +
                 (result == REGDB_E_CLASSNOTREG
                      ? ": the class is not registered; run 'nx640-host register' or give "
                        "--module"
                      : "");
        return false;
    }
    *object = activation::PluginObject(config);
    return true;
}

void LeaveRegistered(bool comInitialized) {
    if (comInitialized) CoUninitialize();
}

}  // namespace host
