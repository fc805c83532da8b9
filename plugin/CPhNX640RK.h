// The plug-in object: identity, host attachment, the I/O access answers, the
// analysis and compilation passes, and the message reporter.
#pragma once

#include <cstdint>

#include "host/ph_codes.h"
#include "host/ph_host.h"
#include "host/ph_records.h"
#include "plugin/com_templates.h"
#include "plugin/ph_base.h"
#include "plugin/ph_interfaces.h"

class CPhNX640RK : public CComCoClass<CPhNX640RK, &CLSID_CPhNX640RK>,
                   public CComObjectRoot<CPhNX640RK>,
                   public CPhCommonRK_Base,
                   public CPhConfigRK_Base,
                   public CPhIOAccessRK_Base {
  public:
    CPhNX640RK();
    ~CPhNX640RK() override;
    CPhNX640RK(const CPhNX640RK&) = delete;
    CPhNX640RK& operator=(const CPhNX640RK&) = delete;

    // False when the constructor could not allocate the drivesMarked byte; the
    // factory then frees the object.
    bool IsComplete() const { return drivesMarked_ != nullptr; }

    // IUnknown, once for all three interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPhCommonRK
    HRESULT STDMETHODCALLTYPE GetIdentity(char* vendor, char* name, char* version,
                                          uint32_t count) override;
    HRESULT STDMETHODCALLTYPE AttachHost(IPhHost* host) override;

    // IPhConfigRK
    HRESULT STDMETHODCALLTYPE Analyze(UnitId unit, int32_t second, int32_t* result) override;
    HRESULT STDMETHODCALLTYPE Compile(UnitId unit, int32_t second, int32_t* result) override;
    HRESULT STDMETHODCALLTYPE GetConfigOptions(int32_t* value) override;

    // IPhIOAccessRK
    HRESULT STDMETHODCALLTYPE GetAccessCount(int32_t type, uint16_t* count,
                                             int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetAccessValue(int32_t type, int32_t* value, int32_t* status,
                                             int32_t index) override;
    HRESULT STDMETHODCALLTYPE GetAccessType(int32_t type, int32_t* value, int32_t* status) override;

    // Messages. *text points at a constant text; returns its length.
    static int32_t GetMessageText(uint32_t number, const char** text, int32_t* length);
    // Sends one message with the unit's location; returns the location read's status.
    int32_t ReportMessage(UnitId unit, uint32_t number, int32_t severity, uint16_t value1,
                          uint16_t value2, uint16_t value3);

    // Channel kind code and module record. The first two are inline (below
    // the class): both passes make them once per channel.
    // The channel's kind code into *kind; in write mode also into the
    // channel's unit data where the host asks for it.
    int32_t ClassifyChannel(const UnitId* channel, bool write, int32_t* kind);
    // *needs := 1 when the unit's kind-1 word has 0x0001; returns the host's
    // status, or 1 when the read returned 1.
    int32_t NeedsUnitData(const UnitId* unit, uint8_t* needs);
    int32_t WriteModuleData(const UnitId* module);

    // Borrowed unit tree; null until AttachHost.
    IPhUnitTree* UnitTree() const { return unitTree_; }

    // Written by the drive analysis and read by the drive record builder; it is
    // how an analysis request tells a later compilation that drives were marked.
    int8_t* DrivesMarked() const { return drivesMarked_; }

  private:
    // What both passes report for a channel that got no sub-unit handle: an
    // empty channel is information, anything else an error.
    void ReportChannelWithoutHandle(UnitId channel, int32_t status, uint32_t count);

    int8_t* drivesMarked_ = nullptr;       // owned
    IPhUnitTree* unitTree_ = nullptr;      // borrowed
    IPhMessageLog* messageLog_ = nullptr;  // borrowed
};

inline int32_t CPhNX640RK::NeedsUnitData(const UnitId* unit, uint8_t* needs) {
    *needs = 0;
    int32_t status = 0;
    uint16_t word = 0;
    if (unitTree_->GetUnitStatus(*unit, kDueBitsKind, &word, &status) == 1) status = 1;
    if (status == 0 && (word & kUnitDataDue) != 0) *needs = 1;
    return status;
}

inline int32_t CPhNX640RK::ClassifyChannel(const UnitId* channel, bool write, int32_t* kind) {
    int32_t status = 0;
    int32_t code = 0;
    uint32_t value = 0;
    uint16_t length = 0;
    const HRESULT readResult = unitTree_->GetDefinitionValue(
        *channel, kKindCodeDefinition, kKindCodeValueKind, &value, &length, &status);
    if (status == 0 && readResult == 0) code = static_cast<int32_t>(value);
    // A kind that could not be read is a failure in write mode, also when only
    // the return value says so: compiling the channel as kind 0 would write a
    // wrong kind code and drive records into the host.
    if (write && status == 0 && readResult != 0) status = 1;
    if (write && code != kChannelWithoutHandle && status == 0) {
        uint8_t needs = 0;
        status = NeedsUnitData(channel, &needs);
        if (status == 0 && needs == 1) {
            const uint32_t unitData = static_cast<uint32_t>(code);
            unitTree_->SetUnitData(*channel, &unitData, 1, &status);
        }
    }
    *kind = code;
    return status;
}

// Configuration texts shared by the identity and the registry layout (and read
// by cmake/ComponentIdentity.cmake for the installer and the package version).
inline constexpr char kVendorText[] = "ZEL";
inline constexpr char kComponentName[] = "PhNX640RK";
inline constexpr char kVersionText[] = "2010-05-14, 5.1.0003.0";
