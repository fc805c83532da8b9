// The in-process server for CPhNX640RK: module entry, class factory and the
// registry layout by which hosts find the component.
#include "server/stddll.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/CPhNX640RK.h"
#include "platform/registry/registry_key.h"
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

// ---------------------------------------------------------------------------
// Registration

namespace {

// Line numbers that the diagnostics of the registration routines carry; tools
// and people match them, so they stay fixed when this file changes.
constexpr int kLineLengthCheck = 173;
constexpr int kLineClassIdText = 177;
constexpr int kLineModulePath = 210;
constexpr int kLineDeleteClassKey = 301;
constexpr int kLineDeleteIndependentProgId = 306;
constexpr int kLineDeleteDependentProgId = 311;

constexpr char kSourceName[] = "stddll";
// The ProgIDs' first part. The installer's registry table is generated from
// this constant too (cmake/ComponentIdentity.cmake reads it).
constexpr char kProgIdPrefix[] = "ProtocolHandler.";
constexpr char kDeletionCheck[] = "(lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND)";

constexpr size_t kKeyPathSize = 1024;
constexpr size_t kIndependentProgIdSize = 768;
constexpr size_t kDependentProgIdSize = 1024;
constexpr size_t kClassKeySize = 64;
constexpr DWORD kSubkeyNameSize = 256;

void ReportToStandardError(const AssertionDiagnostic& diagnostic, void* /*context*/) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", diagnostic.condition,
                 diagnostic.source, diagnostic.line);
}

// The routines take no arguments, so where their diagnostics go and where the
// class id text comes from are module settings, changed only by the setters.
DiagnosticSink g_diagnosticSink = {ReportToStandardError, nullptr};
ClassIdTextSource g_classIdTextSource = StringFromCLSID;

void Raise(const char* condition, int line) {
    g_diagnosticSink.report(AssertionDiagnostic{condition, kSourceName, line},
                            g_diagnosticSink.context);
}

// Appends text to the zero-terminated contents of buffer (size bytes). When it
// does not fit, the buffer is left as it was and the result is false.
bool AppendBounded(char* buffer, size_t size, const char* text) {
    const size_t used = std::strlen(buffer);
    const size_t added = std::strlen(text);
    if (used + added >= size) return false;
    std::memcpy(buffer + used, text, added + 1);
    return true;
}

// Copies text into buffer; on overflow the buffer holds the empty text.
bool CopyBounded(char* buffer, size_t size, const char* text) {
    buffer[0] = '\0';
    return AppendBounded(buffer, size, text);
}

// True when text is a whole class id text, as FormatClassId makes it.
bool IsClassIdText(const char* text) {
    return std::strlen(text) == static_cast<size_t>(CLSID_STRING_SIZE - 1) && text[0] == '{' &&
           text[CLSID_STRING_SIZE - 2] == '}';
}

// "ProtocolHandler.PhNX640RK" and "ProtocolHandler.PhNX640RK.<version>". Both
// are made of constant texts that fit their buffers.
void FormProgIds(char (&independent)[kIndependentProgIdSize],
                 char (&dependent)[kDependentProgIdSize]) {
    CopyBounded(independent, sizeof independent, kProgIdPrefix);
    AppendBounded(independent, sizeof independent, kComponentName);
    CopyBounded(dependent, sizeof dependent, independent);
    AppendBounded(dependent, sizeof dependent, ".");
    AppendBounded(dependent, sizeof dependent, kVersionText);
}

// "CLSID\{...}"; false when classIdText is not a whole id.
bool FormClassKey(const char* classIdText, char (&classKey)[kClassKeySize]) {
    if (!IsClassIdText(classIdText)) return false;
    return CopyBounded(classKey, sizeof classKey, "CLSID\\") &&
           AppendBounded(classKey, sizeof classKey, classIdText);
}

void CheckDeletion(LONG lResult, int line) {
    if (!((lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND))) {
        Raise(kDeletionCheck, line);
    }
}

}  // namespace

DiagnosticSink DefaultDiagnosticSink() { return {ReportToStandardError, nullptr}; }

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
    DiagnosticSink previous = g_diagnosticSink;
    g_diagnosticSink = sink.report != nullptr ? sink : DefaultDiagnosticSink();
    return previous;
}

ClassIdTextSource SetClassIdTextSource(ClassIdTextSource source) {
    ClassIdTextSource previous = g_classIdTextSource;
    g_classIdTextSource = source != nullptr ? source : StringFromCLSID;
    return previous;
}

