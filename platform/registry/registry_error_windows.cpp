// Error texts from the system's message table.
#include "platform/registry/registry_error.h"

// Asks the system for the message, trims its end and appends the number, so the result is never
// empty.
std::string DescribeRegistryError(LSTATUS code) {
    char buffer[512] = {};
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    // System messages usually end in a line break, which would push the number onto a line of its
    // own.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) text = "registry error";
    return text + " (error " + std::to_string(code) + ")";
}
