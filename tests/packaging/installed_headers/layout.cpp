// What a host built at any standard must agree on with the plug-in: the
// widths and offsets of the shared types, interfaces without data, and the
// operations' exact signatures (each implemented below with `override`, so a
// changed argument type fails to compile, and an operation too many leaves a
// class abstract). Run, it checks the ids and the interlocked counts.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "every_header.h"

// Most of the work here is done by the compiler: the assertions and the empty implementations
// either compile or name the broken rule, and the implementations are never instantiated. Only
// what needs real memory or a second translation unit is left for main, which copies known bytes
// into the shared types, compares ids and passes one counter through both units. Each run-time
// check goes through Expect, which records a failure and carries on, so a single run reports every
// broken rule before the exit status is decided.
const IID& CommonInterfaceIdOfSecondUnit();
// Declared by hand, as no header is shared with the second unit; a parameter type changed on one
// side only leaves an undefined symbol at link time.
LONG IncrementInSecondUnit(LONG volatile* count);

static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
// COM marks failure with the top bit, so SUCCEEDED and FAILED test for a negative value; an
// unsigned type would make every failure look like success.
static_assert(std::is_signed<HRESULT>::value, "HRESULT is signed");
static_assert(sizeof(ULONG) == 4, "ULONG is 32 bits");
static_assert(std::is_unsigned<ULONG>::value, "ULONG is unsigned");
// On 64-bit Linux a plain long has 64 bits, so a LONG defined as long would fail here.
static_assert(sizeof(LONG) == 4, "LONG is 32 bits");
static_assert(alignof(LONG) == 4, "LONG is aligned for the interlocked operations");
static_assert(sizeof(BOOL) == 4, "BOOL is 32 bits");
static_assert(sizeof(UnitId) == 4, "UnitId is 32 bits");
static_assert(std::is_unsigned<UnitId>::value, "UnitId is unsigned");

static_assert(sizeof(GUID) == 16, "GUID size");
// The offsets leave no room for padding: 4 bytes, then 2, 2 and 8 make the 16 asserted above. The
// memcmp of an id in main relies on this.
static_assert(offsetof(GUID, Data2) == 4, "GUID Data2 at byte 4");
static_assert(offsetof(GUID, Data3) == 6, "GUID Data3 at byte 6");
static_assert(offsetof(GUID, Data4) == 8, "GUID Data4 at byte 8");

// The message log's operations take this type by value, so its size and alignment decide how a
// call passes its arguments, not just how it lies in memory.
static_assert(sizeof(UnitLocation) == 16, "UnitLocation is 16 bytes");
static_assert(alignof(UnitLocation) <= 4, "UnitLocation is aligned at most to 4");
static_assert(std::is_standard_layout<UnitLocation>::value, "UnitLocation is plain data");
static_assert(std::is_trivially_copyable<UnitLocation>::value, "UnitLocation copies as bytes");
static_assert(offsetof(UnitLocation, word) == 0, "UnitLocation is its words");
// The operand of sizeof is not evaluated, so no object is made; with 16-bit words, index 3 gives 2
// * 3 = 6.
static_assert(sizeof(UnitLocation{}.word[kPositionWord]) * kPositionWord == 6,
              "the position is the 16-bit word at byte 6");

// Interfaces hold nothing but their table of operations.
static_assert(sizeof(IPhHost) == sizeof(void*), "IPhHost has no data");
// The single pointer is the one to the virtual table: 4 bytes in a 32-bit build, 8 in a 64-bit
// one. A data member would make the object larger.
static_assert(sizeof(IPhUnitTree) == sizeof(void*), "IPhUnitTree has no data");
static_assert(sizeof(IPhMessageLog) == sizeof(void*), "IPhMessageLog has no data");
static_assert(sizeof(IPhCommonRK) == sizeof(void*), "IPhCommonRK has no data");
static_assert(sizeof(IPhConfigRK) == sizeof(void*), "IPhConfigRK has no data");
static_assert(sizeof(IPhIOAccessRK) == sizeof(void*), "IPhIOAccessRK has no data");
static_assert(sizeof(IClassFactory) == sizeof(void*), "IClassFactory has no data");

namespace {

// The bodies only have to compile, so they keep no count and write no result. The macro must come
// first in each class below, or the class stays abstract.
#define NX640_UNKNOWN_OPERATIONS                                                           \
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID&, void**) override { return S_OK; } \
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }                                \
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

struct Host final : IPhHost {
    NX640_UNKNOWN_OPERATIONS
    HRESULT STDMETHODCALLTYPE Reserved0() override { return S_OK; }
    // The id is a pointer here but a reference in QueryInterface; `override` tells the two apart
    // although both usually travel as an address.
    HRESULT STDMETHODCALLTYPE GetInterface(const GUID*, void**) override { return S_OK; }
};

