// What the plug-in requires of its host: the host object, the unit tree and the
// message log. The host implements them; the plug-in borrows them and never
// adds or releases a reference.
#pragma once

#include <cstdint>

#include "platform/com.h"

// The host's identifier of a module, channel or sub-unit.
using UnitId = uint32_t;

// Sixteen bytes whose meaning belongs to the host, except the 16-bit word at
// byte offset 6: the unit's position in its parent.
struct UnitLocation {
    uint16_t word[8];
};
static_assert(sizeof(UnitLocation) == 16, "UnitLocation must be 16 bytes");

constexpr int kPositionWord = 3;
inline uint16_t PositionOf(const UnitLocation& location) { return location.word[kPositionWord]; }

// {3F6E6426-C25F-47DE-ABA2-2886374F117C}
NX640_HEADER_CONSTANT IID IID_IPhUnitTree = {
    0x3F6E6426, 0xC25F, 0x47DE, {0xAB, 0xA2, 0x28, 0x86, 0x37, 0x4F, 0x11, 0x7C}};
// {FD586B32-1EC6-47F0-B420-BF869F5B6385}
NX640_HEADER_CONSTANT IID IID_IPhMessageLog = {
    0xFD586B32, 0x1EC6, 0x47F0, {0xB4, 0x20, 0xBF, 0x86, 0x9F, 0x5B, 0x63, 0x85}};

struct IPhHost : IUnknown {
    // Never called by the plug-in.
    virtual HRESULT STDMETHODCALLTYPE Reserved0() = 0;
    // *out receives the interface or null; the plug-in ignores the result.
    virtual HRESULT STDMETHODCALLTYPE GetInterface(const GUID* iid, void** out) = 0;
};

// Every operation ends with a status out-parameter that the caller sets to 0
// beforehand; nonzero is failure.
struct IPhUnitTree : IUnknown {
    // *data points at host-owned bytes, valid at least until the next call.
    virtual HRESULT STDMETHODCALLTYPE GetParameterValue(UnitId unit, int32_t index,
                                                        const uint8_t** data, uint8_t* length,
                                                        int32_t zero, int32_t* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFirstChild(UnitId unit, UnitId* child,
                                                    int32_t* status) = 0;
    // kind 0: change bits; kind 1: 0x0001 unit data due, 0x0002 compiled data due.
    virtual HRESULT STDMETHODCALLTYPE GetUnitStatus(UnitId unit, int32_t kind, uint16_t* word,
                                                    int32_t* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUnitLocation(UnitId unit, UnitLocation* location,
                                                      int32_t* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNextSibling(UnitId unit, UnitId* next,
                                                     int32_t* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildCount(UnitId unit, uint32_t* count,
                                                    int32_t* status) = 0;
    // kind 0: one byte at value; kind 1: a uint32_t at value; kind 3: a
    // const uint8_t* to host-owned bytes at value and their count at length.
    virtual HRESULT STDMETHODCALLTYPE GetDefinitionValue(UnitId unit, int32_t index, int32_t kind,
                                                         void* value, uint16_t* length,
                                                         int32_t* status) = 0;
    // The host copies the values during the call.
    virtual HRESULT STDMETHODCALLTYPE SetUnitData(UnitId unit, const uint32_t* values,
                                                  int32_t count, int32_t* status) = 0;
    // The host copies the bytes during the call.
    virtual HRESULT STDMETHODCALLTYPE SetCompiledData(UnitId unit, const uint8_t* data,
                                                      int32_t length, int32_t* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnitStatus(UnitId unit, int32_t kind, uint16_t value,
                                                    int32_t* status) = 0;
};

// The text need not outlive the call; results are ignored.
struct IPhMessageLog : IUnknown {
    // Never called by the plug-in.
    virtual HRESULT STDMETHODCALLTYPE Reserved0() = 0;
    virtual HRESULT STDMETHODCALLTYPE ReportError(UnitLocation location, uint16_t length,
                                                  const char* text, int32_t code, uint16_t value1,
                                                  uint16_t value2, uint16_t value3) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReportWarning(UnitLocation location, uint16_t length,
                                                    const char* text, int32_t code, uint16_t value1,
                                                    uint16_t value2, uint16_t value3) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReportInfo(UnitLocation location, uint16_t length,
                                                 const char* text, int32_t code, uint16_t value1,
                                                 uint16_t value2, uint16_t value3) = 0;
};
