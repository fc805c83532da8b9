// A JsonOut that makes a tree of values.
#pragma once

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
    void BeginObject() override;
    void EndObject() override;
    void BeginArray() override;
    void EndArray() override;
    void Key(std::string_view key) override;
    void String(std::string_view text) override;
    void Hex(const uint8_t* bytes, size_t count) override;
    void Unsigned(uint64_t value) override;
    void Signed(int64_t value) override;
    void Bool(bool value) override;
    void Null() override;

    // The value made, once every container is closed.
    Json Take() { return std::move(root_); }

  private:
    static constexpr size_t kMostMembers = 16;

    // Adds the value to the open container (or makes it the root) and
    // returns where it now is.
    Json* Put(Json value);

    Json root_;
    // The open containers, innermost last: only the innermost grows, so the
    // others stay where they are.
    std::vector<Json*> open_;
    std::string key_;
};

}  // namespace host
