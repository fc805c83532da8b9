// Registering and removing the component through its own registration routines.
#include "tools/register/registration_command.h"

#include <ostream>
#include <string>
#include <vector>

#include "platform/loaded_library.h"
#include "platform/registry_error.h"
#include "platform/registry_key.h"
#include "plugin/CPhNX640RK.h"
#include "plugin/ph_interfaces.h"
#include "server/stddll.h"
#include "tools/activation/plugin_object.h"
#include "tools/register/module_file_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/registry_location.h"
#endif

namespace registration {

namespace {

// What the system said when the module did not load: Windows names the
// failure by its code alone.
std::string LoadFailure(const LoadedLibrary& module) {
    if (module.errorCode() != 0) return " (error " + std::to_string(module.errorCode()) + ")";
    return ": " + module.error();
}

// Collects the routines' diagnostics while it lives and puts the sink back.
class DiagnosticCollector {
  public:
    DiagnosticCollector() : previous_(SetDiagnosticSink({&Collect, this})) {}
    ~DiagnosticCollector() { SetDiagnosticSink(previous_); }
    DiagnosticCollector(const DiagnosticCollector&) = delete;
    DiagnosticCollector& operator=(const DiagnosticCollector&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }

  private:
    static void Collect(const AssertionDiagnostic& diagnostic, void* context) {
        static_cast<DiagnosticCollector*>(context)->lines_.push_back(
            std::string("Assertion failed: ") + diagnostic.condition + ", file " +
            diagnostic.source + ", line " + std::to_string(diagnostic.line));
    }

    DiagnosticSink previous_;
    std::vector<std::string> lines_;
};

// Makes the linked-in routines take module as their own for the object's life.
class ModuleHandleScope {
  public:
    explicit ModuleHandleScope(HINSTANCE module) : previous_(ModuleHandle()) {
        DllMain(module, DLL_PROCESS_ATTACH, nullptr);
    }
    ~ModuleHandleScope() { DllMain(previous_, DLL_PROCESS_ATTACH, nullptr); }
    ModuleHandleScope(const ModuleHandleScope&) = delete;
    ModuleHandleScope& operator=(const ModuleHandleScope&) = delete;

  private:
    HINSTANCE previous_;
};

std::string ClassIdText() {
    char text[CLSID_STRING_SIZE] = "";
    FormatClassId(CLSID_CPhNX640RK, text, CLSID_STRING_SIZE);
    return text;
}

std::string IndependentProgId() { return std::string("ProtocolHandler.") + kComponentName; }
std::string DependentProgId() { return IndependentProgId() + "." + kVersionText; }

// The default value of HKEY_CLASSES_ROOT\path into *text.
LSTATUS ReadDefault(const std::string& path, std::string* text) {
    RegistryKey key;
    LSTATUS status = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive());
    if (status != ERROR_SUCCESS) return status;
    char buffer[1024];
    DWORD size = sizeof buffer;
    DWORD type = 0;
    status = RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                              &size);
    if (status != ERROR_SUCCESS) return status;
    if (type != REG_SZ || size == 0 || buffer[size - 1] != '\0') return ERROR_INVALID_PARAMETER;
    *text = buffer;
    return ERROR_SUCCESS;
}

LSTATUS KeyExists(const std::string& path) {
    RegistryKey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive());
}

// Says which registry the command changes; false, with the reason on err,
// when the environment names none that can be used.
bool ReportWhere(const std::string& program, std::ostream& out, std::ostream& err) {
#ifdef _WIN32
    (void)program;
    (void)err;
    out << "registry: HKEY_CLASSES_ROOT of this Windows installation\n";
#else
    std::string path;
    std::string problem;
    if (!standin::RegistryFilePath(&path, &problem)) {
        err << program << ": " << problem << '\n';
        return false;
    }
    out << "registry: HKEY_CLASSES_ROOT in the file " << path
        << " (set NX640_REGISTRY to use another)\n";
#endif
    return true;
}

bool ReportDiagnostics(const DiagnosticCollector& diagnostics, const std::string& program,
                       std::ostream& err) {
    for (const std::string& line : diagnostics.lines()) err << program << ": " << line << '\n';
    return diagnostics.lines().empty();
}

}  // namespace

int RegisterModule(const std::string& program, const std::string& modulePath, std::ostream& out,
                   std::ostream& err) {
    std::string fullPath;
    std::string problem;
    if (!RegisterablePath(modulePath, &fullPath, &problem)) {
        err << program << ": " << modulePath << ": " << problem << '\n';
        return kNotAComponent;
    }
    LoadedLibrary module(fullPath);
    if (!module) {
        err << program << ": " << fullPath << " cannot be loaded" << LoadFailure(module) << '\n';
        return kNotAComponent;
    }
    // Only a module that makes this component's class object may be named
    // under its class id.
    const activation::GetClassObjectFn getClassObject = activation::ClassObjectOf(module);
    IClassFactory* factory = nullptr;
    if (getClassObject == nullptr ||
        getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory)) !=
            S_OK ||
        factory == nullptr) {
        err << program << ": " << fullPath
            << " is not the NX640 component: it makes no class object for " << ClassIdText()
            << '\n';
        return kNotAComponent;
    }
    factory->Release();

    if (!ReportWhere(program, out, err)) return kIncomplete;
    DiagnosticCollector diagnostics;
    {
        ModuleHandleScope scope(reinterpret_cast<HINSTANCE>(module.handle()));
        RegisterComponent();
    }
    bool complete = ReportDiagnostics(diagnostics, program, err);
