// An owning registry key handle: closes the key on every path out of a scope.
#pragma once

#include "platform/registry/registry.h"

class RegistryKey {
  public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : key_(key) {}
    ~RegistryKey() { Reset(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : key_(other.Release()) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept {
        if (this != &other) {
            Reset();
            key_ = other.Release();
        }
        return *this;
    }

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    // For the out-parameter of RegCreateKeyExA and RegOpenKeyExA; closes any
    // key held before.
    HKEY* Receive() {
        Reset();
        return &key_;
    }
    HKEY Release() {
        HKEY key = key_;
        key_ = nullptr;
        return key;
    }
    // Closes the key now; the result of RegCloseKey, ERROR_SUCCESS when none.
    LSTATUS Reset() {
        if (key_ == nullptr) return ERROR_SUCCESS;
        LSTATUS status = RegCloseKey(key_);
        key_ = nullptr;
        return status;
    }

  private:
    HKEY key_ = nullptr;
};
