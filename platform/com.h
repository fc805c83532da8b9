// The slice of COM and of the Windows module services that this component uses.
// On Windows it is the real SDK; elsewhere it is a small stand-in with the same
// names, exact 32-bit widths and the same binary layout of GUIDs and interfaces.
// A host may include it (and the headers that include it) at C++14 or later.
#pragma once

// Ids and constants defined in the headers: from C++17 inline variables, one
// object in the whole program. Before C++17 each translation unit has a copy
// of its own, equal in value; ids are compared by value (IsEqualGUID), never
// by address, so a host built as C++14 sees the same ids.
#if defined(__cpp_inline_variables) && __cpp_inline_variables >= 201606L
#define NX640_HEADER_CONSTANT inline constexpr
#else
#define NX640_HEADER_CONSTANT constexpr
#endif

#ifdef _WIN32

#include <windows.h>
#include <objbase.h>

#else

#include <cstdint>
#include <cstring>

using HRESULT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;

// Calling conventions only mean something on 32-bit Windows.
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WINAPI
#define STDAPI extern "C" HRESULT STDAPICALLTYPE

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, const IID& iid,
                                                     void** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

NX640_HEADER_CONSTANT IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
NX640_HEADER_CONSTANT IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A module handle is what dlopen returned for the module.
using HINSTANCE = void*;
using HMODULE = void*;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// Interlocked as on Windows: one atomic, sequentially consistent step of a
// plain 32-bit LONG, whose layout stays that of a LONG. The compiler's atomic
// builtins take the Windows signature's volatile pointer as it is and work at
// every standard (std::atomic_ref would need C++20).
static_assert(__atomic_always_lock_free(sizeof(LONG), nullptr),
              "LONG must be atomic without a lock");
// NOLINTNEXTLINE(readability-non-const-parameter)
inline LONG InterlockedIncrement(LONG volatile* addend) {
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
// NOLINTNEXTLINE(readability-non-const-parameter)
inline LONG InterlockedDecrement(LONG volatile* addend) {
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

// Full path of the file that the module was loaded from. Behaves as on Windows:
// 0 on failure; when the path does not fit, the first size - 1 characters,
// terminated, and the result size.
DWORD GetModuleFileNameA(HMODULE module, char* path, DWORD size);

#endif

static_assert(sizeof(HRESULT) == 4, "HRESULT must be exactly 32 bits");
static_assert(sizeof(ULONG) == 4, "ULONG must be exactly 32 bits");
static_assert(sizeof(BOOL) == 4, "BOOL must be exactly 32 bits");
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");
