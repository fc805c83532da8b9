// sdk-host [MODULE]: activates the NX640 plug-in (from MODULE; else by class id
// through COM on Windows, the installed module elsewhere), hands it a unit tree
// of one module without channels, runs Analyze and Compile and prints what the
// plug-in sent back.
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "plugin/ph_interfaces.h"

namespace {

// The module unit: its two status words and its seven definition values.
struct Module {
    uint16_t status[2] = {0x0001, 0};  // kind 0: changed, so Analyze marks it
    // Indexed by the definition index that GetDefinitionValue receives, so the valid indexes are 0
    // to 6.
    uint32_t definitions[7] = {640, 1, 2, 3, 4, 5, 6};
};

// Host object, unit tree and message log in one object. The plug-in borrows
// them and never counts references, so AddRef and Release count nothing.
class Host final : public IPhHost, public IPhUnitTree, public IPhMessageLog {
  public:
    Module module;
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID&, void** out) override {
        *out = nullptr;
        // Interfaces are handed out by GetInterface alone; a query here gets null and a refusal.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Reserved0() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetInterface(const GUID* iid, void** out) override {
        // The casts matter: each base class has its own place in the object, and a bare this
        // stored through void** would give the caller the wrong function table.
        if (IsEqualGUID(*iid, IID_IPhUnitTree))
            *out = static_cast<IPhUnitTree*>(this);
        else if (IsEqualGUID(*iid, IID_IPhMessageLog))
            *out = static_cast<IPhMessageLog*>(this);
        else
            *out = nullptr;
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    // Unit 1 is the module; it has no channels and no parameters.
    HRESULT STDMETHODCALLTYPE GetParameterValue(UnitId, int32_t, const uint8_t** data,
                                                uint8_t* length, int32_t,
                                                int32_t* status) override {
        *data = nullptr;
        *length = 0;
        *status = 1;
        // The call itself succeeds and the status carries the answer: 1 says that there is no such
        // parameter. The child and sibling reads below answer in the same way and leave the id
        // unwritten.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFirstChild(UnitId, UnitId*, int32_t* status) override {
        *status = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextSibling(UnitId, UnitId*, int32_t* status) override {
        *status = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChildCount(UnitId, uint32_t* count, int32_t*) override {
        *count = 0;
        // The status parameter is not written here, nor in the other calls that leave it unnamed,
        // so the caller's variable keeps the value it had.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUnitLocation(UnitId, UnitLocation* location, int32_t*) override {
        *location = UnitLocation{{1, 1, 0, 0, 0, 0, 0, 0}};
        return S_OK;
    }
    // kind & 1 keeps the index inside the two status words whatever kind is asked for.
    HRESULT STDMETHODCALLTYPE GetUnitStatus(UnitId, int32_t kind, uint16_t* word,
                                            int32_t*) override {
        *word = module.status[kind & 1];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUnitStatus(UnitId, int32_t kind, uint16_t value,
                                            int32_t*) override {
        // Bits are added and never cleared: marking with 1 and then with 2 leaves 3. What Analyze
        // sets here is still there when Compile reads the word.
        module.status[kind & 1] |= value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefinitionValue(UnitId, int32_t index, int32_t kind, void* value,
                                                 uint16_t*, int32_t* status) override {
        // The index test keeps the reads below inside the array. Kind 3 asks for a byte string,
        // which this module does not have, so it is answered with status 1 and the value stays
        // untouched.
        if (index < 0 || index >= 7 || kind == 3) {
            *status = 1;
            return S_OK;
        }
        // The kind decides how many bytes the caller's buffer takes: one for kind 0, four
        // otherwise. Definition 0, 640 or 0x280, read as kind 0 therefore gives 0x80, or 128.
        if (kind == 0)
            *static_cast<uint8_t*>(value) = static_cast<uint8_t>(module.definitions[index]);
        else
            std::memcpy(value, &module.definitions[index], sizeof(uint32_t));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUnitData(UnitId unit, const uint32_t* values, int32_t count,
                                          int32_t*) override {
        // The values are printed during the call and not kept, so the plug-in's array need not
        // outlive it.
        std::printf("unit data of unit %u:", static_cast<unsigned>(unit));
        for (int32_t i = 0; i < count; ++i) std::printf(" %u", static_cast<unsigned>(values[i]));
        std::printf("\n");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCompiledData(UnitId unit, const uint8_t*, int32_t length,
                                              int32_t*) override {
        std::printf("compiled data of unit %u: %d bytes\n", static_cast<unsigned>(unit),
                    static_cast<int>(length));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportError(UnitLocation, uint16_t length, const char* text, int32_t,
                                          uint16_t, uint16_t, uint16_t) override {
        return Print("error", length, text);
    }
    HRESULT STDMETHODCALLTYPE ReportWarning(UnitLocation, uint16_t length, const char* text,
                                            int32_t, uint16_t, uint16_t, uint16_t) override {
        return Print("warning", length, text);
    }
    HRESULT STDMETHODCALLTYPE ReportInfo(UnitLocation, uint16_t length, const char* text, int32_t,
                                         uint16_t, uint16_t, uint16_t) override {
        return Print("info", length, text);
    }

  private:
    static HRESULT Print(const char* severity, uint16_t length, const char* text) {
        // The precision limits the output to length characters, so the text needs no terminating
        // zero. It must be an int, hence the cast.
        std::printf("message %s: %.*s\n", severity, static_cast<int>(length), text);
        return S_OK;
    }
};

using GetClassObject = HRESULT(STDAPICALLTYPE*)(const CLSID&, const IID&, void**);

// The plug-in's IPhConfigRK from the module file at path, or null.
IPhConfigRK* CreateFromFile(const char* path) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path);
    // The detour through void* gives both platforms the same entry variable, which is null when
    // the module did not load or lacks the export.
    void* entry = module != nullptr
                      ? reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject"))
                      : nullptr;
#else
    // RTLD_NOW resolves the module's symbols at once, so an unresolved one fails here and not in
    // the middle of a pass.
    void* module = dlopen(path, RTLD_NOW);
    void* entry = module != nullptr ? dlsym(module, "DllGetClassObject") : nullptr;
#endif
    IClassFactory* factory = nullptr;
    // The null test comes first, so that the entry is called only when it was found.
    if (entry == nullptr ||
        FAILED(reinterpret_cast<GetClassObject>(entry)(CLSID_CPhNX640RK, IID_IClassFactory,
                                                       reinterpret_cast<void**>(&factory))))
        return nullptr;
    IPhConfigRK* config = nullptr;
    // The result is not looked at: config starts as null, and main tests the pointer it gets back.
    factory->CreateInstance(nullptr, IID_IPhConfigRK, reinterpret_cast<void**>(&config));
    // The new object holds its own reference, so the factory can go.
    factory->Release();
    return config;  // the module stays loaded for the rest of the process
}

}  // namespace

// The order matters: activate, attach the host, Analyze, Compile, release. Both passes work
// through the attached host, and Compile depends on the marks Analyze has left in it. The exit
// code is 0 only when both results are 0.
int main(int argc, char** argv) {
    IPhConfigRK* config = nullptr;
#ifdef _WIN32
    // A single-threaded apartment: the class registers no threading model.
    CoInitialize(nullptr);
    if (argc > 1)
        config = CreateFromFile(argv[1]);
    else
        CoCreateInstance(CLSID_CPhNX640RK, nullptr, CLSCTX_INPROC_SERVER, IID_IPhConfigRK,
                         reinterpret_cast<void**>(&config));
#else
    config = CreateFromFile(argc > 1 ? argv[1] : NX640_INSTALLED_MODULE);
#endif
    IPhCommonRK* common = nullptr;
    // A successful query gives a second reference to the plug-in, which is why common and config
    // are each released at the end.
    if (config == nullptr ||
        FAILED(config->QueryInterface(IID_IPhCommonRK, reinterpret_cast<void**>(&common)))) {
        std::fprintf(stderr, "sdk-host: the NX640 plug-in cannot be activated\n");
        return 1;
    }
    // The zeroed buffers are one byte larger than the 49 passed on, so a text of up to 49
    // characters still ends in a zero.
    char vendor[50] = {}, name[50] = {}, version[50] = {};
    common->GetIdentity(vendor, name, version, 49);
    std::printf("plug-in: %s %s %s\n", vendor, name, version);
    // The plug-in keeps a borrowed pointer to this local object, so it must live until both
    // releases below are done.
    Host host;
    common->AttachHost(&host);
    // Starting at -1 makes a pass that never writes its result count as failed.
    int32_t analyzed = -1, compiled = -1;
    config->Analyze(1, 0, &analyzed);
    config->Compile(1, 0, &compiled);
    std::printf("analyze result %d, compile result %d\n", static_cast<int>(analyzed),
                static_cast<int>(compiled));
    common->Release();
    config->Release();
    return analyzed == 0 && compiled == 0 ? 0 : 1;
}
