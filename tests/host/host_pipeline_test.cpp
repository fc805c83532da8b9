// The pieces a run's report and its modules pass through: modules packed
// and unpacked (PackedModules), and values written as JSON text straight
// (JsonTextWriter) or made as a tree of values (JsonBuilder), which must
// give the same as printing the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/config_tree.h"
#include "tools/host/json/json_builder.h"
#include "tools/host/json/json_layout.h"
#include "tools/host/json/json_text_writer.h"
#include "tools/host/config/packed_modules.h"
#include "tools/host/report/records.h"
#include "tools/unittree/hex_text.h"

namespace {

using host::Json;
using host::UnitConfig;

// The file's text of a configuration of that one module: it holds every
// value of the model, so equal texts mean equal modules.
std::string AsFile(const UnitConfig& module) {
    host::Config config;
    config.modules.push_back(module);
    return host::ConfigJson(config);
}

UnitConfig Unit(const std::string& name) {
    UnitConfig unit;
    unit.name = name;
    return unit;
}

// A module with every value a unit can have, some present and some absent.
UnitConfig FullModule() {
    UnitConfig module = Unit("M \"0\" \xC3\xA9");
    module.comment = "every field, " + std::string(20000, 'c');
    module.position = 7;
    module.location =
        std::array<uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    module.kind0 = 0x8001;
    module.kind1 = 3;
    host::DefinitionConfig number;
    number.comment = "a number";
    number.index = 2;
    number.kind = 1;
    number.number = 0xFFFFFFFF;
    host::DefinitionConfig bytes;
    bytes.index = 0x7FFFFFFF;
    bytes.kind = 3;
    bytes.bytes = {0, 0xFF, 0x10};
    host::DefinitionConfig empty;
    empty.kind = 3;
    module.definitions = {number, bytes, empty};
    // Lengths of 128 and more take more than one byte in a block.
    module.parameters = {std::nullopt, host::Bytes{},          host::Bytes{0xAB},
                         std::nullopt, host::Bytes(128, 0x5A), host::Bytes(255, 0xA5)};
    module.unitData = std::vector<uint32_t>{1, 0, 0xFFFFFFFF};
    module.compiledData = host::Bytes{9, 8};
    UnitConfig channel = Unit("C");
    channel.unitData = std::vector<uint32_t>{};
    channel.compiledData = host::Bytes{};
    channel.children = {Unit("S0"), Unit("S1")};
    channel.children[1].position = 0;
    module.children = {channel, Unit("C2")};
    return module;
}

TEST(PackedModulesTest, GivesBackEachModuleAsItWasAdded) {
    const std::vector<UnitConfig> modules = {FullModule(), Unit("bare"), FullModule()};
    host::PackedModules packed;
    for (const UnitConfig& module : modules) packed.Add(module);
    ASSERT_EQ(packed.size(), modules.size());
    // Out of order: each block stands alone.
    for (size_t index : {size_t{2}, size_t{0}, size_t{1}}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(AsFile(packed.Take(index)), AsFile(modules[index]));
    }
}

// Unpacked into one unit after another, a module must not keep anything of
// the one before: values present there and absent here (comment, position,
// location, parameters, unit data, compiled data, children) go.
TEST(PackedModulesTest, GivesBackEachModuleIntoAUnitThatHeldAnother) {
    UnitConfig fewer = FullModule();
    fewer.children.resize(1);
    fewer.children[0].children.clear();
    fewer.parameters = {host::Bytes{1}, std::nullopt};
    const std::vector<UnitConfig> modules = {FullModule(), Unit("bare"), FullModule(), fewer,
                                             FullModule()};
    host::PackedModules packed;
    for (const UnitConfig& module : modules) packed.Add(module);
    UnitConfig reused;
    for (size_t index = 0; index < modules.size(); ++index) {
        SCOPED_TRACE(index);
        packed.Unpack(index, &reused);
        EXPECT_EQ(AsFile(reused), AsFile(modules[index]));
    }
    for (size_t index = modules.size(); index-- > 0;) {
        SCOPED_TRACE(index);
        packed.Take(index, &reused);
        EXPECT_EQ(AsFile(reused), AsFile(modules[index]));
    }
}

// Hands value to out piece by piece, as the report's writers do.
void Replay(const Json& value, host::JsonOut& out) {
    switch (value.type()) {
        case Json::value_t::object:
            out.BeginObject();
            for (const auto& [key, member] : value.items()) {
                out.AnyKey(key);
                Replay(member, out);
            }
            out.EndObject();
            return;
        case Json::value_t::array:
            out.BeginArray();
            for (const Json& element : value) Replay(element, out);
            out.EndArray();
            return;
        case Json::value_t::string:
            out.String(value.get<std::string>());
            return;
        case Json::value_t::number_unsigned:
            out.Unsigned(value.get<uint64_t>());
            return;
        case Json::value_t::number_integer:
            out.Signed(value.get<int64_t>());
            return;
        case Json::value_t::boolean:
            out.Bool(value.get<bool>());
            return;
        default:
            out.Null();
            return;
    }
}

// Values of every kind, nested and empty.
std::vector<Json> SampleValues() {
    return {
        Json::object(),
        Json::array(),
        "a \"quoted\" \\ line\nwith a tab\t and \xC3\xA9",
        Json(-2147483648LL),
        Json(18446744073709551615ULL),
        {{"empty", Json::object()}, {"none", Json::array()}, {"null", nullptr}, {"yes", true}},
        {{"events",
          {{{"event", "mark"}, {"values", {1, 2, 3}}},
           {{"event", "message"}, {"values", Json::array()}, {"nested", {{"a", {{"b", false}}}}}}}},
         {"last", 0}},
        Json::array({Json::array(), Json::object(), Json::array({Json::array()})}),
    };
}

TEST(JsonOutTest, TextAndTreeAreWhatPrintingTheTreeGives) {
    for (const Json& value : SampleValues()) {
        SCOPED_TRACE(value.dump());
        for (size_t depth : {size_t{0}, size_t{4}}) {
            std::string expected = "prefix ";
            host::AppendIndented(&expected, value, depth);
            std::string written = "prefix ";
            host::JsonTextWriter writer(&written, depth);
            Replay(value, writer);
            EXPECT_EQ(written, expected) << "depth " << depth;
        }
        host::JsonBuilder builder;
        Replay(value, builder);
        EXPECT_EQ(builder.Take(), value);
    }
}

// A tree made over another, as the text report remakes a module's tree in
// the one of the module before, is the tree made anew: whatever the older
// tree held in the same places, under other names, of other types, or more
// or fewer of them.
TEST(JsonOutTest, TreeMadeOverAnotherIsTheTreeMadeAnew) {
    std::vector<Json> values = SampleValues();
    values.push_back({{"event", "mark"}, {"unit", "a unit name longer than sixteen"}, {"n", 1}});
    values.push_back({{"event", 7}, {"unit", "M0"}});
    values.push_back({{"unit", "M0"}, {"event", "mark"}, {"n", nullptr}, {"more", {1, 2}}});
    values.push_back({{"event", {{"nested", Json::array({"x", "y", "z"})}}}});
    values.push_back(Json::array({"a string that needs its own room", 3, Json::object()}));
    values.push_back(Json::array({{{"a", 1}}, {{"a", 2}, {"b", 3}}}));
    for (const Json& before : values) {
        for (const Json& after : values) {
            SCOPED_TRACE(before.dump() + " then " + after.dump());
            Json tree;
            {
                host::JsonBuilder builder(&tree);
                Replay(before, builder);
            }
            ASSERT_EQ(tree, before);
            host::JsonBuilder builder(&tree);
            Replay(after, builder);
            EXPECT_EQ(tree, after);
            EXPECT_EQ(tree.dump(), after.dump());
        }
    }
    // Hex digits over a longer string, and over a value of another type.
    const uint8_t bytes[] = {0xDE, 0xAD};
    for (const Json& before : {Json("a much longer string than two bytes"), Json(5), Json()}) {
        Json tree = {{"hex", before}};
        host::JsonBuilder builder(&tree);
        builder.BeginObject();
        builder.Key("hex");
        builder.Hex(bytes, 2);
        builder.EndObject();
        EXPECT_EQ(tree, Json({{"hex", "de ad"}})) << before.dump();
    }
}

TEST(JsonOutTest, HexIsTheStringOfTheBytesInHex) {
    const host::Bytes cases[] = {{}, {0x00}, {0x0A, 0xFF, 0x7B}};
    for (const host::Bytes& bytes : cases) {
        SCOPED_TRACE(unittree::HexBytes(bytes));
        std::string written;
        host::JsonTextWriter writer(&written, 0);
        writer.Hex(bytes.data(), bytes.size());
        EXPECT_EQ(written, Json(unittree::HexBytes(bytes)).dump());
        host::JsonBuilder builder;
        builder.Hex(bytes.data(), bytes.size());
        EXPECT_EQ(builder.Take(), Json(unittree::HexBytes(bytes)));
    }
    std::string written;
    host::JsonTextWriter writer(&written, 0);
    const uint8_t bytes[] = {0xDE, 0xAD};
    writer.Hex(bytes, 2);
    EXPECT_EQ(written, "\"de ad\"");
}

}  // namespace
