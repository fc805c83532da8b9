/*
 * Supplies the fallback behaviour of the three plug-in interfaces. The configuration passes and
 * the access queries go through two shared helpers, which check arguments, may leave a code in an
 * out parameter and then return E_NOTIMPL. The common interface differs: its methods return S_OK
 * once their arguments pass, and the host pointer stored there is the only state kept.
 */
#include "plugin/ph_base.h"

// Success writes nothing to the three buffers.
HRESULT STDMETHODCALLTYPE CPhCommonRK_Base::GetIdentity(char* vendor, char* name, char* version,
                                                        uint32_t count) {
    if (vendor == nullptr || name == nullptr || version == nullptr || count == 0) return E_FAIL;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPhCommonRK_Base::AttachHost(IPhHost* host) {
    // A null host is refused before the store, so an earlier pointer stays in place.
    if (host == nullptr) return E_FAIL;
    host_ = host;
    return S_OK;
}

namespace {

// *result changes only for unit 0 with a nonzero second argument; otherwise the caller's value
// stays.
HRESULT DefaultPass(UnitId unit, int32_t second, int32_t* result) {
    if (result == nullptr) return E_FAIL;
    if (unit == 0 && second != 0) *result = 3;
    return E_NOTIMPL;
}

// The access defaults check in a fixed order; a later rule overwrites the
// status that an earlier one wrote.
HRESULT DefaultAccess(int32_t type, const void* out, int32_t* status, bool checkIndex,
                      int32_t index) {
    if (status == nullptr) return E_FAIL;
    // With a null out, type 0 and a checked index of 0, status becomes 5, then 2, and ends as 3.
    if (out == nullptr) *status = 5;
    if (type == 0) *status = 2;
    // Callers without an index pass 0 as a filler, and checkIndex keeps that from being reported
    // as 3.
    if (checkIndex && index == 0) *status = 3;
    return E_NOTIMPL;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CPhConfigRK_Base::Analyze(UnitId unit, int32_t second, int32_t* result) {
    return DefaultPass(unit, second, result);
}

HRESULT STDMETHODCALLTYPE CPhConfigRK_Base::Compile(UnitId unit, int32_t second, int32_t* result) {
    return DefaultPass(unit, second, result);
}

HRESULT STDMETHODCALLTYPE CPhConfigRK_Base::GetConfigOptions(int32_t* value) {
    return value == nullptr ? E_FAIL : E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CPhIOAccessRK_Base::GetAccessCount(int32_t type, uint16_t* count,
                                                             int32_t* status) {
    return DefaultAccess(type, count, status, false, 0);
}

HRESULT STDMETHODCALLTYPE CPhIOAccessRK_Base::GetAccessValue(int32_t type, int32_t* value,
                                                             int32_t* status, int32_t index) {
    return DefaultAccess(type, value, status, true, index);
}

HRESULT STDMETHODCALLTYPE CPhIOAccessRK_Base::GetAccessType(int32_t type, int32_t* value,
                                                            int32_t* status) {
    return DefaultAccess(type, value, status, false, 0);
}
