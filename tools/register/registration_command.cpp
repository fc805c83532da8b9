// Registering and removing the component through its own registration routines.
#include "tools/register/registration_command.h"

#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "platform/loaded_library.h"
#include "platform/registry/registry_error.h"
#include "platform/registry/registry_key.h"
#include "plugin/CPhNX640RK.h"
#include "plugin/ph_interfaces.h"
#include "server/stddll.h"
#include "tools/activation/plugin_object.h"
#include "tools/register/module_file_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/registry/registry_location.h"
#include "platform/registry/registry_transaction.h"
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
    // The sink is given this object's address, so the object has to stay in place until its
    // destructor runs; that is why it cannot be copied.
    DiagnosticCollector() : previous_(SetDiagnosticSink({&Collect, this})) {}
    ~DiagnosticCollector() { SetDiagnosticSink(previous_); }
    DiagnosticCollector(const DiagnosticCollector&) = delete;
    DiagnosticCollector& operator=(const DiagnosticCollector&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }

  private:
    // Static, because the sink takes a plain function; the context pointer leads back to the
    // collector. The diagnostic is turned into text of our own at once, so nothing of it is needed
    // after the call.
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
    // The earlier handle is read in the initializer, before DllMain replaces it.
    explicit ModuleHandleScope(HINSTANCE module) : previous_(ModuleHandle()) {
        DllMain(module, DLL_PROCESS_ATTACH, nullptr);
    }
    // The old handle goes back through a second attach call, the same way the new one came in; no
    // detach is sent.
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

// A component named X at version 1 gives "ProtocolHandler.X" here and "ProtocolHandler.X.1" below.
// The second is built from the first, so the two cannot drift apart.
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
    // The null value name asks for the key's default value. One longer than the buffer fails with
    // ERROR_MORE_DATA and is reported like any other error, with *text left alone.
    status = RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                              &size);
    if (status != ERROR_SUCCESS) return status;
    // A registry string may be stored without its terminating zero, so the last byte is tested
    // before the buffer is read as a C string. An empty string stored with its zero has size 1 and
    // passes; a value of size 0 does not.
    if (type != REG_SZ || size == 0 || buffer[size - 1] != '\0') return ERROR_INVALID_PARAMETER;
    *text = buffer;
    return ERROR_SUCCESS;
}

// The status separates three cases: ERROR_SUCCESS for a key that is there, ERROR_FILE_NOT_FOUND
// for one that is not, and any other code for a key whose state could not be learned. Unregister
// relies on the difference.
LSTATUS KeyExists(const std::string& path) {
    RegistryKey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive());
}

// Says which registry the command changes; false, with the reason on err,
// when the environment names none that can be used.
bool ReportWhere(const std::string& program, Scope scope, std::ostream& out, std::ostream& err) {
#ifdef _WIN32
    (void)program;
    (void)scope;
    (void)err;
    out << "registry: HKEY_CLASSES_ROOT of this Windows installation\n";
#else
    // Both commands ask this before they create their RegistryChange, so an unusable environment
    // ends them before any lock is waited for.
    std::string path;
    std::string problem;
    const bool named = scope == Scope::kSystem ? standin::SystemRegistryFilePath(&path, &problem)
                                               : standin::RegistryFilePath(&path, &problem);
    if (!named) {
        err << program << ": " << problem << '\n';
        return false;
    }
    if (scope == Scope::kSystem) {
        out << "registry: HKEY_CLASSES_ROOT in the system file " << path
            << ", read by every user after their own (set NX640_SYSTEM_REGISTRY to use another)\n";
    } else {
        out << "registry: HKEY_CLASSES_ROOT in the file " << path
            << " (set NX640_REGISTRY to use another)\n";
    }
#endif
    return true;
}

// A single line makes the result false: a failed assertion inside the routines leaves the command
// incomplete even if every key reads back well.
bool ReportDiagnostics(const DiagnosticCollector& diagnostics, const std::string& program,
                       std::ostream& err) {
    for (const std::string& line : diagnostics.lines()) err << program << ": " << line << '\n';
    return diagnostics.lines().empty();
}

