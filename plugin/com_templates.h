// The two small framework templates that the plug-in class derives from.
#pragma once

#include <cstdint>

#include "platform/com.h"

// Holds the object's reference count. All calls on a plug-in object come on the
// host's thread, so the count is a plain integer.
// The class id parameter names the class the object is of, as the
// framework's template does; nothing reads it.
template <class T, const CLSID* Clsid>
class CComCoClass {
  protected:
    int32_t refCount_ = 0;
};

// No behaviour of its own; kept so the class has the framework's shape.
template <class T>
class CComObjectRoot {};
