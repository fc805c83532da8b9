// The plug-in's three interfaces, their ids and the class id.
#pragma once

#include <cstdint>

#include "host/ph_host.h"
#include "platform/com.h"

// {6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}
NX640_HEADER_CONSTANT CLSID CLSID_CPhNX640RK = {
    0x6FBF3F0D, 0x6D1B, 0x4C2D, {0xA5, 0x5D, 0x8E, 0xB3, 0x6E, 0xB2, 0xA2, 0x74}};
// {FD586B01-1EC6-47FF-B420-BF869F5B6385}
NX640_HEADER_CONSTANT IID IID_IPhCommonRK = {
    0xFD586B01, 0x1EC6, 0x47FF, {0xB4, 0x20, 0xBF, 0x86, 0x9F, 0x5B, 0x63, 0x85}};
// {FD586B02-1EC6-47FF-B420-BF869F5B6385}
NX640_HEADER_CONSTANT IID IID_IPhConfigRK = {
    0xFD586B02, 0x1EC6, 0x47FF, {0xB4, 0x20, 0xBF, 0x86, 0x9F, 0x5B, 0x63, 0x85}};
// {FD586B03-1EC6-47FF-B420-BF869F5B6385}
NX640_HEADER_CONSTANT IID IID_IPhIOAccessRK = {
    0xFD586B03, 0x1EC6, 0x47FF, {0xB4, 0x20, 0xBF, 0x86, 0x9F, 0x5B, 0x63, 0x85}};

// Callers reach these methods by their position in the virtual table, so reordering, inserting or
// changing one breaks hosts already built against the interface. The same holds for the other two
// interfaces.
struct IPhCommonRK : IUnknown {
    // Each buffer holds 50 bytes; count is the most characters copied into each.
    virtual HRESULT STDMETHODCALLTYPE GetIdentity(char* vendor, char* name, char* version,
                                                  uint32_t count) = 0;
    // The default implementation keeps the pointer without taking a reference, so the host object
    // must outlive its use by the plug-in.
    virtual HRESULT STDMETHODCALLTYPE AttachHost(IPhHost* host) = 0;
};

// Each interface has its own IUnknown base. A class that implements several must answer every
// request for IID_IUnknown with the same one, because COM compares those pointers to decide object
// identity.
struct IPhConfigRK : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Analyze(UnitId unit, int32_t second, int32_t* result) = 0;
    // The HRESULT and *result are separate answers, so a caller has to look at both.
    virtual HRESULT STDMETHODCALLTYPE Compile(UnitId unit, int32_t second, int32_t* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConfigOptions(int32_t* value) = 0;
};

// Every method here reports through both the HRESULT and *status.
struct IPhIOAccessRK : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAccessCount(int32_t type, uint16_t* count,
                                                     int32_t* status) = 0;
    // The index comes last, after the status.
    virtual HRESULT STDMETHODCALLTYPE GetAccessValue(int32_t type, int32_t* value, int32_t* status,
                                                     int32_t index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAccessType(int32_t type, int32_t* value,
                                                    int32_t* status) = 0;
};