#ifndef _WIN32
standin::RegistryScope FileScope(Scope scope) {
    return scope == Scope::kSystem ? standin::RegistryScope::kSystem
                                   : standin::RegistryScope::kUser;
}
#endif

// The command's one change of the registry: natively a transaction on the
// scope's file, taken before the routines run and written once at the end;
// on Windows the routines write the registry key by key and this does
// nothing.
class RegistryChange {
  public:
    RegistryChange(const std::string& program, Scope scope, std::ostream& err)
#ifndef _WIN32
        : transaction_(FileScope(scope),
                       [&program, &err](long holder) {
                           // Called while the transaction waits for the lock, hence the flush:
                           // without it the user could face a silent pause. A holder of 0 means
                           // that the process is not known. The references captured here belong to
                           // the caller, who outlives the change.
                           err << program << ": waiting for the registry lock held by "
                               << (holder != 0 ? "process " + std::to_string(holder)
                                               : std::string("another process"))
                               << '\n'
                               << std::flush;
                       })
#endif
    {
#ifdef _WIN32
        (void)program;
        (void)scope;
        (void)err;
#endif
    }

    // False, with the reason on err, when the registry cannot be changed.
    bool Begun(const std::string& program, std::ostream& err) const {
#ifndef _WIN32
        // The constructor can only leave its outcome in the status, so callers must ask here
        // before they let the routines write. Lack of memory has its own message, which also says
        // that nothing was changed.
        if (transaction_.status() == ERROR_OUTOFMEMORY) {
            err << program << ": out of memory: the registry needs more memory than this "
                << "process can have; nothing was changed\n";
            return false;
        }
        if (transaction_.status() != ERROR_SUCCESS) {
            err << program << ": the registry cannot be changed: "
                << DescribeRegistryError(transaction_.status()) << '\n';
            return false;
        }
#else
        (void)program;
        (void)err;
#endif
        return true;
    }

    // Writes the change; false, with the reason on err, when it could not be.
    bool Commit(const std::string& program, std::ostream& err) {
#ifndef _WIN32
        const LSTATUS status = transaction_.Commit();
        if (status != ERROR_SUCCESS) {
            // The file layer's own reason is preferred; when it has none, the status code is
            // described instead.
            const std::string why = RegistryFileWriteError();
            err << program << ": the registry file " << transaction_.file()
                << " could not be written, and is left as it was: "
                << (why.empty() ? DescribeRegistryError(status) : why) << '\n';
            return false;
        }
#else
        (void)program;
        (void)err;
#endif
        return true;
    }

  private:
#ifndef _WIN32
    standin::RegistryTransaction transaction_;
#endif
};

// Where the registration is read from once written: every key the
// registration has, with its default value.
bool CheckRegistered(const std::string& program, std::string* registeredPath, std::ostream& err) {
    const std::string classKey = "CLSID\\" + ClassIdText();
    // The path is read first and apart from the other keys, because the caller prints it. If it
    // cannot be read the check ends here, without going through the rest.
    LSTATUS status = ReadDefault(classKey + "\\InprocServer32", registeredPath);
    if (status != ERROR_SUCCESS) {
        err << program << ": HKEY_CLASSES_ROOT\\" << classKey
            << "\\InprocServer32 could not be written: " << DescribeRegistryError(status) << '\n';
        return false;
    }
    bool complete = true;
    // A readable but empty value is a failure too: the key exists but names no module to load. The
    // check goes on, so that other bad keys are still reported.
    if (registeredPath->empty()) {
        err << program << ": the module's own path could not be had; InprocServer32 is empty\n";
        complete = false;
    }
    // A failing key does not end the loop, so one run names all of them. The values are read and
    // dropped: what counts is that each key has a readable string as its default value.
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
    return complete;
}

