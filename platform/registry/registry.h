// The 8-bit registry functions that the registration routines use. On Windows
// they are the real ones; elsewhere a stand-in keeps HKEY_CLASSES_ROOT in a
// text file in the .reg export format (see registry_file.h for where) and
// answers as the Windows registry does: key names compare without regard to
// case, paths are separated by backslashes, a leading backslash is refused, and
// the same error codes come back.
#pragma once

#include "platform/com.h"

#ifdef _WIN32

#include <windows.h>

#else

#include <cstdint>

// An open key. The stand-in's handles are small numbers, never pointers, so a
// stale or foreign handle is refused with ERROR_INVALID_HANDLE instead of being
// followed.
struct StandInKey;
using HKEY = StandInKey*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;

// The handle, not the key, is constant; Windows makes its predefined keys
// from integers alike.
// NOLINTNEXTLINE(misc-misplaced-const)
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));

struct SECURITY_ATTRIBUTES;  // only ever passed as null
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Creation options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Error codes.
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_OUTOFMEMORY = 14;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_BAD_PATHNAME = 161;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
// The stand-in's file cannot be read (it is damaged) or cannot be written.
constexpr LSTATUS ERROR_REGISTRY_CORRUPT = 1015;
constexpr LSTATUS ERROR_REGISTRY_IO_FAILED = 1016;
// The handle's key has been deleted, by this or another process.
constexpr LSTATUS ERROR_KEY_DELETED = 1018;

extern "C" {

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        DWORD* disposition);
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD size);
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                      char* keyClass, DWORD* classSize, FILETIME* lastWriteTime);
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey);
LSTATUS RegCloseKey(HKEY key);

}  // extern "C"

#endif

static_assert(sizeof(LSTATUS) == 4, "LSTATUS must be exactly 32 bits");
static_assert(sizeof(REGSAM) == 4, "REGSAM must be exactly 32 bits");
