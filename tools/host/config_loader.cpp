#include "tools/host/config_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>

#include "tools/host/located_json.h"

namespace host {

namespace {

using unittree::HostOp;

constexpr HostOp kUnitTreeOperations[] = {
    HostOp::GetParameterValue,  HostOp::GetFirstChild,  HostOp::GetUnitStatus,
    HostOp::GetUnitLocation,    HostOp::GetNextSibling, HostOp::GetChildCount,
    HostOp::GetDefinitionValue, HostOp::SetUnitData,    HostOp::SetCompiledData,
    HostOp::SetUnitStatus,
};

// How a value looks, for "got ..." in messages.
std::string Got(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::string: {
            std::string text = value.dump();
            if (text.size() > 40) text = text.substr(0, 36) + "...\"";
            return "the string " + text;
        }
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::number_float:
            return "the number " + value.dump();
        default:
            return value.dump();
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Checker {
  public:
    Checker(const std::string& file, const std::string& text, const LocatedJson& document)
        : file_(file), text_(text), document_(document) {}

    LoadResult Check() {
        for (const JsonProblem& problem : document_.duplicateKeys) {
            AddAt(problem.offset, problem.path, problem.what);
        }
        const Json& root = document_.value;
        if (!Fields(root, "$", {"comment", "modules", "faults"}, "the configuration object")) {
            return Done();
        }
        result_.config.comment = Comment(root, "$");
        if (!root.contains("modules")) {
            Error("$", "missing field \"modules\": expected an array of one or more modules");
        } else if (const Json& modules = root["modules"]; !modules.is_array() || modules.empty()) {
            Error("$.modules", "expected an array of one or more modules, got " + Got(modules));
        } else {
            for (size_t i = 0; i < modules.size(); ++i) {
                result_.config.modules.push_back(
                    Unit(modules[i], ElementPath("$.modules", i), UnitLevel::kModule));
            }
        }
        if (root.contains("faults")) Faults(root["faults"], "$.faults");
        return Done();
    }

  private:
    LoadResult Done() {
        // The file's order, so that the first problem in the file comes first.
        std::stable_sort(result_.errors.begin(), result_.errors.end(),
                         [](const ConfigError& a, const ConfigError& b) {
                             return a.line != b.line ? a.line < b.line : a.column < b.column;
                         });
        return std::move(result_);
    }

    void AddAt(size_t offset, const std::string& path, const std::string& what) {
        const TextPlace place = PlaceOf(text_, offset);
        result_.errors.push_back({file_, place.line, place.column, path, what});
    }
    void Error(const std::string& path, const std::string& what) {
        AddAt(document_.OffsetOf(path), path, what);
    }
    void KeyError(const std::string& path, const std::string& what) {
        AddAt(document_.KeyOffsetOf(path), path, what);
    }

    // Checks that value is an object whose keys are all among allowed.
    bool Fields(const Json& value, const std::string& path,
                std::initializer_list<const char*> allowed, const std::string& what) {
        if (!value.is_object()) {
            Error(path, "expected " + what + ", got " + Got(value));
            return false;
        }
        std::string list;
        for (const char* name : allowed) list += std::string(list.empty() ? "" : ", ") + name;
        for (auto member = value.begin(); member != value.end(); ++member) {
            bool known = false;
            for (const char* name : allowed) known = known || member.key() == name;
            if (!known) {
                KeyError(
                    MemberPath(path, member.key()),
                    "unknown field \"" + member.key() + "\" in " + what + ": expected " + list);
            }
        }
        return true;
    }

    std::string Comment(const Json& object, const std::string& path) {
        if (!object.contains("comment")) return "";
        const Json& comment = object["comment"];
        if (!comment.is_string()) {
            Error(MemberPath(path, "comment"), "expected a string, got " + Got(comment));
            return "";
        }
        return comment.get<std::string>();
    }

    // An integer in [low, high]; what names the expected value.
    std::optional<int64_t> Integer(const Json& value, const std::string& path, int64_t low,
                                   int64_t high, const std::string& what) {
        if (!value.is_number_integer()) {
            Error(path, "expected " + what + ", got " + Got(value));
            return std::nullopt;
        }
        // Non-negative numbers come as unsigned, and may not fit an int64_t.
        bool inRange = false;
        if (value.is_number_unsigned()) {
            const uint64_t number = value.get<uint64_t>();
            inRange = number <= static_cast<uint64_t>(high) &&
                      (low <= 0 || number >= static_cast<uint64_t>(low));
        } else {
            const int64_t number = value.get<int64_t>();
            inRange = number >= low && number <= high;
        }
        if (!inRange) {
            Error(path, "value " + value.dump() + " is out of range: expected " + what);
            return std::nullopt;
        }
        return value.get<int64_t>();
    }

    // A 16-bit word: a number, or a string "0x" and one to four hex digits.
    std::optional<uint16_t> Word(const Json& value, const std::string& path) {
        static const std::string kWhat =
            "a 16-bit word 0..65535, as a number or a string such as \"0x0008\"";
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            uint32_t word = 0;
            bool good = text.size() > 2 && text.size() <= 6 && text[0] == '0' &&
                        (text[1] == 'x' || text[1] == 'X');
            for (size_t i = 2; good && i < text.size(); ++i) {
                const int digit = HexDigit(text[i]);
                good = digit >= 0;
                word = word * 16 + static_cast<uint32_t>(digit);
            }
            if (!good) {
                Error(path, "expected " + kWhat + ", got " + Got(value));
                return std::nullopt;
            }
            return static_cast<uint16_t>(word);
        }
        const std::optional<int64_t> number = Integer(value, path, 0, 0xFFFF, kWhat);
        if (!number) return std::nullopt;
        return static_cast<uint16_t>(*number);
    }

    // A hex byte string: pairs of hex digits, blanks allowed between bytes.
    std::optional<Bytes> Hex(const Json& value, const std::string& path, size_t most,
                             const std::string& limit) {
        if (!value.is_string()) {
            Error(path, "expected a hex byte string such as \"0a ff 10\", got " + Got(value));
            return std::nullopt;
        }
        const std::string text = value.get<std::string>();
        Bytes bytes;
        size_t group = 0;  // digits in the current run
        for (size_t i = 0; i <= text.size(); ++i) {
            const char c = i < text.size() ? text[i] : ' ';
            if (c == ' ' || c == '\t') {
                if (group % 2 != 0) {
                    Error(path, "odd number of hex digits in " + Got(value) +
                                    ": every byte takes two digits");
                    return std::nullopt;
                }
                group = 0;
                continue;
            }
            const int digit = HexDigit(c);
            if (digit < 0) {
                Error(path, "expected a hex byte string such as \"0a ff 10\", got " + Got(value) +
                                " (\"" + std::string(1, c) + "\" is not a hex digit)");
                return std::nullopt;
            }
            if (group % 2 == 0) {
                bytes.push_back(static_cast<uint8_t>(digit << 4));
            } else {
                bytes.back() = static_cast<uint8_t>(bytes.back() | digit);
            }
            ++group;
        }
        if (bytes.size() > most) {
            Error(path, std::to_string(bytes.size()) + " bytes are too many: " + limit);
            return std::nullopt;
        }
        return bytes;
    }

    UnitConfig Unit(const Json& value, const std::string& path, UnitLevel level) {
        UnitConfig unit;
        const char* children = level == UnitLevel::kModule    ? "channels"
                               : level == UnitLevel::kChannel ? "units"
                                                              : nullptr;
        const char* what = level == UnitLevel::kModule    ? "a module object"
                           : level == UnitLevel::kChannel ? "a channel object"
                                                          : "a sub-unit object";
        bool fine =
            children != nullptr
                ? Fields(value, path,
                         {"name", "comment", "position", "location", "status", "definitions",
                          "parameters", "unitData", "compiledData", children},
                         what)
                : Fields(value, path,
                         {"name", "comment", "position", "location", "status", "definitions",
                          "parameters", "unitData", "compiledData"},
                         what);
        if (!fine) return unit;
        unit.comment = Comment(value, path);
        Name(value, path, &unit);
        if (value.contains("position")) {
            const std::string at = MemberPath(path, "position");
            if (auto position = Integer(value["position"], at, 0, 0xFFFF, "a position 0..65535")) {
                unit.position = static_cast<uint16_t>(*position);
            }
        }
        if (value.contains("location")) {
            const std::string at = MemberPath(path, "location");
            if (auto bytes = Hex(value["location"], at, 16, "a location has 16 bytes")) {
                if (bytes->size() != 16) {
                    Error(at, "expected 16 location bytes, got " + std::to_string(bytes->size()));
                } else {
                    std::array<uint8_t, 16> location{};
                    std::copy(bytes->begin(), bytes->end(), location.begin());
                    unit.location = location;
                }
            }
        }
        if (value.contains("status")) Status(value["status"], MemberPath(path, "status"), &unit);
        if (value.contains("definitions")) {
            Definitions(value["definitions"], MemberPath(path, "definitions"), &unit);
        }
        if (value.contains("parameters")) {
            Parameters(value["parameters"], MemberPath(path, "parameters"), &unit);
        }
        if (value.contains("unitData")) {
            const std::string at = MemberPath(path, "unitData");
            const Json& data = value["unitData"];
            if (!data.is_array()) {
                Error(at, "expected an array of 32-bit values, got " + Got(data));
            } else {
                std::vector<uint32_t> values;
                bool good = true;
                for (size_t i = 0; i < data.size(); ++i) {
                    auto number = Integer(data[i], ElementPath(at, i), 0, 0xFFFFFFFF,
                                          "a 32-bit value 0..4294967295");
                    good = good && number.has_value();
                    if (number) values.push_back(static_cast<uint32_t>(*number));
                }
                if (good) unit.unitData = values;
            }
        }
        if (value.contains("compiledData")) {
            unit.compiledData = Hex(value["compiledData"], MemberPath(path, "compiledData"), 0xFFFF,
                                    "compiled data holds at most 65535 bytes");
        }
        if (children != nullptr && value.contains(children)) {
            const std::string at = MemberPath(path, children);
            const Json& list = value[children];
            if (!list.is_array()) {
                Error(at, std::string("expected an array of ") +
                              (level == UnitLevel::kModule ? "channels" : "sub-units") + ", got " +
                              Got(list));
            } else {
                const UnitLevel below =
                    level == UnitLevel::kModule ? UnitLevel::kChannel : UnitLevel::kSubUnit;
                for (size_t i = 0; i < list.size(); ++i) {
                    unit.children.push_back(Unit(list[i], ElementPath(at, i), below));
                }
            }
        }
        return unit;
    }

    void Name(const Json& value, const std::string& path, UnitConfig* unit) {
        const std::string at = MemberPath(path, "name");
        if (!value.contains("name")) {
            Error(path, "missing field \"name\": every unit needs a name");
            return;
        }
        const Json& name = value["name"];
        if (!name.is_string() || name.get<std::string>().empty()) {
            Error(at, "expected a unit name (a non-empty string), got " + Got(name));
            return;
        }
        unit->name = name.get<std::string>();
        auto [first, added] = names_.emplace(unit->name, at);
        if (!added) {
            const TextPlace place = PlaceOf(text_, document_.OffsetOf(first->second));
            Error(at, "duplicate unit name \"" + unit->name + "\": already used at line " +
                          std::to_string(place.line) + ", column " + std::to_string(place.column) +
                          " (" + first->second + ")");
        }
    }

    void Status(const Json& value, const std::string& path, UnitConfig* unit) {
        if (!Fields(value, path, {"kind0", "kind1"}, "a status object")) return;
        if (value.contains("kind0")) {
            if (auto word = Word(value["kind0"], MemberPath(path, "kind0"))) unit->kind0 = *word;
        }
        if (value.contains("kind1")) {
            if (auto word = Word(value["kind1"], MemberPath(path, "kind1"))) unit->kind1 = *word;
        }
    }

    void Definitions(const Json& value, const std::string& path, UnitConfig* unit) {
        if (!value.is_array()) {
            Error(path, "expected an array of definition values, got " + Got(value));
            return;
        }
        std::map<int64_t, std::string> seen;
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string at = ElementPath(path, i);
            const Json& entry = value[i];
            if (!Fields(entry, at, {"index", "kind", "value", "comment"},
                        "a definition value object")) {
                continue;
            }
            bool complete = true;
            for (const char* field : {"index", "kind", "value"}) {
                if (!entry.contains(field)) {
                    Error(at, std::string("missing field \"") + field + "\"");
                    complete = false;
                }
            }
            if (!complete) continue;
            Comment(entry, at);
            DefinitionConfig definition;
            auto index = Integer(entry["index"], MemberPath(at, "index"), 0, 0x7FFFFFFF,
                                 "a definition index 0..2147483647");
            auto kind = Integer(entry["kind"], MemberPath(at, "kind"), 0, 0x7FFFFFFF,
                                "a definition kind: 0 (byte), 1 (32-bit value) or 3 (byte string)");
            if (!index || !kind) continue;
            if (*kind != 0 && *kind != 1 && *kind != 3) {
                Error(MemberPath(at, "kind"),
                      "unknown definition kind " + std::to_string(*kind) +
                          ": expected 0 (byte), 1 (32-bit value) or 3 (byte string)");
                continue;
            }
            definition.index = static_cast<int32_t>(*index);
            definition.kind = static_cast<int32_t>(*kind);
            const std::string valueAt = MemberPath(at, "value");
            if (*kind == 0) {
                auto number = Integer(entry["value"], valueAt, 0, 0xFF, "a byte 0..255");
                if (!number) continue;
                definition.number = static_cast<uint32_t>(*number);
            } else if (*kind == 1) {
                auto number =
                    Integer(entry["value"], valueAt, 0, 0xFFFFFFFF, "a 32-bit value 0..4294967295");
                if (!number) continue;
                definition.number = static_cast<uint32_t>(*number);
            } else {
                auto bytes =
                    Hex(entry["value"], valueAt, 0xFFFF, "a byte string holds at most 65535 bytes");
                if (!bytes) continue;
                definition.bytes = *bytes;
            }
            auto [first, added] = seen.emplace(*index, at);
            if (!added) {
                Error(MemberPath(at, "index"), "definition index " + std::to_string(*index) +
                                                   " is already given at " + first->second);
                continue;
            }
            unit->definitions.push_back(definition);
        }
    }

