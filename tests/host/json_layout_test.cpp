// The text writer against the library's own printing with an indent of two,
// for the values the writer hands back to the library (floating-point
// numbers, strings it escapes) and for a part of a document written deeper
// in, where every line after the first carries the extra indent.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/host/json/json_layout.h"
#include "tools/host/json/json_value.h"

namespace {

using host::Json;

// The library's printing of value, with depth spaces more on every line
// after the first.
std::string Indented(const Json& value, size_t depth) {
    const std::string whole = value.dump(2);
    std::string text;
    for (const char c : whole) {
        text += c;
        if (c == '\n') text.append(depth, ' ');
    }
    return text;
}

// Objects and arrays in turn, levels deep, with a member beside each level:
// lines indented further than the writer copies in one piece.
Json Nested(int levels) {
    Json value = "innermost";
    for (int level = 0; level < levels; ++level) {
        value =
            level % 2 == 0 ? Json{{"level", level}, {"inner", value}} : Json::array({level, value});
    }
    return value;
}

TEST(JsonLayoutTest, WritesWhatTheLibraryPrints) {
    const struct {
        const char* label;
        Json value;
    } cases[] = {
        {"reals", {{"half", 1.5}, {"huge", 1e300}, {"negative_zero", -0.0}, {"third", 1.0 / 3}}},
        {"reals_in_nested_arrays", Json::array({Json::array({0.25, 2.0}), Json::array({-7.5})})},
        {"escaped_strings",
         {{"quote\"key", "tab\there"}, {"control", std::string("a\x01z")}, {"accent", "\xC3\xA9"}}},
        {"mixed", {{"n", nullptr}, {"b", false}, {"i", -3}, {"u", 42u}, {"e", Json::object()}}},
        {"deeply_nested", Nested(80)},
    };
    for (const auto& row : cases) {
        for (size_t depth : {size_t{0}, size_t{6}}) {
            SCOPED_TRACE(std::string(row.label) + " at depth " + std::to_string(depth));
            std::string written;
            host::AppendIndented(&written, row.value, depth);
            EXPECT_EQ(written, Indented(row.value, depth));
            std::ostringstream out;
            host::WriteIndented(out, row.value, depth);
            EXPECT_EQ(out.str(), written);
        }
    }
}

TEST(JsonLayoutTest, MembersAreTheObjectBetweenItsBraces) {
    const Json object = {{"comment", "a \"plant\""}, {"ratio", 0.5}, {"list", {1, 2}}};
    std::ostringstream out;
    host::WriteMembers(out, object);
    const std::string whole = object.dump(2);
    EXPECT_EQ(out.str(), whole.substr(2, whole.size() - 4));
    std::ostringstream none;
    host::WriteMembers(none, Json::object());
    EXPECT_EQ(none.str(), "");
}

}  // namespace