// The file is examined before the registry is touched. Up to the class object test each failure
// returns kNotAComponent; from ReportWhere on, each returns kIncomplete. Keep that order, since
// the exit code tells the caller which side failed.
int Register(const std::string& program, const std::string& modulePath, std::ostream& out,
             std::ostream& err, Scope scope) {
    std::string fullPath;
    std::string problem;
    if (!RegisterablePath(modulePath, &fullPath, &problem)) {
        err << program << ": " << modulePath << ": " << problem << '\n';
        return kNotAComponent;
    }
    // Stays in scope to the end of the function: the routines find the path to register through
    // this module's handle, so it has to be loaded while they run.
    LoadedLibrary module(fullPath);
    if (!module) {
        err << program << ": " << fullPath << " cannot be loaded" << LoadFailure(module) << '\n';
        return kNotAComponent;
    }
    // Only a module that makes this component's class object may be named
    // under its class id.
    const activation::GetClassObjectFn getClassObject = activation::ClassObjectOf(module);
    IClassFactory* factory = nullptr;
    // The pointer is tested as well as the result, so a module that answers S_OK without handing
    // over an object is refused too.
    if (getClassObject == nullptr ||
        getClassObject(CLSID_CPhNX640RK, IID_IClassFactory, reinterpret_cast<void**>(&factory)) !=
            S_OK ||
        factory == nullptr) {
        err << program << ": " << fullPath
            << " is not the NX640 component: it makes no class object for " << ClassIdText()
            << '\n';
        return kNotAComponent;
    }
    // The class object served only as proof. It is released while the module is still loaded,
    // because its code lives there.
    factory->Release();

    if (!ReportWhere(program, scope, out, err)) return kIncomplete;
    // Must exist before the routines run: natively their writes gather in this transaction, and
    // each early return below leaves without a commit.
    RegistryChange change(program, scope, err);
    if (!change.Begun(program, err)) return kIncomplete;
    // Declared outside the block below because its lines are read after the routines have
    // finished.
    DiagnosticCollector diagnostics;
    {
        // The inner block limits the swap to the routines; the previous handle is back before the
        // result is checked.
        ModuleHandleScope handle(reinterpret_cast<HINSTANCE>(module.handle()));
        RegisterComponent();
    }
    bool complete = ReportDiagnostics(diagnostics, program, err);
    std::string registeredPath;
    // Natively the keys are read back from the change not yet written: an
    // incomplete one is dropped whole.
    complete = CheckRegistered(program, &registeredPath, err) && complete;
    // Commit is reached only when complete is true. On Windows the keys that the routines managed
    // to write are already in the registry at this point.
    if (!complete || !change.Commit(program, err)) return kIncomplete;
    out << "registered " << ClassIdText() << " (" << IndependentProgId() << ", "
        << DependentProgId() << ")\n"
        << "InprocServer32: " << registeredPath << '\n';
    return kDone;
}

int Unregister(const std::string& program, std::ostream& out, std::ostream& err, Scope scope) {
    if (!ReportWhere(program, scope, out, err)) return kIncomplete;
    RegistryChange change(program, scope, err);
    if (!change.Begun(program, err)) return kIncomplete;
    const std::string classKey = "CLSID\\" + ClassIdText();
    // Looked up before the removal, because afterwards a class just removed and one that was never
    // there look the same. It only selects the closing message; both cases return kDone.
    const LSTATUS before = KeyExists(classKey);
    DiagnosticCollector diagnostics;
    UnregisterComponent();
    bool complete = ReportDiagnostics(diagnostics, program, err);
    for (const std::string& key : {classKey, IndependentProgId(), DependentProgId()}) {
        const LSTATUS status = KeyExists(key);
        // Only ERROR_FILE_NOT_FOUND proves that a key is gone. One that cannot be opened for
        // another reason, such as denied access, counts as still there, and its error is shown in
        // place of the plain message.
        if (status != ERROR_FILE_NOT_FOUND) {
            err << program << ": HKEY_CLASSES_ROOT\\" << key << " is still there: "
                << (status == ERROR_SUCCESS ? std::string("it could not be deleted")
                                            : DescribeRegistryError(status))
                << '\n';
            complete = false;
        }
    }
    if (!complete || !change.Commit(program, err)) return kIncomplete;
    if (before == ERROR_FILE_NOT_FOUND) {
        out << ClassIdText() << " was not registered; nothing left to remove\n";
    } else {
        out << "removed " << ClassIdText() << " and its ProgIDs " << IndependentProgId() << " and "
            << DependentProgId() << '\n';
    }
#ifndef _WIN32
    // The user's own registration is gone; one in the system's file still
    // makes the class known, and this command cannot change that file.
    if (scope == Scope::kUser && standin::SystemRegistryHasKey(classKey)) {
        // The path is wanted only for the note. The removal has already been committed, so the
        // outcome of this look-up does not affect the exit code.
        std::string systemFile;
        std::string ignored;
        standin::SystemRegistryFilePath(&systemFile, &ignored);
        out << "note: the system registry file " << systemFile << " still registers "
            << ClassIdText() << " for every user (" << program
            << " --system --unregister removes it)\n";
    }
#endif
    return kDone;
}

}  // namespace