void FormatClassId(const CLSID& id, char* text, int32_t length) {
    if (!(length >= CLSID_STRING_SIZE)) {
        Raise("length >= CLSID_STRING_SIZE", kLineLengthCheck);
        return;
    }
    LPOLESTR wide = nullptr;
    const HRESULT hr = g_classIdTextSource(id, &wide);
    if (!SUCCEEDED(hr) || wide == nullptr) {
        Raise("SUCCEEDED(hr)", kLineClassIdText);
        // No text: the callers then leave every key named with the id alone.
        text[0] = '\0';
        if (wide != nullptr) CoTaskMemFree(wide);
        return;
    }
    // The text is plain ASCII; at most CLSID_STRING_SIZE bytes with the zero.
    int32_t i = 0;
    for (; i < CLSID_STRING_SIZE - 1 && wide[i] != 0; ++i) {
        text[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
    }
    text[i] = '\0';
    CoTaskMemFree(wide);
}

BOOL WriteClassKey(const char* key, const char* subkey, const char* value) {
    if (key == nullptr) return FALSE;
    char path[kKeyPathSize];
    if (!CopyBounded(path, sizeof path, key)) return FALSE;
    if (subkey != nullptr &&
        (!AppendBounded(path, sizeof path, "\\") || !AppendBounded(path, sizeof path, subkey))) {
        return FALSE;
    }
    RegistryKey opened;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, opened.Receive(), &disposition) != ERROR_SUCCESS) {
        return FALSE;
    }
    if (value != nullptr) {
        // The result is not looked at: the key exists, which is what callers ask.
        RegSetValueExA(opened.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
    }
    return TRUE;
}

HRESULT RegisterComponent() {
    char independentProgId[kIndependentProgIdSize];
    char dependentProgId[kDependentProgIdSize];
    FormProgIds(independentProgId, dependentProgId);

    char modulePath[kModulePathSize] = "";
    const DWORD dwResult = GetModuleFileNameA(ModuleHandle(), modulePath, kModulePathSize);
    // A path that filled the buffer was cut short: it is as good as none. An
    // empty "InprocServer32" would leave hosts no module to load, and would
    // overwrite a working one: write nothing at all.
    if (dwResult == 0 || dwResult >= kModulePathSize) {
        Raise("dwResult != 0", kLineModulePath);
        return S_OK;
    }

    char classIdText[CLSID_STRING_SIZE] = "";
    FormatClassId(CLSID_CPhNX640RK, classIdText, CLSID_STRING_SIZE);
    char classKey[kClassKeySize];
    // Without the id there is nothing worth writing: every key either is named
    // with it or points to it.
    if (!FormClassKey(classIdText, classKey)) return S_OK;

    WriteClassKey(classKey, nullptr, kComponentName);
    WriteClassKey(classKey, "InprocServer32", modulePath);
    WriteClassKey(classKey, "ProgID", dependentProgId);
    WriteClassKey(classKey, "VersionIndependentProgID", independentProgId);
    WriteClassKey(independentProgId, nullptr, kComponentName);
    WriteClassKey(independentProgId, "CLSID", classIdText);
    WriteClassKey(independentProgId, "CurVer", dependentProgId);
    WriteClassKey(dependentProgId, nullptr, kComponentName);
    WriteClassKey(dependentProgId, "CLSID", classIdText);
    return S_OK;
}

LONG DeleteKeyTree(HKEY parent, const char* name) {
    RegistryKey opened;
    LONG result = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, opened.Receive());
    if (result != ERROR_SUCCESS) return result;
    char subkeyName[kSubkeyNameSize];
    for (;;) {
        DWORD size = kSubkeyNameSize;
        // Index 0 every time: the subkey there is deleted before the next ask.
        if (RegEnumKeyExA(opened.get(), 0, subkeyName, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        result = DeleteKeyTree(opened.get(), subkeyName);
        if (result != ERROR_SUCCESS) return result;
    }
    opened.Reset();
    return RegDeleteKeyA(parent, name);
}

HRESULT UnregisterComponent() {
    char classIdText[CLSID_STRING_SIZE] = "";
    FormatClassId(CLSID_CPhNX640RK, classIdText, CLSID_STRING_SIZE);
    char classKey[kClassKeySize];
    const bool haveClassKey = FormClassKey(classIdText, classKey);
    char independentProgId[kIndependentProgIdSize];
    char dependentProgId[kDependentProgIdSize];
    FormProgIds(independentProgId, dependentProgId);

    LONG lResult = ERROR_SUCCESS;
    // Without the id the class key cannot be named; the ProgID trees can.
    if (haveClassKey) {
        lResult = DeleteKeyTree(HKEY_CLASSES_ROOT, classKey);
        CheckDeletion(lResult, kLineDeleteClassKey);
    }
    lResult = DeleteKeyTree(HKEY_CLASSES_ROOT, independentProgId);
    CheckDeletion(lResult, kLineDeleteIndependentProgId);
    lResult = DeleteKeyTree(HKEY_CLASSES_ROOT, dependentProgId);
    CheckDeletion(lResult, kLineDeleteDependentProgId);
    return S_OK;
}