// `override` compares parameter types and constness, not names. The order of the functions here
// does not matter either: the interface's own declaration fixes the slots.
struct Tree final : IPhUnitTree {
    NX640_UNKNOWN_OPERATIONS
    HRESULT STDMETHODCALLTYPE GetParameterValue(UnitId, int32_t, const uint8_t**, uint8_t*, int32_t,
                                                int32_t*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFirstChild(UnitId, UnitId*, int32_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUnitStatus(UnitId, int32_t, uint16_t*, int32_t*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUnitLocation(UnitId, UnitLocation*, int32_t*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextSibling(UnitId, UnitId*, int32_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetChildCount(UnitId, uint32_t*, int32_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDefinitionValue(UnitId, int32_t, int32_t, void*, uint16_t*,
                                                 int32_t*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUnitData(UnitId, const uint32_t*, int32_t, int32_t*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCompiledData(UnitId, const uint8_t*, int32_t, int32_t*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetUnitStatus(UnitId, int32_t, uint16_t, int32_t*) override {
        return S_OK;
    }
};

struct Log final : IPhMessageLog {
    NX640_UNKNOWN_OPERATIONS
    HRESULT STDMETHODCALLTYPE Reserved0() override { return S_OK; }
    // The location goes by value, unlike in GetUnitLocation, which fills one through a pointer.
    HRESULT STDMETHODCALLTYPE ReportError(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                          uint16_t, uint16_t) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportWarning(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                            uint16_t, uint16_t) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportInfo(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                         uint16_t, uint16_t) override {
        return S_OK;
    }
};

// One QueryInterface, AddRef and Release here override those of all three bases at once, so the
// three must agree on these signatures.
struct Plugin final : IPhCommonRK, IPhConfigRK, IPhIOAccessRK {
    NX640_UNKNOWN_OPERATIONS
    HRESULT STDMETHODCALLTYPE GetIdentity(char*, char*, char*, uint32_t) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AttachHost(IPhHost*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Analyze(UnitId, int32_t, int32_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Compile(UnitId, int32_t, int32_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetConfigOptions(int32_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAccessCount(int32_t, uint16_t*, int32_t*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAccessValue(int32_t, int32_t*, int32_t*, int32_t) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAccessType(int32_t, int32_t*, int32_t*) override { return S_OK; }
};

struct Factory final : IClassFactory {
    NX640_UNKNOWN_OPERATIONS
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, const IID&, void**) override {
        return S_OK;
    }
    // BOOL is a 32-bit integer; a C++ bool parameter would not override this operation.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// No operation is missing: an interface with a slot that the binary interface
// does not list would leave these abstract.
static_assert(!std::is_abstract<Host>::value, "IPhHost has the listed operations only");
static_assert(!std::is_abstract<Tree>::value, "IPhUnitTree has the listed operations only");
static_assert(!std::is_abstract<Log>::value, "IPhMessageLog has the listed operations only");
// One assertion covers three interfaces: a pure operation added to any of them and not implemented
// in Plugin fails here.
static_assert(!std::is_abstract<Plugin>::value,
              "the plug-in's interfaces have the listed ones only");
static_assert(!std::is_abstract<Factory>::value, "IClassFactory has the listed operations only");

int failures = 0;

void Expect(bool good, const char* what) {
    if (good) return;
    std::fprintf(stderr, "headers program: %s\n", what);
    ++failures;
}

}  // namespace

int main() {
    // Only bytes 6 and 7 are set: 0x34 + 0x12 * 256 = 0x1234. Swapped bytes would give 0x3412, and
    // any other aligned word 0.
    const uint8_t bytes[16] = {0, 0, 0, 0, 0, 0, 0x34, 0x12};
    UnitLocation location;
    // Copying bytes this way is valid because the type is asserted to be trivially copyable and as
    // large as the array.
    std::memcpy(&location, bytes, sizeof location);
    Expect(PositionOf(location) == 0x1234, "PositionOf reads the little-endian word at byte 6");

    const uint8_t common[16] = {0x01, 0x6B, 0x58, 0xFD, 0xC6, 0x1E, 0xFF, 0x47,
                                0xB4, 0x20, 0xBF, 0x86, 0x9F, 0x5B, 0x63, 0x85};
    Expect(std::memcmp(&IID_IPhCommonRK, common, 16) == 0, "IID_IPhCommonRK has its 16 bytes");
    // Compares values, so it also holds before C++17, where each unit may have its own copy of the
    // id.
    Expect(IsEqualGUID(CommonInterfaceIdOfSecondUnit(), IID_IPhCommonRK),
           "an id is the same in two translation units");
    // Guards the check above: a comparison that called everything equal would pass that one and
    // fail here.
    Expect(!IsEqualGUID(IID_IPhConfigRK, IID_IPhCommonRK), "two ids differ");
#if defined(__cpp_inline_variables)
    // From C++17 an id is one object (an inline variable), as the component's
    // own templates that take an id's address need.
    Expect(&CommonInterfaceIdOfSecondUnit() == &IID_IPhCommonRK, "an id is one object");
#endif

    // The same counter runs through the following checks, 1 to 2 to 3 and back to 2, so their
    // order matters.
    LONG volatile count = 1;
    Expect(InterlockedIncrement(&count) == 2, "InterlockedIncrement returns the new count");
    Expect(IncrementInSecondUnit(&count) == 3, "InterlockedIncrement in another unit");
    // && evaluates the decrement first, so the second operand reads the value that was stored, not
    // just the one returned.
    Expect(InterlockedDecrement(&count) == 2 && count == 2,
           "InterlockedDecrement returns and keeps the new count");
    return failures == 0 ? 0 : 1;
}