#ifndef _WIN32
    // The keys' own errors would only say that they are missing afterwards.
    const std::string writeError = RegistryFileWriteError();
    if (!writeError.empty()) {
        err << program << ": the registry file could not be written: " << writeError << '\n';
        return kIncomplete;
    }
#endif

    const std::string classKey = "CLSID\\" + ClassIdText();
    std::string registeredPath;
    LSTATUS status = ReadDefault(classKey + "\\InprocServer32", &registeredPath);
    if (status != ERROR_SUCCESS) {
        err << program << ": HKEY_CLASSES_ROOT\\" << classKey
            << "\\InprocServer32 could not be written: " << DescribeRegistryError(status) << '\n';
        return kIncomplete;
    }
    if (registeredPath.empty()) {
        err << program << ": the module's own path could not be had; InprocServer32 is empty\n";
        complete = false;
    }
    for (const std::string& key :
         {classKey, classKey + "\\ProgID", classKey + "\\VersionIndependentProgID",
          IndependentProgId(), IndependentProgId() + "\\CLSID", IndependentProgId() + "\\CurVer",
          DependentProgId(), DependentProgId() + "\\CLSID"}) {
        std::string value;
        status = ReadDefault(key, &value);
        if (status != ERROR_SUCCESS) {
            err << program << ": HKEY_CLASSES_ROOT\\" << key
                << " could not be written: " << DescribeRegistryError(status) << '\n';
            complete = false;
        }
    }
    if (!complete) return kIncomplete;
    out << "registered " << ClassIdText() << " (" << IndependentProgId() << ", "
        << DependentProgId() << ")\n"
        << "InprocServer32: " << registeredPath << '\n';
    return kDone;
}

int UnregisterModule(const std::string& program, std::ostream& out, std::ostream& err) {
    if (!ReportWhere(program, out, err)) return kIncomplete;
    const std::string classKey = "CLSID\\" + ClassIdText();
    const LSTATUS before = KeyExists(classKey);
    DiagnosticCollector diagnostics;
    UnregisterComponent();
    bool complete = ReportDiagnostics(diagnostics, program, err);
    for (const std::string& key : {classKey, IndependentProgId(), DependentProgId()}) {
        const LSTATUS status = KeyExists(key);
        if (status != ERROR_FILE_NOT_FOUND) {
            err << program << ": HKEY_CLASSES_ROOT\\" << key << " is still there: "
                << (status == ERROR_SUCCESS ? std::string("it could not be deleted")
                                            : DescribeRegistryError(status))
                << '\n';
            complete = false;
        }
    }
    if (!complete) return kIncomplete;
    if (before == ERROR_FILE_NOT_FOUND) {
        out << ClassIdText() << " was not registered; nothing left to remove\n";
    } else {
        out << "removed " << ClassIdText() << " and its ProgIDs " << IndependentProgId() << " and "
            << DependentProgId() << '\n';
    }
    return kDone;
}

namespace {

void Usage(const std::string& program, std::ostream& stream) {
    stream << "usage: " << program << " PATH          register the NX640 module file PATH\n"
           << "       " << program << " --unregister  remove the registration\n"
           << "       " << program << " --version     print the component's name and version\n"
           << "exit codes: 0 done, 1 the registry was not left as asked, 2 usage,\n"
           << "            3 PATH is missing, not loadable, not the NX640 component or too\n"
           << "            long to register\n";
}

}  // namespace

std::string ComponentIdentity() {
    return std::string(kVendorText) + " " + kComponentName + " " + kVersionText;
}

int RunRegistrationCommand(const std::string& program, int argc, const char* const* argv,
                           std::ostream& out, std::ostream& err) {
    if (argc == 1 && (std::string(argv[0]) == "--help" || std::string(argv[0]) == "-h")) {
        Usage(program, out);
        return kDone;
    }
    if (argc == 1 && std::string(argv[0]) == "--version") {
        out << program << " " << ComponentIdentity() << '\n';
        return kDone;
    }
    if (argc == 1 && std::string(argv[0]) == "--unregister") {
        return UnregisterModule(program, out, err);
    }
    // "--" lets a path that begins with '-' through.
    if (argc == 2 && std::string(argv[0]) == "--")
        return RegisterModule(program, argv[1], out, err);
    if (argc == 1 && argv[0][0] != '-') return RegisterModule(program, argv[0], out, err);
    Usage(program, err);
    return kUsage;
}

}  // namespace registration
