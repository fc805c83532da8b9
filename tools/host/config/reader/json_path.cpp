/*
 * Extends a container's path by one step inward, so that a value's whole path comes from applying
 * these functions once for each container from "$" down.
 */
#include "tools/host/config/reader/json_path.h"

#include "tools/host/json/json_value.h"

namespace host {

namespace {

bool IsPlainKey(const std::string& key) {
    if (key.empty()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

}  // namespace

std::string MemberPath(const std::string& object, const std::string& key) {
    // Quoted as JSON, the key "a.b" of "$" becomes $["a.b"], where $.a.b would read as two
    // members.
    if (IsPlainKey(key)) return object + "." + key;
    return object + "[" + Json(key).dump() + "]";
}

std::string ElementPath(const std::string& array, size_t index) {
    return array + "[" + std::to_string(index) + "]";
}

}  // namespace host
