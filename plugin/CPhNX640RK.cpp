/*
 * Gives the plug-in object its COM identity and lifetime, its link to the host and its fixed
 * answers about I/O access. QueryInterface hands out three interfaces that share one reference
 * count, and the last Release deletes the object. AttachHost must come before Analyze, which fails
 * without the unit tree fetched there. In the access answers E_FAIL means a missing output
 * pointer, while an unknown type or index returns S_OK with a nonzero *status.
 */
#include "plugin/CPhNX640RK.h"

#include <cstring>
#include <new>

CPhNX640RK::CPhNX640RK() {
    // The byte is cleared so that a compilation without an earlier drive
    // analysis on this object sees "not marked" rather than an undefined value.
    drivesMarked_ = new (std::nothrow) int8_t(0);
}

CPhNX640RK::~CPhNX640RK() { delete drivesMarked_; }

HRESULT STDMETHODCALLTYPE CPhNX640RK::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr) return E_FAIL;
    // Each interface is a separate base with its own address, so the casts matter. IUnknown gets
    // the same pointer every time, as COM requires for comparing objects.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPhCommonRK)) {
        *out = static_cast<IPhCommonRK*>(this);
    } else if (IsEqualGUID(iid, IID_IPhConfigRK)) {
        *out = static_cast<IPhConfigRK*>(this);
    } else if (IsEqualGUID(iid, IID_IPhIOAccessRK)) {
        *out = static_cast<IPhIOAccessRK*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CPhNX640RK::AddRef() { return static_cast<ULONG>(++refCount_); }

ULONG STDMETHODCALLTYPE CPhNX640RK::Release() {
    // Kept in a local, because the member is gone once the object is deleted.
    const int32_t count = --refCount_;
    if (count != 0) return static_cast<ULONG>(count);
    delete this;
    return 0;
}

namespace {

// Copies at most count characters and then a zero, so the buffer needs room for one more than is
// copied. With count 2, "ZEL" becomes "ZE"; with 50 it is copied whole.
void CopyIdentityText(char* buffer, const char* text, uint32_t count) {
    const size_t length = std::strlen(text);
    const size_t copied = count < length ? count : length;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
}

}  // namespace

HRESULT STDMETHODCALLTYPE CPhNX640RK::GetIdentity(char* vendor, char* name, char* version,
                                                  uint32_t count) {
    if (vendor == nullptr || name == nullptr || version == nullptr) return E_FAIL;
    // Each text is at most 22 characters, so even a large count stays inside
    // the 50-byte buffers.
    CopyIdentityText(vendor, kVendorText, count);
    CopyIdentityText(name, kComponentName, count);
    CopyIdentityText(version, kVersionText, count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPhNX640RK::AttachHost(IPhHost* host) {
    if (host == nullptr) return E_FAIL;
    // Both pointers start null, so an interface the host does not supply stays null. Nothing here
    // releases them: they are borrowed and the host must outlive their use.
    void* unitTree = nullptr;
    host->GetInterface(&IID_IPhUnitTree, &unitTree);
    void* messageLog = nullptr;
    host->GetInterface(&IID_IPhMessageLog, &messageLog);
    unitTree_ = static_cast<IPhUnitTree*>(unitTree);
    messageLog_ = static_cast<IPhMessageLog*>(messageLog);
    host_ = host;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPhNX640RK::GetConfigOptions(int32_t* value) {
    if (value == nullptr) return E_FAIL;
    *value = 0;
    return S_OK;
}

namespace {

// The two types have the same count and values and differ only in what GetAccessType answers.
constexpr int32_t kAccessTypeA = 1300;
constexpr int32_t kAccessTypeB = 1400;

bool IsKnownAccessType(int32_t type) { return type == kAccessTypeA || type == kAccessTypeB; }

}  // namespace

HRESULT STDMETHODCALLTYPE CPhNX640RK::GetAccessCount(int32_t type, uint16_t* count,
                                                     int32_t* status) {
    if (status == nullptr) return E_FAIL;
    if (IsKnownAccessType(type) && count == nullptr) return E_FAIL;
    *status = 0;
    // The two values are the ones GetAccessValue gives for index 0 and 1, so the two methods must
    // change together.
    if (IsKnownAccessType(type)) {
        *count = 2;
    } else {
        *status = 1;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPhNX640RK::GetAccessValue(int32_t type, int32_t* value, int32_t* status,
                                                     int32_t index) {
    if (status == nullptr) return E_FAIL;
    // *value is written only in these cases, so it may be null in the others. Type 1300 with index
    // 1 gives 3; index 2 sets *status to 3 and leaves *value alone.
    const bool writesValue = IsKnownAccessType(type) && (index == 0 || index == 1);
    if (writesValue && value == nullptr) return E_FAIL;
    *status = 0;
    if (!IsKnownAccessType(type)) {
        *status = 2;
    } else if (index == 0) {
        *value = 0;
    } else if (index == 1) {
        *value = 3;
    } else {
        *status = 3;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPhNX640RK::GetAccessType(int32_t type, int32_t* value, int32_t* status) {
    // Here value is needed for every type, since an unknown one also writes it, as 0.
    if (status == nullptr || value == nullptr) return E_FAIL;
    *status = 0;
    if (type == kAccessTypeA) {
        *value = 2;
    } else if (type == kAccessTypeB) {
        *value = 3;
    } else {
        *value = 0;
        *status = 2;
    }
    return S_OK;
}