    void Parameters(const Json& value, const std::string& path, UnitConfig* unit) {
        if (!value.is_array()) {
            Error(path,
                  "expected an array of hex byte strings (null for a parameter the host lacks), "
                  "got " +
                      Got(value));
            return;
        }
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i].is_null()) {
                unit->parameters.emplace_back();
                continue;
            }
            unit->parameters.push_back(Hex(value[i], ElementPath(path, i), 255,
                                           "the host hands out at most 255 parameter bytes"));
        }
    }

    void Faults(const Json& value, const std::string& path) {
        if (!value.is_array()) {
            Error(path, "expected an array of faults, got " + Got(value));
            return;
        }
        std::string operations;
        for (HostOp op : kUnitTreeOperations) {
            operations += std::string(operations.empty() ? "" : ", ") + unittree::HostOpName(op);
        }
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string at = ElementPath(path, i);
            const Json& entry = value[i];
            if (!Fields(entry, at, {"operation", "unit", "call", "status", "returns", "comment"},
                        "a fault object")) {
                continue;
            }
            FaultConfig fault;
            fault.comment = Comment(entry, at);
            bool good = true;
            if (!entry.contains("operation")) {
                Error(at, "missing field \"operation\": expected one of " + operations);
                good = false;
            } else {
                const Json& name = entry["operation"];
                std::optional<HostOp> op;
                if (name.is_string()) op = unittree::HostOpFromName(name.get<std::string>());
                if (!op || !IsUnitTreeOperation(*op)) {
                    Error(MemberPath(at, "operation"),
                          "expected a unit tree operation (" + operations + "), got " + Got(name));
                    good = false;
                } else {
                    fault.operation = *op;
                }
            }
            if (entry.contains("unit")) {
                const Json& name = entry["unit"];
                const std::string unitAt = MemberPath(at, "unit");
                if (!name.is_string() || name.get<std::string>().empty()) {
                    Error(unitAt, "expected the name of a unit, got " + Got(name));
                    good = false;
                } else if (names_.count(name.get<std::string>()) == 0) {
                    Error(unitAt, "no unit is named " + name.dump());
                    good = false;
                } else {
                    fault.unit = name.get<std::string>();
                }
            }
            if (entry.contains("call")) {
                auto call = Integer(entry["call"], MemberPath(at, "call"), 1, 0xFFFFFFFF,
                                    "a call number: 1 for the first call, 2 for the second, ...");
                good = good && call.has_value();
                if (call) fault.call = static_cast<uint32_t>(*call);
            }
            for (const char* field : {"status", "returns"}) {
                if (!entry.contains(field)) continue;
                auto number = Integer(entry[field], MemberPath(at, field), INT32_MIN, INT32_MAX,
                                      "a 32-bit signed integer");
                good = good && number.has_value();
                if (number) {
                    (std::string(field) == "status" ? fault.status : fault.returns) =
                        static_cast<int32_t>(*number);
                }
            }
            if (good) result_.config.faults.push_back(fault);
        }
    }

    const std::string& file_;
    const std::string& text_;
    const LocatedJson& document_;
    LoadResult result_;
    std::map<std::string, std::string> names_;  // unit name -> path of its "name"
};

}  // namespace

bool IsUnitTreeOperation(unittree::HostOp op) {
    for (HostOp candidate : kUnitTreeOperations) {
        if (candidate == op) return true;
    }
    return false;
}

std::string ConfigError::Text() const {
    if (line == 0) return file + ": " + what;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + path + ": " +
           what;
}

LoadResult LoadConfigText(const std::string& text, const std::string& file) {
    LocatedJson document;
    if (std::optional<JsonProblem> problem = ParseLocated(text, &document)) {
        LoadResult result;
        const TextPlace place = PlaceOf(text, problem->offset);
        result.errors.push_back(
            {file, place.line, place.column, problem->path, "malformed JSON: " + problem->what});
        return result;
    }
    return Checker(file, text, document).Check();
}

LoadResult LoadConfigFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        LoadResult result;
        result.errors.push_back(
            {path, 0, 0, "", std::string("cannot open the file: ") + std::strerror(error)});
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        LoadResult result;
        result.errors.push_back({path, 0, 0, "", "cannot read the file"});
        return result;
    }
    return LoadConfigText(text.str(), path);
}

}  // namespace host
