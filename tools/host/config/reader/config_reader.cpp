#include "tools/host/config/reader/config_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "tools/host/config/reader/chunk_stream.h"
#include "tools/host/config/config_values.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/config/reader/json_path.h"
#include "tools/host/config/reader/json_syntax.h"
#include "tools/unittree/tree_operations.h"

namespace host {

namespace {

using unittree::HostOp;
using Type = ReadValue::Type;

// What an open container is in the configuration.
enum class Part {
    kDrop,  // the value of a repeated key: read for its syntax, nothing else
    kSkip,  // not a part of the model (an unknown field, a value of the wrong type)
    kRoot,
    kModules,
    kUnit,
    kChildren,  // a module's channels, a channel's sub-units
    kStatus,
    kDefinitions,
    kDefinition,
    kParameters,
    kUnitData,
    kFaults,
    kFault,
};

enum class Field {
    kNone,
    kUnknown,
    kRepeated,
    kComment,
    kSchema,
    kModules,
    kFaults,
    kName,
    kPosition,
    kLocation,
    kStatus,
    kDefinitions,
    kParameters,
    kUnitData,
    kCompiledData,
    kChildren,
    kKind0,
    kKind1,
    kIndex,
    kKind,
    kValue,
    kOperation,
    kUnit,
    kCall,
    kReturns,
};

struct FieldName {
    const char* name;
    Field field;
};

// The fields an object may have, in the order messages list them.
struct Schema {
    const char* what;
    std::vector<FieldName> fields;
    std::string list;
};

Schema MakeSchema(const char* what, std::vector<FieldName> fields) {
    Schema schema{what, std::move(fields), ""};
    for (const FieldName& field : schema.fields) {
        schema.list += std::string(schema.list.empty() ? "" : ", ") + field.name;
    }
    return schema;
}

std::vector<FieldName> UnitFields(const char* children) {
    std::vector<FieldName> fields = {
        {"name", Field::kName},
        {"comment", Field::kComment},
        {"position", Field::kPosition},
        {"location", Field::kLocation},
        {"status", Field::kStatus},
        {"definitions", Field::kDefinitions},
        {"parameters", Field::kParameters},
        {"unitData", Field::kUnitData},
        {"compiledData", Field::kCompiledData},
    };
    if (children != nullptr) fields.push_back({children, Field::kChildren});
    return fields;
}

struct Schemas {
    Schema root = MakeSchema("the configuration object", {{"$schema", Field::kSchema},
                                                          {"comment", Field::kComment},
                                                          {"modules", Field::kModules},
                                                          {"faults", Field::kFaults}});
    Schema module = MakeSchema("a module object", UnitFields("channels"));
    Schema channel = MakeSchema("a channel object", UnitFields("units"));
    Schema subUnit = MakeSchema("a sub-unit object", UnitFields(nullptr));
    Schema status =
        MakeSchema("a status object", {{"kind0", Field::kKind0}, {"kind1", Field::kKind1}});
    Schema definition = MakeSchema("a definition value object", {{"index", Field::kIndex},
                                                                 {"kind", Field::kKind},
                                                                 {"value", Field::kValue},
                                                                 {"comment", Field::kComment}});
    Schema fault = MakeSchema("a fault object", {{"operation", Field::kOperation},
                                                 {"unit", Field::kUnit},
                                                 {"call", Field::kCall},
                                                 {"status", Field::kStatus},
                                                 {"returns", Field::kReturns},
                                                 {"comment", Field::kComment}});
};

const char* UnitWhat(UnitLevel level) {
    return level == UnitLevel::kModule    ? "a module object"
           : level == UnitLevel::kChannel ? "a channel object"
                                          : "a sub-unit object";
}

// A member of a definition or fault object, kept until the object ends,
// because what its value must be depends on the other members. It lives in
// a frame, and frames move when the stack of them grows (a short string
// moves with its bytes inside it), so the value's text is pointed at the
// kept bytes each time it is asked for, never kept pointing there.
class Held {
  public:
    bool present = false;
    std::string text;  // the string value's bytes
    TextPlace at;

    void Keep(const ReadValue& from, const TextPlace& place) {
        present = true;
        kept_ = from;
        kept_.text = {};
        if (from.IsString()) text.assign(from.text.data(), from.text.size());
        at = place;
    }
    ReadValue value() const {
        ReadValue value = kept_;
        if (value.IsString()) value.text = text;
        return value;
    }

