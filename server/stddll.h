// The module: entry point, class factory and registration routines.
#pragma once

#include "platform/com.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved);
STDAPI DllGetClassObject(const CLSID& clsid, const IID& iid, void** out);

// The module handle that DllMain stored on process attach.
HINSTANCE ModuleHandle();
// The server lock count that LockServer changes.
LONG ServerLockCount();

// Registration: the registry layout by which hosts find the component, under
// HKEY_CLASSES_ROOT. The module exports neither routine; the registration
// command (tools/register) links them in and calls them.

#include <cstdint>

#include "platform/olestring.h"
#include "platform/registry/registry.h"

// Size of a class id text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its zero.
inline constexpr int32_t CLSID_STRING_SIZE = 39;
// Size in bytes of the buffer that RegisterComponent gets the module's own
// path into, the terminating zero included: "InprocServer32" can name a
// module only by a path of at most kModulePathSize - 1 bytes.
inline constexpr DWORD kModulePathSize = 512;

// Writes the class key, its "InprocServer32" (the module's own path), "ProgID"
// and "VersionIndependentProgID", and both ProgID keys. Always S_OK; a key
// that cannot be written raises no diagnostic and is skipped. When the
// module's path cannot be had whole, the diagnostic is raised and nothing is
// written, so that a registration already there keeps its path.
HRESULT RegisterComponent();
// Deletes the class key tree and both ProgID trees. Always S_OK; a deletion
// that fails other than for a missing key raises a diagnostic.
HRESULT UnregisterComponent();
// Creates HKEY_CLASSES_ROOT\key[\subkey] and sets its default value to value
// (when not null). FALSE when the path does not fit 1024 bytes or the key
// cannot be created or opened.
BOOL WriteClassKey(const char* key, const char* subkey, const char* value);
// The braced upper-case text of id into text (length bytes). When length is
// below CLSID_STRING_SIZE nothing is written; when the text cannot be had, text
// is left empty. Either way a diagnostic is raised.
void FormatClassId(const CLSID& id, char* text, int32_t length);
// Deletes name under parent with every key below it, depth first, always
// taking the subkey at index 0. The registry's error code of the last step.
LONG DeleteKeyTree(HKEY parent, const char* name);

// A failed check of the registration routines. It never ends the process.
struct AssertionDiagnostic {
    const char* condition;  // the condition that did not hold, as written
    const char* source;     // "stddll"
    int line;
};
// Where diagnostics go: sink(diagnostic, context) for each one. The default
// prints "Assertion failed: <condition>, file stddll, line <n>" to stderr.
struct DiagnosticSink {
    void (*report)(const AssertionDiagnostic& diagnostic, void* context);
    void* context;
};
DiagnosticSink DefaultDiagnosticSink();
// Installs sink for the registration routines; returns the one it replaces.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// What FormatClassId asks for the wide text: StringFromCLSID unless replaced
// (tests replace it to see the routines when no text can be had). Returns the
// one it replaces.
using ClassIdTextSource = HRESULT(STDAPICALLTYPE*)(const CLSID& id, LPOLESTR* text);
ClassIdTextSource SetClassIdTextSource(ClassIdTextSource source);
