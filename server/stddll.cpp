// The in-process server for CPhNX640RK: module entry, class factory and the
// registry layout by which hosts find the component.
#include "server/stddll.h"

#include <new>

#include "plugin/CPhNX640RK.h"
#include "plugin/ph_interfaces.h"

namespace {

// Module state, one each for the process.
HINSTANCE g_module = nullptr;
LONG volatile g_serverLocks = 0;

// The class object. It keeps no count of live objects: a host that wants the
// module kept loaded uses LockServer.
class CFactory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, const IID& iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  private:
    LONG volatile refCount_ = 1;
};

HRESULT STDMETHODCALLTYPE CFactory::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr) return E_FAIL;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        static_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CFactory::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE CFactory::Release() {
    const LONG count = InterlockedDecrement(&refCount_);
    if (count != 0) return static_cast<ULONG>(count);
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE CFactory::CreateInstance(IUnknown* outer, const IID& iid, void** out) {
    if (out == nullptr) return E_FAIL;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CPhNX640RK* object = new (std::nothrow) CPhNX640RK();
    if (object == nullptr) return E_OUTOFMEMORY;
    if (!object->IsComplete()) {
        delete object;
        return E_OUTOFMEMORY;
    }
    object->AddRef();
    const HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
}

HRESULT STDMETHODCALLTYPE CFactory::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&g_serverLocks);
    } else {
        InterlockedDecrement(&g_serverLocks);
    }
    return S_OK;
}

}  // namespace

HINSTANCE ModuleHandle() { return g_module; }

LONG ServerLockCount() { return g_serverLocks; }

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

STDAPI DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
    if (out == nullptr) return E_FAIL;
    if (!IsEqualGUID(clsid, CLSID_CPhNX640RK)) return CLASS_E_CLASSNOTAVAILABLE;
    CFactory* factory = new (std::nothrow) CFactory();
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(iid, out);
    factory->Release();
    return result;
}
