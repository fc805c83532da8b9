#include "tools/host/json/json_builder.h"

#include <utility>

#include "tools/unittree/hex_text.h"

namespace host {

Json* JsonBuilder::Put(Json value) {
    if (open_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    Json& container = *open_.back();
    if (container.is_object()) {
        // Appended: a report's objects never repeat a key.
        auto& members = container.get_ref<Json::object_t&>();
        members.emplace_back(std::move(key_), std::move(value));
        return &members.back().second;
    }
    auto& elements = container.get_ref<Json::array_t&>();
    elements.push_back(std::move(value));
    return &elements.back();
}

void JsonBuilder::BeginObject() {
    Json* object = Put(Json::object());
    // An object that grows copies its members, values and all (their keys
    // are const, so they are not moved): room for the most members a report
    // object has, made at once.
    object->get_ref<Json::object_t&>().reserve(kMostMembers);
    open_.push_back(object);
}
void JsonBuilder::EndObject() { open_.pop_back(); }
void JsonBuilder::BeginArray() { open_.push_back(Put(Json::array())); }
void JsonBuilder::EndArray() { open_.pop_back(); }
void JsonBuilder::Key(std::string_view key) { key_.assign(key.data(), key.size()); }
void JsonBuilder::String(std::string_view text) { Put(Json(std::string(text))); }
void JsonBuilder::Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    unittree::AppendHexBytes(&text, bytes, count);
    Put(Json(std::move(text)));
}
void JsonBuilder::Unsigned(uint64_t value) { Put(Json(value)); }
void JsonBuilder::Signed(int64_t value) { Put(Json(value)); }
void JsonBuilder::Bool(bool value) { Put(Json(value)); }
void JsonBuilder::Null() { Put(Json(nullptr)); }

}  // namespace host
