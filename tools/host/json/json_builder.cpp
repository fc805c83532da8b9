#include "tools/host/json/json_builder.h"

#include <cstddef>
#include <string>
#include <utility>

#include "tools/unittree/hex_text.h"

namespace host {

Json* JsonBuilder::Next() {
    if (open_.empty()) return root_;
    Open& open = open_.back();
    const size_t at = open.count++;
    if (open.container->is_object()) {
        auto& members = open.container->get_ref<Json::object_t&>();
        if (at < members.size()) {
            // (The object's operator[] takes a name, not a position.)
            auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(at));
            if (member.first == key_) return &member.second;
        }
        // A member the tree did not have there: those after it go, and it is
        // appended (a report's objects never repeat a key).
        while (members.size() > at) members.pop_back();
        members.emplace_back(std::string(key_), nullptr);
        return &members.back().second;
    }
    auto& elements = open.container->get_ref<Json::array_t&>();
    if (at < elements.size()) return &elements[at];
    elements.emplace_back();
    return &elements.back();
}

// Drops what the tree held beyond what was made into the container.
void JsonBuilder::Close() {
    const Open open = open_.back();
    open_.pop_back();
    if (open.container->is_object()) {
        auto& members = open.container->get_ref<Json::object_t&>();
        while (members.size() > open.count) members.pop_back();
    } else {
        auto& elements = open.container->get_ref<Json::array_t&>();
        while (elements.size() > open.count) elements.pop_back();
    }
}

void JsonBuilder::BeginObject() {
    Json* object = Next();
    if (!object->is_object()) {
        *object = Json::object();
        // An object that grows copies its members, values and all (their
        // keys are const, so they are not moved): room for the most members
        // a report object has, made at once.
        object->get_ref<Json::object_t&>().reserve(kMostMembers);
    }
    open_.push_back({object, 0});
}
void JsonBuilder::EndObject() { Close(); }
void JsonBuilder::BeginArray() {
    Json* array = Next();
    if (!array->is_array()) *array = Json::array();
    open_.push_back({array, 0});
}
void JsonBuilder::EndArray() { Close(); }
void JsonBuilder::Key(JsonName key) { key_ = key.text(); }
void JsonBuilder::AnyKey(std::string_view key) { key_ = key; }
void JsonBuilder::String(std::string_view text) {
    Json* value = Next();
    if (value->is_string()) {
        value->get_ref<std::string&>().assign(text.data(), text.size());
    } else {
        *value = std::string(text);
    }
}
void JsonBuilder::Hex(const uint8_t* bytes, size_t count) {
    Json* value = Next();
    if (!value->is_string()) *value = std::string();
    auto& text = value->get_ref<std::string&>();
    text.clear();
    unittree::AppendHexBytes(&text, bytes, count);
}
void JsonBuilder::Unsigned(uint64_t value) { *Next() = value; }
void JsonBuilder::Signed(int64_t value) { *Next() = value; }
void JsonBuilder::Bool(bool value) { *Next() = value; }
void JsonBuilder::Null() { *Next() = nullptr; }

}  // namespace host
