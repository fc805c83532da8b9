// A JsonOut that makes a tree of values.
#pragma once

#include <string_view>
#include <vector>

#include "tools/host/json/json_out.h"
#include "tools/host/json/json_value.h"

namespace host {

// The Json it holds may throw from its destructor (nlohmann::json flattens
// nested values into a vector there); a failed allocation at that point ends
// the program whatever this class does.
// NOLINTNEXTLINE(bugprone-exception-escape)
class JsonBuilder : public JsonOut {
  public:
    // Makes a new tree, handed over by Take.
    JsonBuilder() : root_(&made_) {}
    // Makes the tree in *tree, over the one it holds: what has the same place,
    // member name and type there is overwritten in place, so that remaking a
    // tree of the same shape, as a report does module after module, reuses
    // its room instead of making every object and string again. (The
    // builder borrows tree.)
    explicit JsonBuilder(Json* tree) : root_(tree) {}
    JsonBuilder(const JsonBuilder&) = delete;
    JsonBuilder& operator=(const JsonBuilder&) = delete;

    void BeginObject() override;
    void EndObject() override;
    void BeginArray() override;
    void EndArray() override;
    void Key(JsonName key) override;
    void AnyKey(std::string_view key) override;
    void String(std::string_view text) override;
    void Hex(const uint8_t* bytes, size_t count) override;
    void Unsigned(uint64_t value) override;
    void Signed(int64_t value) override;
    void Bool(bool value) override;
    void Null() override;

    // The value made, once every container is closed.
    Json Take() { return std::move(*root_); }

  private:
    static constexpr size_t kMostMembers = 16;

    // The place of the next value: the root, or the next member or element
    // of the open container, where the tree had one of that name already.
    Json* Next();
    void Close();

    Json made_;
    Json* root_;
    // The open containers, innermost last, and how many members or elements
    // each has so far: only the innermost grows, so the others stay where
    // they are.
    struct Open {
        Json* container;
        size_t count;
    };
    std::vector<Open> open_;
    // The name given by Key or AnyKey, borrowed: the member's value comes
    // next, while the name is still where the caller holds it.
    std::string_view key_;
};

}  // namespace host
