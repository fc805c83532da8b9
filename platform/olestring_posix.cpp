// StringFromCLSID and CoTaskMemFree for the stand-in layer.
#include "platform/olestring.h"

#include <cstdlib>

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Appends `digits` hex digits of value, most significant first.
OLECHAR* AppendHex(OLECHAR* out, uint32_t value, int digits) {
    // For digits = 4 the shift runs 12, 8, 4, 0, so 0x1A2 becomes "01A2": leading zeros stay and
    // each field keeps its width.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        *out++ = kHexDigits[(value >> shift) & 0xF];
    }
    return out;
}

}  // namespace

STDAPI StringFromCLSID(const CLSID& clsid, LPOLESTR* text) {
    if (text == nullptr) return E_INVALIDARG;
    // 32 hex digits, 4 hyphens and 2 braces; the terminator is the extra one allocated below.
    constexpr size_t kLength = 38;
    auto* buffer = static_cast<OLECHAR*>(std::malloc((kLength + 1) * sizeof(OLECHAR)));
    *text = buffer;
    if (buffer == nullptr) return E_OUTOFMEMORY;
    OLECHAR* out = buffer;
    *out++ = u'{';
    out = AppendHex(out, clsid.Data1, 8);
    *out++ = u'-';
    out = AppendHex(out, clsid.Data2, 4);
    *out++ = u'-';
    out = AppendHex(out, clsid.Data3, 4);
    *out++ = u'-';
    // Data4 is written byte by byte in array order, and the hyphen before index 2 splits it into 4
    // and 12 digits.
    for (int i = 0; i < 8; ++i) {
        if (i == 2) *out++ = u'-';
        out = AppendHex(out, clsid.Data4[i], 2);
    }
    *out++ = u'}';
    *out = 0;
    return S_OK;
}

extern "C" void STDAPICALLTYPE CoTaskMemFree(void* block) { std::free(block); }