  private:
    ReadValue kept_;
};

enum HeldField { kHeld0, kHeld1, kHeld2, kHeld3, kHeld4, kHeld5, kHeldCount };

struct Frame {
    Part part = Part::kSkip;
    bool object = false;
    UnitLevel level = UnitLevel::kModule;  // kUnit: its own; kChildren: its elements'
    TextPlace at;                          // where the container starts
    // The member or element being read.
    std::string key;
    Field field = Field::kNone;
    size_t index = 0;  // elements or members read so far
    std::vector<std::string> keys;
    UnitConfig* unit = nullptr;  // the unit the container is or belongs to
    size_t unitNumber = 0;  // kUnit: units started before it in the file; kChildren: its unit's
    // kUnitData
    bool good = true;
    std::vector<uint32_t> values;
    // kDefinitions: the indexes given so far, with their elements
    std::vector<std::pair<int64_t, size_t>> seen;
    // kDefinition, kFault
    Held held[kHeldCount];
};

// A fault whose unit is looked up once every unit's name is known.
struct PendingFault {
    FaultConfig fault;
    bool good = true;
    bool named = false;  // fault.unit is to be looked up
    TextPlace unitAt;
    std::string path;  // of the fault
};

// A unit's path as its indexes: module, channel, sub-unit.
struct UnitSite {
    UnitLevel level = UnitLevel::kModule;
    uint32_t at[3] = {0, 0, 0};
};

std::string UnitPath(const UnitSite& site) {
    std::string path = ElementPath("$.modules", site.at[0]);
    if (site.level != UnitLevel::kModule) path = ElementPath(path + ".channels", site.at[1]);
    if (site.level == UnitLevel::kSubUnit) path = ElementPath(path + ".units", site.at[2]);
    return path;
}

// The hex byte string of a surrogate half (U+D800 to U+DFFF) written in
// UTF-8, which rapidjson lets through when it stands alone and which is not
// text.
bool HasSurrogate(const char* text, size_t length) {
    for (size_t i = 0; i + 1 < length; ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xED &&
            static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

class Checker {
  public:
    Checker(ChunkStream& in, const ModuleReader& onModule) : in_(in), onModule_(onModule) {}

    ReadOutcome outcome;

    // rapidjson's handler
    bool Null() { return Scalar(ReadValue{}); }
    bool Bool(bool value) {
        ReadValue read;
        read.type = Type::kBoolean;
        read.boolean = value;
        return Scalar(read);
    }
    // With numbers handed over as text, the reader calls RawNumber only; its
    // code names these too, and RawNumber hands its numbers on to them.
    bool Int(int value) { return Int64(value); }
    bool Uint(unsigned value) { return Uint64(value); }
    bool Int64(int64_t value) {
        return value >= 0 ? Uint64(static_cast<uint64_t>(value)) : Signed(value);
    }
    bool Uint64(uint64_t value) {
        ReadValue read;
        read.type = Type::kUnsigned;
        read.unsign = value;
        return Scalar(read);
    }
    bool Double(double value) {
        ReadValue read;
        read.type = Type::kFloat;
        read.real = value;
        return Scalar(read);
    }
    bool Signed(int64_t value) {
        ReadValue read;
        read.type = Type::kSigned;
        read.sign = value;
        return Scalar(read);
    }
    // Numbers come as their text and are converted as nlohmann/json converts
    // them (the parser whose reading the messages have always described): an
    // integer that fits 64 bits is one, signed when negative; any other
    // number is a double from strtod, and one too large for a double makes
    // the text malformed.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view number(text, length);
        if (number.find_first_of(".eE") == std::string_view::npos) {
            if (text[0] == '-') {
                int64_t value = 0;
                const auto [end, problem] = std::from_chars(text, text + length, value);
                if (problem == std::errc() && end == text + length) {
                    return value < 0 ? Signed(value) : Uint64(static_cast<uint64_t>(value));
                }
            } else {
                uint64_t value = 0;
                const auto [end, problem] = std::from_chars(text, text + length, value);
                if (problem == std::errc() && end == text + length) return Uint64(value);
            }
        }
        // The text ends with a zero byte.
        const double value = std::strtod(text, nullptr);
        if (!std::isfinite(value)) return Malformed();
        return Double(value);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (HasSurrogate(text, length)) return Malformed();
        ReadValue read;
        read.type = Type::kString;
        read.text = std::string_view(text, length);
        return Scalar(read);
    }
    bool StartObject() { return Open(true); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(false); }
    bool EndArray(rapidjson::SizeType) { return Close(); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (HasSurrogate(text, length)) return Malformed();
        const TextPlace after = Taken();
        Frame& frame = frames_[depth_ - 1];
        frame.key.assign(text, length);
        if (frame.part == Part::kDrop) {
            frame.field = Field::kRepeated;
            return true;
        }
        for (const std::string& seen : frame.keys) {
            if (seen == frame.key) {
                Error(after, MemberPath(Path(depth_), frame.key),
                      "field " + Quoted(frame.key) + " is given twice in this object");
                frame.field = Field::kRepeated;
                return true;
            }
        }
        frame.keys.push_back(frame.key);
        frame.field = Field::kUnknown;
        if (frame.part == Part::kSkip) return true;
        const Schema& schema = SchemaOf(frame);
        for (const FieldName& field : schema.fields) {
            if (frame.key == field.name) {
                frame.field = field.field;
                return true;
            }
        }
        Error(after, MemberPath(Path(depth_), frame.key),
              "unknown field " + Quoted(frame.key) + " in " + schema.what + ": expected " +
                  schema.list);
        return true;
    }

    // After the text has been read to its end.
    void Finish() {
        if (outcome.malformed) return;
        CheckNames();
        if (onModule_) outcome.unitNames = std::move(keptNames_);
    }

    bool malformed() const { return outcome.malformed; }

    // Where malformed text stands: the path of the value being read (inside
    // the value of a repeated key, which has no path, the object's; between
    // members, the object's), and JSON text that leaves a parser where the
    // reader was at its last token, in the same kind of container at every
    // level.
    std::string Where() const {
        for (size_t i = 0; i < depth_; ++i) {
            if (frames_[i].part == Part::kDrop) return Path(i);
        }
        if (depth_ > 0 && frames_[depth_ - 1].object && frames_[depth_ - 1].field == Field::kNone) {
            return Path(depth_);
        }
        return Here();
    }
    std::string Opening() const {
        if (depth_ == 0) return rootRead_ ? "0 " : "";
        std::string text;
        for (size_t i = 0; i + 1 < depth_; ++i) text += frames_[i].object ? "{\"\":" : "[";
        const Frame& frame = frames_[depth_ - 1];
        if (frame.object) {
            text += frame.field != Field::kNone ? "{\"\"" : frame.index == 0 ? "{" : "{\"\":0";
        } else {
            text += frame.index == 0 ? "[" : "[0";
        }
        return text + " ";
    }

  private:
    bool Malformed() {
        outcome.malformed = true;
        return false;
    }

    // Where the token just read starts.
    TextPlace Taken() { return in_.Start(); }

    void Error(const TextPlace& after, std::string path, std::string what) {
        ReadError error;
        error.place = after;
        error.path = std::move(path);
        error.what = std::move(what);
        outcome.errors.push_back(std::move(error));
    }

    const Schema& SchemaOf(const Frame& frame) const {
        switch (frame.part) {
            case Part::kRoot:
                return schemas_.root;
            case Part::kUnit:
                return frame.level == UnitLevel::kModule    ? schemas_.module
                       : frame.level == UnitLevel::kChannel ? schemas_.channel
                                                            : schemas_.subUnit;
            case Part::kStatus:
                return schemas_.status;
            case Part::kDefinition:
                return schemas_.definition;
            default:
                break;
        }
        return schemas_.fault;
    }

    // The path of the value that frames_[count - 1] is, "$" for none.
    std::string Path(size_t count) const {
        std::string path = "$";
        for (size_t i = 0; i + 1 < count; ++i) path = Step(path, frames_[i]);
        return path;
    }
    static std::string Step(const std::string& path, const Frame& frame) {
        return frame.object ? MemberPath(path, frame.key) : ElementPath(path, frame.index);
    }
    // The path of the value being read in the innermost container.
    std::string Here() const {
        if (depth_ == 0) return "$";
        return Step(Path(depth_), frames_[depth_ - 1]);
    }

    bool Scalar(const ReadValue& value) {
        const TextPlace after = Taken();
        Accept(value, after);
        Next();
        return true;
    }

    bool Open(bool object) {
        const TextPlace after = Taken();
        if (depth_ >= kDepthLimit) {
            outcome.errors.clear();
            Error(after, Here(), "nested deeper than " + std::to_string(kDepthLimit) + " levels");
            return false;
        }
        ReadValue value;
        value.type = object ? Type::kObject : Type::kArray;
        const Opened opened = Accept(value, after);
        if (frames_.size() == depth_) frames_.emplace_back();
        Frame& frame = frames_[depth_++];
        frame.part = opened.part;
        frame.object = object;
        frame.level = opened.level;
        frame.at = after;
        frame.field = Field::kNone;
        frame.index = 0;
        frame.keys.clear();
        frame.unit = opened.unit;
        frame.unitNumber = opened.unitNumber;
        frame.good = true;
        frame.values.clear();
        frame.seen.clear();
        for (Held& held : frame.held) held.present = false;
        return true;
    }

    bool Close() {
        Taken();
        Frame& frame = frames_[depth_ - 1];
        switch (frame.part) {
            case Part::kRoot:
                if (!HasKey(frame, "modules")) {
                    Error(frame.at, "$",
                          "missing field \"modules\": expected an array of one or more modules");
                }
                break;
            case Part::kModules:
                if (frame.index == 0) {
                    Error(frame.at, Path(depth_),
                          "expected an array of one or more modules, got an empty array");
                }
                break;
            case Part::kUnit:
                if (!HasKey(frame, "name")) {
                    Error(frame.at, Path(depth_),
                          "missing field \"name\": every unit needs a name");
                }
                if (frame.level == UnitLevel::kModule && onModule_) {
                    KeepNames(*frame.unit);
                    onModule_(*frame.unit, outcome.config.modules.size() - 1);
                }
                break;
            case Part::kUnitData:
                if (frame.good) frame.unit->unitData = std::move(frame.values);
                break;
            case Part::kDefinition:
                Definition(frame);
                break;
            case Part::kFault:
                Fault(frame);
                break;
            default:
                break;
        }
        --depth_;
        Next();
        return true;
    }

    static bool HasKey(const Frame& frame, const char* key) {
        for (const std::string& seen : frame.keys) {
            if (seen == key) return true;
        }
        return false;
    }

    // The value is read: on to the next element or member.
    void Next() {
        if (depth_ == 0) {
            rootRead_ = true;
            return;
        }
        Frame& frame = frames_[depth_ - 1];
        if (frame.object) frame.field = Field::kNone;
        ++frame.index;
    }

    struct Opened {
        Part part = Part::kSkip;
        UnitLevel level = UnitLevel::kModule;
        UnitConfig* unit = nullptr;
        size_t unitNumber = 0;
    };

    // A member of the configuration object: the comment and the schema are
    // kept; the modules and the faults open their arrays.
    std::optional<Opened> RootMember(const Frame& frame, const ReadValue& value,
                                     std::string* error) {
        if (frame.field == Field::kComment || frame.field == Field::kSchema) {
            if (value.IsString()) {
                (frame.field == Field::kComment ? outcome.config.comment : outcome.config.schema) =
                    value.text;
            } else {
                *error = "expected a string, got " + Got(value);
            }
        } else if (frame.field == Field::kModules) {
            if (value.type == Type::kArray) return Opened{Part::kModules};
            *error = "expected an array of one or more modules, got " + Got(value);
        } else if (frame.field == Field::kFaults) {
            if (value.type == Type::kArray) return Opened{Part::kFaults};
            *error = "expected an array of faults, got " + Got(value);
        }
        return std::nullopt;
    }

    // An element of the modules or of a unit's children: a unit one level
    // below, added to the model.
    std::optional<Opened> NewUnit(const Frame& frame, const ReadValue& value, std::string* error) {
        const UnitLevel level = frame.part == Part::kModules ? UnitLevel::kModule : frame.level;
        if (value.type != Type::kObject) {
            *error = std::string("expected ") + UnitWhat(level) + ", got " + Got(value);
            return std::nullopt;
        }
        std::vector<UnitConfig>& units =
            frame.part == Part::kModules ? outcome.config.modules : frame.unit->children;
        units.emplace_back();
        nameAt_.push_back({0, 0, 0});
        // Where the unit sits, by its index in the model's list.
        UnitSite site;
        if (frame.part == Part::kChildren) site = sites_[frame.unitNumber];
        site.level = level;
        site.at[static_cast<int>(level)] = static_cast<uint32_t>(units.size() - 1);
        sites_.push_back(site);
        return Opened{Part::kUnit, level, &units.back(), nameAt_.size() - 1};
    }

    // An element of a unit's unit data; one that is not a 32-bit value marks
    // the list bad.
    static void UnitDataValue(Frame& frame, const ReadValue& value, std::string* error) {
        if (auto number =
                CheckInteger(value, 0, 0xFFFFFFFF, "a 32-bit value 0..4294967295", error)) {
            frame.values.push_back(static_cast<uint32_t>(*number));
        } else {
            frame.good = false;
        }
    }

    // Takes the value into the model, or notes why not; for a container,
    // what it is.
    Opened Accept(const ReadValue& value, const TextPlace& after) {
        if (depth_ == 0) {
            if (value.type == Type::kObject) return {Part::kRoot};
            Error(after, "$", "expected the configuration object, got " + Got(value));
            return {};
        }
        Frame& frame = frames_[depth_ - 1];
        if (frame.part == Part::kDrop || frame.field == Field::kRepeated) return {Part::kDrop};
        if (frame.part == Part::kSkip || frame.field == Field::kUnknown) return {};
        std::string error;
        // Notes error (when set) at the value; a container that is not taken
        // is skipped.
        const auto done = [&]() -> Opened {
            if (!error.empty()) Error(after, Here(), std::move(error));
            return {};
        };
        switch (frame.part) {
            case Part::kRoot:
                if (auto opened = RootMember(frame, value, &error)) return *opened;
                return done();
            case Part::kModules:
            case Part::kChildren:
                if (auto opened = NewUnit(frame, value, &error)) return *opened;
                return done();
            case Part::kUnit:
                return UnitMember(frame, value, after, &error, done);
            case Part::kStatus:
                if (auto word = CheckWord(value, &error)) {
                    (frame.field == Field::kKind0 ? frame.unit->kind0 : frame.unit->kind1) = *word;
                }
                return done();
            case Part::kDefinitions:
                if (value.type == Type::kObject) return {Part::kDefinition, {}, frame.unit};
                error = "expected a definition value object, got " + Got(value);
                return done();
            case Part::kParameters:
                if (value.type == Type::kNull) {
                    frame.unit->parameters.emplace_back();
                    return {};
                }
                frame.unit->parameters.push_back(
                    CheckHex(value, 255, "the host hands out at most 255 parameter bytes", &error));
                return done();
            case Part::kUnitData:
                UnitDataValue(frame, value, &error);
                return done();
            case Part::kFaults:
                if (value.type == Type::kObject) return {Part::kFault};
                error = "expected a fault object, got " + Got(value);
                return done();
            case Part::kDefinition:
            case Part::kFault:
                frame.held[HeldSlot(frame.field)].Keep(value, after);
                return {};
            default:
                break;
        }
        return {};
    }

    // A unit's member that holds a value of its own (not a container).
    void UnitValue(const Frame& frame, const ReadValue& value, const TextPlace& after,
                   std::string* error) {
        UnitConfig& unit = *frame.unit;
        switch (frame.field) {
            case Field::kName:
                if (!value.IsString() || value.text.empty()) {
                    *error = "expected a unit name (a non-empty string), got " + Got(value);
                } else {
                    unit.name = value.text;
                    nameAt_[frame.unitNumber] = after;
                }
                break;
            case Field::kComment:
                if (value.IsString()) {
                    unit.comment = value.text;
                } else {
                    *error = "expected a string, got " + Got(value);
                }
                break;
            case Field::kPosition:
                if (auto position = CheckInteger(value, 0, 0xFFFF, "a position 0..65535", error)) {
                    unit.position = static_cast<uint16_t>(*position);
                }
                break;
            case Field::kLocation:
                if (auto bytes = CheckHex(value, 16, "a location has 16 bytes", error)) {
                    if (bytes->size() != 16) {
                        *error = "expected 16 location bytes, got " + std::to_string(bytes->size());
                    } else {
                        std::array<uint8_t, 16> location{};
                        std::copy(bytes->begin(), bytes->end(), location.begin());
                        unit.location = location;
                    }
                }
                break;
            case Field::kCompiledData:
                unit.compiledData =
                    CheckHex(value, 0xFFFF, "compiled data holds at most 65535 bytes", error);
                break;
            default:
                break;
        }
    }

    template <class Done>
    Opened UnitMember(Frame& frame, const ReadValue& value, const TextPlace& after,
                      std::string* error, const Done& done) {
        UnitConfig& unit = *frame.unit;
        switch (frame.field) {
            case Field::kStatus:
                if (value.type == Type::kObject) return {Part::kStatus, {}, &unit};
                *error = "expected a status object, got " + Got(value);
                break;
            case Field::kDefinitions:
                if (value.type == Type::kArray) return {Part::kDefinitions, {}, &unit};
                *error = "expected an array of definition values, got " + Got(value);
                break;
            case Field::kParameters:
                if (value.type == Type::kArray) return {Part::kParameters, {}, &unit};
                *error =
                    "expected an array of hex byte strings (null for a parameter the host "
                    "lacks), got " +
                    Got(value);
                break;
            case Field::kUnitData:
                if (value.type == Type::kArray) return {Part::kUnitData, {}, &unit};
                *error = "expected an array of 32-bit values, got " + Got(value);
                break;
            case Field::kChildren: {
                const bool module = frame.level == UnitLevel::kModule;
                if (value.type == Type::kArray) {
                    return {Part::kChildren, module ? UnitLevel::kChannel : UnitLevel::kSubUnit,
                            &unit, frame.unitNumber};
                }
                *error = std::string("expected an array of ") +
                         (module ? "channels" : "sub-units") + ", got " + Got(value);
                break;
            }
            default:
                UnitValue(frame, value, after, error);
                break;
        }
        return done();
    }

    static HeldField HeldSlot(Field field) {
        switch (field) {
            case Field::kIndex:
            case Field::kOperation:
                return kHeld0;
            case Field::kKind:
            case Field::kUnit:
                return kHeld1;
            case Field::kValue:
            case Field::kCall:
                return kHeld2;
            case Field::kStatus:
                return kHeld3;
            case Field::kReturns:
                return kHeld4;
            default:
                break;
        }
        return kHeld5;  // comment
    }

    // A value kept for later that fails its check: the error at it.
    void HeldError(const Held& held, const std::string& path, const std::string& error) {
        Error(held.at, path, error);
    }

    void Definition(Frame& frame) {
        const std::string at = Path(depth_);
        const Held& index = frame.held[kHeld0];
        const Held& kind = frame.held[kHeld1];
        const Held& value = frame.held[kHeld2];
        const Held& comment = frame.held[kHeld5];
        bool complete = true;
        const std::pair<const char*, const Held*> needed[] = {
            {"index", &index}, {"kind", &kind}, {"value", &value}};
        for (const auto& [name, held] : needed) {
            if (!held->present) {
                Error(frame.at, at, std::string("missing field \"") + name + "\"");
                complete = false;
            }
        }
        if (!complete) return;
        if (comment.present && !comment.value().IsString()) {
            HeldError(comment, MemberPath(at, "comment"),
                      "expected a string, got " + Got(comment.value()));
        }
        std::string error;
        auto number =
            CheckInteger(index.value(), 0, 0x7FFFFFFF, "a definition index 0..2147483647", &error);
        if (!number) HeldError(index, MemberPath(at, "index"), error);
        error.clear();
        auto code = CheckInteger(kind.value(), 0, 0x7FFFFFFF,
                                 "a definition kind: 0 (byte), 1 (32-bit value) or 3 (byte string)",
                                 &error);
        if (!code) HeldError(kind, MemberPath(at, "kind"), error);
        if (!number || !code) return;
        if (*code != 0 && *code != 1 && *code != 3) {
            HeldError(kind, MemberPath(at, "kind"),
                      "unknown definition kind " + std::to_string(*code) +
                          ": expected 0 (byte), 1 (32-bit value) or 3 (byte string)");
            return;
        }
        DefinitionConfig definition;
        if (comment.present && comment.value().IsString()) definition.comment = comment.text;
        definition.index = static_cast<int32_t>(*number);
        definition.kind = static_cast<int32_t>(*code);
        if (!DefinitionValue(value, MemberPath(at, "value"), &definition)) return;
        if (IndexGivenBefore(index, at, *number)) return;
        frame.unit->definitions.push_back(std::move(definition));
    }

    // The definition's value, read as its kind says; false, with the error at
    // the value, when it is not one of that kind.
    bool DefinitionValue(const Held& value, const std::string& valueAt,
                         DefinitionConfig* definition) {
        std::string error;
        if (definition->kind == 0 || definition->kind == 1) {
            auto read = definition->kind == 0
                            ? CheckInteger(value.value(), 0, 0xFF, "a byte 0..255", &error)
                            : CheckInteger(value.value(), 0, 0xFFFFFFFF,
                                           "a 32-bit value 0..4294967295", &error);
            if (!read) {
                HeldError(value, valueAt, error);
                return false;
            }
            definition->number = static_cast<uint32_t>(*read);
            return true;
        }
        auto bytes =
            CheckHex(value.value(), 0xFFFF, "a byte string holds at most 65535 bytes", &error);
        if (!bytes) {
            HeldError(value, valueAt, error);
            return false;
        }
        definition->bytes = std::move(*bytes);
        return true;
    }

    // Whether an entry before this one in the list of definitions (the
    // container around it) gave the index, with the error at it then;
    // otherwise the index is noted as given here.
    bool IndexGivenBefore(const Held& index, const std::string& at, int64_t number) {
        Frame& list = frames_[depth_ - 2];
        for (const auto& [given, element] : list.seen) {
            if (given == number) {
                HeldError(index, MemberPath(at, "index"),
                          "definition index " + std::to_string(number) + " is already given at " +
                              ElementPath(Path(depth_ - 1), element));
                return true;
            }
        }
        list.seen.emplace_back(number, list.index);
        return false;
    }

    void Fault(Frame& frame) {
        const std::string at = Path(depth_);
        const Held& operation = frame.held[kHeld0];
        const Held& unit = frame.held[kHeld1];
        const Held& call = frame.held[kHeld2];
        const Held& status = frame.held[kHeld3];
        const Held& returns = frame.held[kHeld4];
        const Held& comment = frame.held[kHeld5];
        PendingFault pending;
        pending.path = at;
        if (comment.present) {
            if (comment.value().IsString()) {
                pending.fault.comment = comment.text;
            } else {
                HeldError(comment, MemberPath(at, "comment"),
                          "expected a string, got " + Got(comment.value()));
            }
        }
        FaultOperation(frame, operation, &pending);
        if (unit.present) {
            if (!unit.value().IsString() || unit.text.empty()) {
                HeldError(unit, MemberPath(at, "unit"),
                          "expected the name of a unit, got " + Got(unit.value()));
                pending.good = false;
            } else {
                pending.fault.unit = unit.text;
                pending.named = true;
                pending.unitAt = unit.at;
            }
        }
        FaultNumbers(call, status, returns, &pending);
        faults_.push_back(std::move(pending));
    }

    // The fault's operation, which must be one of the unit tree's.
    void FaultOperation(const Frame& frame, const Held& operation, PendingFault* pending) {
        const std::string& at = pending->path;
        std::string operations;
        for (HostOp op : unittree::kUnitTreeOperations) {
            operations += std::string(operations.empty() ? "" : ", ") + unittree::HostOpName(op);
        }
        if (!operation.present) {
            Error(frame.at, at, "missing field \"operation\": expected one of " + operations);
            pending->good = false;
            return;
        }
        std::optional<HostOp> op;
        if (operation.value().IsString()) op = unittree::HostOpFromName(operation.text);
        if (!op || !unittree::IsUnitTreeOperation(*op)) {
            HeldError(operation, MemberPath(at, "operation"),
                      "expected a unit tree operation (" + operations + "), got " +
                          Got(operation.value()));
            pending->good = false;
        } else {
            pending->fault.operation = *op;
        }
    }

    // The fault's call number and the status and result it answers with,
    // those it gives.
    void FaultNumbers(const Held& call, const Held& status, const Held& returns,
                      PendingFault* pending) {
        const std::string& at = pending->path;
        std::string error;
        if (call.present) {
            auto number =
                CheckInteger(call.value(), 1, 0xFFFFFFFF,
                             "a call number: 1 for the first call, 2 for the second, ...", &error);
            if (number) {
                pending->fault.call = static_cast<uint32_t>(*number);
            } else {
                HeldError(call, MemberPath(at, "call"), error);
                pending->good = false;
            }
        }
        const std::pair<const Held*, int32_t*> words[] = {{&status, &pending->fault.status},
                                                          {&returns, &pending->fault.returns}};
        for (const auto& [held, into] : words) {
            if (!held->present) continue;
            error.clear();
            auto number = CheckInteger(held->value(), INT32_MIN, INT32_MAX,
                                       "a 32-bit signed integer", &error);
            if (number) {
                *into = static_cast<int32_t>(*number);
            } else {
                HeldError(*held, MemberPath(at, held == &status ? "status" : "returns"), error);
                pending->good = false;
            }
        }
    }

    // A module handed to onModule_ may lose its values, names included: its
    // names are kept here, in the order its units started.
    void KeepNames(const UnitConfig& unit) {
        keptNames_.push_back(unit.name);
        for (const UnitConfig& child : unit.children) KeepNames(child);
    }

    // Every unit's name, in the order units started.
    std::vector<std::string_view> Names() const {
        std::vector<std::string_view> names;
        names.reserve(nameAt_.size());
        if (onModule_) {
            names.assign(keptNames_.begin(), keptNames_.end());
            return names;
        }
        const std::function<void(const UnitConfig&)> visit = [&](const UnitConfig& unit) {
            names.push_back(unit.name);
            for (const UnitConfig& child : unit.children) visit(child);
        };
        for (const UnitConfig& module : outcome.config.modules) visit(module);
        return names;
    }

    // Unit names are unique; faults name units that exist.
    void CheckNames() {
        const std::vector<std::string_view> names = Names();
        std::unordered_map<std::string_view, size_t> first;
        first.reserve(nameAt_.size());
        for (size_t own = 0; own < names.size(); ++own) {
            if (nameAt_[own].line == 0) continue;  // not a name
            auto [found, added] = first.emplace(names[own], own);
            if (added) continue;
            ReadError error;
            error.place = nameAt_[own];
            error.path = UnitPath(sites_[own]) + ".name";
            error.what = "duplicate unit name " + Quoted(names[own]) + ": already used at ";
            error.quoted = nameAt_[found->second];
            error.quotedSuffix = " (" + UnitPath(sites_[found->second]) + ".name)";
            outcome.errors.push_back(std::move(error));
        }
        for (PendingFault& pending : faults_) {
            if (pending.named && !first.contains(pending.fault.unit)) {
                Error(pending.unitAt, MemberPath(pending.path, "unit"),
                      "no unit is named " + Quoted(pending.fault.unit));
                pending.good = false;
            }
            if (pending.good) outcome.config.faults.push_back(std::move(pending.fault));
        }
    }

    ChunkStream& in_;
    const ModuleReader& onModule_;
    Schemas schemas_;
    std::vector<Frame> frames_;
    size_t depth_ = 0;       // frames_ in use
    bool rootRead_ = false;  // the top-level value has been read
    // Per unit, in the order units start: where its name starts, where the
    // unit sits, and (with onModule_) its name.
    std::vector<TextPlace> nameAt_;  // line 0: the unit has no good name
    std::vector<UnitSite> sites_;
    std::vector<std::string> keptNames_;
    std::vector<PendingFault> faults_;
};

constexpr size_t kReadOn = size_t{64} * 1024;

// What is wrong with malformed text, read as far as the reader stood: the
// JSON parser that names problems is set where the reader was at its last
// token and given the bytes from there, which the stream has kept. Without
// its word (the text goes on past what was read, or that parser takes what
// rapidjson did not, such as 0e400), rapidjson's.
ReadError MalformedError(ChunkStream& in, const Checker& checker,
                         const rapidjson::ParseResult& parsed) {
    // That parser may have to read a little further than rapidjson did to
    // see the problem, to the end of the token it is in: a part more, read
    // now, so that where the parts end does not change the message.
    const size_t to = parsed.Offset() + kReadOn;
    in.ReadOn(to);
    const std::string opening = checker.Opening();
    const std::string rest = in.Unplaced(to);
    const TextPlace& marked = in.marked();
    // The place of an offset among those bytes.
    const auto placeAt = [&](size_t offset) {
        TextPlace place = marked;
        for (size_t i = 0; i < rest.size() && place.offset < offset; ++i, ++place.offset) {
            ++place.column;
            if (rest[i] == '\n') {
                ++place.line;
                place.column = 1;
            }
        }
        return place;
    };
    ReadError error;
    error.path = checker.Where();
    const std::optional<JsonProblem> found = FindJsonProblem(opening, rest, in.EndsBy(to));
    if (found) {
        error.place = placeAt(marked.offset + found->offset);
        error.what = found->what;
    } else {
        error.place = placeAt(std::max(parsed.Offset(), marked.offset));
        error.what = std::string("malformed JSON: ") + rapidjson::GetParseError_En(parsed.Code());
    }
    return error;
}

ReadOutcome Read(ChunkStream& in, const ModuleReader& onModule) {
    Checker checker(in, onModule);
    rapidjson::Reader reader;
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult parsed = reader.Parse<kFlags>(in, checker);
    if (parsed.IsError() && parsed.Code() == rapidjson::kParseErrorTermination &&
        !checker.malformed()) {
        // Refused by the checker (nested too deeply): its error stands alone.
        return std::move(checker.outcome);
    }
    if (in.failed()) {
        ReadOutcome unreadable;
        unreadable.unreadable = true;
        return unreadable;
    }
    // Like the JSON parser that gives the messages, the reader takes a zero
    // byte after the document for the end of the text.
    if (parsed.IsError()) {
        ReadOutcome malformed;
        malformed.malformed = true;
        malformed.errors.push_back(MalformedError(in, checker, parsed));
        return malformed;
    }
    checker.Finish();
    return std::move(checker.outcome);
}

}  // namespace

ReadOutcome ReadConfigText(const char* text, size_t size) {
    ChunkStream in(text, size);
    return Read(in, {});
}

ReadOutcome ReadConfigFile(std::FILE* file, const ModuleReader& onModule, size_t part) {
    ChunkStream in(file, part);
    return Read(in, onModule);
}

}  // namespace host
