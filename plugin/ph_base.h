// Default implementations of the plug-in interfaces: argument checks, then
// E_NOTIMPL. A plug-in class overrides what it supports.
#pragma once

#include "plugin/ph_interfaces.h"

// The IUnknown methods are not defined here, so the class stays abstract until a derived class
// supplies them.
class CPhCommonRK_Base : public IPhCommonRK {
  public:
    HRESULT STDMETHODCALLTYPE GetIdentity(char* vendor, char* name, char* version,
                                          uint32_t count) override;
    HRESULT STDMETHODCALLTYPE AttachHost(IPhHost* host) override;
    // Virtual, so deleting through a pointer to this base also runs the derived destructor.
    virtual ~CPhCommonRK_Base() = default;

  protected:
    // Null until AttachHost succeeds, so test it before use.
    IPhHost* host_ = nullptr;  // borrowed
};

// A derived class that overrides only one pass still answers E_NOTIMPL for the other.
class CPhConfigRK_Base : public IPhConfigRK {
  public:
    HRESULT STDMETHODCALLTYPE Analyze(UnitId unit, int32_t second, int32_t* result) override;
    HRESULT STDMETHODCALLTYPE Compile(UnitId unit, int32_t second, int32_t* result) override;
    HRESULT STDMETHODCALLTYPE GetConfigOptions(int32_t* value) override;
};

// These defaults write status only when an argument fails a check, so callers should set it
// beforehand.
class CPhIOAccessRK_Base : public IPhIOAccessRK {
  public:
    HRESULT STDMETHODCALLTYPE GetAccessCount(int32_t type, uint16_t* count,
                                             int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetAccessValue(int32_t type, int32_t* value, int32_t* status,
                                             int32_t index) override;
    HRESULT STDMETHODCALLTYPE GetAccessType(int32_t type, int32_t* value, int32_t* status) override;
};