int RegisterModule(const std::string& program, const std::string& modulePath, std::ostream& out,
                   std::ostream& err, Scope scope) {
    // Only a shortage of memory becomes an exit code here; other exceptions pass to the caller. By
    // the time the message is written, unwinding has put the diagnostic sink and the module handle
    // back.
    try {
        return Register(program, modulePath, out, err, scope);
    } catch (const std::bad_alloc&) {
        err << program
            << ": out of memory: the registry needs more memory than this process "
               "can have; nothing was registered\n";
        return kIncomplete;
    }
}

int UnregisterModule(const std::string& program, std::ostream& out, std::ostream& err,
                     Scope scope) {
    try {
        return Unregister(program, out, err, scope);
    } catch (const std::bad_alloc&) {
        err << program
            << ": out of memory: the registry needs more memory than this process "
               "can have; nothing was removed\n";
        return kIncomplete;
    }
}

namespace {

// The caller picks the stream: out when help was asked for, err when the arguments were not
// understood.
void Usage(const std::string& program, std::ostream& stream) {
    stream << "usage: " << program << " [--system] PATH          register the module file PATH\n"
           << "       " << program << " [--system] --unregister  remove the registration\n"
           << "       " << program << " --version                print the component's version\n"
#ifndef _WIN32
           << "--system changes the system's registry file, which every user reads after\n"
           << "their own, instead of the user's own\n"
#else
           << "--system changes HKEY_CLASSES_ROOT too: on Windows it serves every user\n"
#endif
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
    // Help and version count only as the sole argument. "--system --help" gets past both tests and
    // ends at the bottom with the usage text on err and kUsage.
    if (argc == 1 && (std::string(argv[0]) == "--help" || std::string(argv[0]) == "-h")) {
        Usage(program, out);
        return kDone;
    }
    if (argc == 1 && std::string(argv[0]) == "--version") {
        out << program << " " << ComponentIdentity() << '\n';
        return kDone;
    }
    Scope scope = Scope::kUser;
    // Stepping past the option lets the tests below see the same arguments with or without it:
    // "--system a.so" goes on as argc 1 with "a.so" first. "--system" alone leaves argc 0, which
    // matches none of them and ends as a usage error.
    if (argc >= 1 && std::string(argv[0]) == "--system") {
        scope = Scope::kSystem;
        --argc;
        ++argv;
    }
    if (argc == 1 && std::string(argv[0]) == "--unregister") {
        return UnregisterModule(program, out, err, scope);
    }
    // "--" lets a path that begins with '-' through.
    if (argc == 2 && std::string(argv[0]) == "--")
        return RegisterModule(program, argv[1], out, err, scope);
    // "-x.so" alone is taken for an unknown option, while "-- -x.so" registers it through the test
    // above. An empty argument has the terminating zero as its first character, so it goes on to
    // RegisterModule, where the path check turns it down.
    if (argc == 1 && argv[0][0] != '-') return RegisterModule(program, argv[0], out, err, scope);
    Usage(program, err);
    return kUsage;
}

}  // namespace registration
