#include "tools/host/config/reader/json_follower.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/config/reader/json_path.h"
#include "tools/host/config/reader/json_syntax.h"

namespace host {

ObjectKeys::ObjectKeys(const char* what, const std::vector<const char*>& names) : what_(what) {
    for (const char* name : names) {
        names_.emplace_back(name);
        list_ += std::string(list_.empty() ? "" : ", ") + name;
    }
}

int ObjectKeys::Find(std::string_view key) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (key == names_[i]) return static_cast<int>(i);
    }
    return -1;
}

void AddError(std::vector<ReadError>* errors, const TextPlace& place, std::string path,
              std::string what) {
    ReadError error;
    error.place = place;
    error.path = std::move(path);
    error.what = std::move(what);
    errors->push_back(std::move(error));
}

namespace {

using Type = ReadValue::Type;

// What the follower does with an open container's values.
enum class Role {
    kTaken,    // hands them to the receiver
    kSkipped,  // not the receiver's (an unknown field, a value of the wrong type)
    kDropped,  // the value of a key given twice: read for its syntax, nothing else
};

// What an object's member stands at, besides a field of its keys.
constexpr int kBetween = -2;   // between members: no key read yet
constexpr int kRepeated = -3;  // the key was given before
constexpr int kUnknown = -4;   // the key is none of the object's, or nothing is checked

struct Frame {
    Role role = Role::kSkipped;
    bool object = false;
    TextPlace at;  // where the container starts
    // The member or element being read: its key, which a key of the table
    // names without a copy.
    std::string_view known;  // the table's name of the key, when it is one
    std::string key;         // else the key
    int field = kBetween;
    size_t index = 0;                   // elements or members read so far
    std::vector<std::string> keys;      // given so far, but for the fields of table
    const ObjectKeys* table = nullptr;  // kTaken objects
    uint64_t given = 0;                 // the fields of table given so far
};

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

// Numbers come as their text and are converted as nlohmann/json converts
// them (the parser whose reading the messages have always described): an
// integer that fits 64 bits is one, signed when negative; any other number
// is a double from strtod, and one too large for a double is none.
std::optional<ReadValue> NumberValue(const char* text, size_t length) {
    ReadValue read;
    const std::string_view number(text, length);
    if (number.find_first_of(".eE") == std::string_view::npos) {
        if (text[0] == '-') {
            const auto [end, problem] = std::from_chars(text, text + length, read.sign);
            if (problem == std::errc() && end == text + length) {
                if (read.sign < 0) {
                    read.type = Type::kSigned;
                } else {
                    read.type = Type::kUnsigned;
                    read.unsign = static_cast<uint64_t>(read.sign);
                    read.sign = 0;
                }
                return read;
            }
        } else {
            const auto [end, problem] = std::from_chars(text, text + length, read.unsign);
            if (problem == std::errc() && end == text + length) {
                read.type = Type::kUnsigned;
                return read;
            }
        }
    }
    // The text ends with a zero byte.
    read = ReadValue{};
    read.real = std::strtod(text, nullptr);
    if (!std::isfinite(read.real)) return std::nullopt;
    read.type = Type::kFloat;
    return read;
}

// rapidjson's handler. With numbers handed over as text the parser calls
// RawNumber only, but its code names the other number events too, which the
// base answers.
class Follower final : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Follower>,
                       public JsonTrail {
  public:
    Follower(ChunkStream& in, JsonReceiver& receiver, std::vector<ReadError>* errors)
        : in_(in), receiver_(receiver), errors_(errors) {}

    bool Null() { return Scalar(ReadValue{}); }
    bool Bool(bool value) {
        ReadValue read;
        read.type = Type::kBoolean;
        read.boolean = value;
        return Scalar(read);
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const std::optional<ReadValue> number = NumberValue(text, length);
        if (!number) return Malformed();
        return Scalar(*number);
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
    bool Key(const char* text, rapidjson::SizeType length, bool);

    bool malformed() const { return malformed_; }

    std::string ValuePath() const override {
        if (depth_ == 0) return "$";
        return Step(PathTo(depth_), frames_[depth_ - 1]);
    }
    std::string ContainerPath(size_t outward) const override { return PathTo(depth_ - outward); }
    bool Given(int field) const override {
        return (frames_[depth_ - 1].given >> static_cast<unsigned>(field) & 1U) != 0;
    }

    std::string Where() const;
    std::string Opening() const;

  private:
    bool Malformed() {
        malformed_ = true;
        return false;
    }

    // The path of the value that frames_[count - 1] is, "$" for none.
    std::string PathTo(size_t count) const {
        std::string path = "$";
        for (size_t i = 0; i + 1 < count; ++i) path = Step(path, frames_[i]);
        return path;
    }
    static std::string Step(const std::string& path, const Frame& frame) {
        if (!frame.object) return ElementPath(path, frame.index);
        return MemberPath(path, frame.known.empty() ? frame.key : std::string(frame.known));
    }

    bool Scalar(const ReadValue& value) {
        Accept(value, in_.Start());
        Next();
        return true;
    }
    bool Open(bool object);
    bool Close();
    struct Accepted {
        Role role = Role::kSkipped;
        const ObjectKeys* keys = nullptr;
    };
    Accepted Accept(const ReadValue& value, const TextPlace& at);

    // The value is read: on to the next element or member.
    void Next() {
        if (depth_ == 0) {
            rootRead_ = true;
            return;
        }
        Frame& frame = frames_[depth_ - 1];
        if (frame.object) frame.field = kBetween;
        ++frame.index;
    }

    ChunkStream& in_;
    JsonReceiver& receiver_;
    std::vector<ReadError>* errors_;
    bool malformed_ = false;
    std::vector<Frame> frames_;
    size_t depth_ = 0;       // frames_ in use
    bool rootRead_ = false;  // the top-level value has been read
};

bool Follower::Key(const char* text, rapidjson::SizeType length, bool) {
    if (HasSurrogate(text, length)) return Malformed();
    const TextPlace at = in_.Start();
    Frame& frame = frames_[depth_ - 1];
    const std::string_view key(text, length);
    // A key of the object's is noted as given and named by the table, any
    // other kept as text.
    const int field = frame.role == Role::kTaken ? frame.table->Find(key) : -1;
    frame.known = field >= 0 ? frame.table->name(field) : std::string_view();
    if (field < 0) frame.key.assign(key);
    if (frame.role == Role::kDropped) {
        frame.field = kRepeated;
        return true;
    }
    const uint64_t bit = field >= 0 ? uint64_t{1} << static_cast<unsigned>(field) : 0;
    if (field >= 0
            ? (frame.given & bit) != 0
            : std::find(frame.keys.begin(), frame.keys.end(), frame.key) != frame.keys.end()) {
        AddError(errors_, at, MemberPath(PathTo(depth_), std::string(key)),
                 "field " + Quoted(key) + " is given twice in this object");
        frame.field = kRepeated;
        return true;
    }
    if (field >= 0) {
        frame.field = field;
        frame.given |= bit;
        return true;
    }
    frame.keys.push_back(frame.key);
    frame.field = kUnknown;
    if (frame.role == Role::kSkipped) return true;
    AddError(errors_, at, MemberPath(PathTo(depth_), frame.key),
             "unknown field " + Quoted(frame.key) + " in " + frame.table->what() + ": expected " +
                 frame.table->list());
    return true;
}

// The receiver is handed the value when the container holds the receiver's
// values; what becomes of the value when it is a container.
Follower::Accepted Follower::Accept(const ReadValue& value, const TextPlace& at) {
    JsonMember member;
    member.at = at;
    if (depth_ > 0) {
        const Frame& frame = frames_[depth_ - 1];
        if (frame.role == Role::kDropped || frame.field == kRepeated) return {Role::kDropped};
        if (frame.role == Role::kSkipped || frame.field == kUnknown) return {Role::kSkipped};
        if (frame.object) member.field = frame.field;
        member.index = frame.index;
    }
    const JsonTaking taking = receiver_.Value(value, member, *this);
    if (!taking.taken) return {Role::kSkipped};
    return {Role::kTaken, taking.keys};
}

bool Follower::Open(bool object) {
    const TextPlace at = in_.Start();
    if (depth_ >= kDepthLimit) {
        errors_->clear();
        AddError(errors_, at, ValuePath(),
                 "nested deeper than " + std::to_string(kDepthLimit) + " levels");
        return false;
    }
    ReadValue value;
    value.type = object ? Type::kObject : Type::kArray;
    const Accepted accepted = Accept(value, at);
    if (frames_.size() == depth_) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.role = accepted.role;
    frame.object = object;
    frame.at = at;
    frame.field = kBetween;
    frame.index = 0;
    frame.keys.clear();
    frame.table = accepted.keys;
    frame.given = 0;
    return true;
}

bool Follower::Close() {
    in_.Start();
    if (frames_[depth_ - 1].role == Role::kTaken) receiver_.Close(*this);
    --depth_;
    Next();
    return true;
}

// Where malformed text stands: the path of the value being read (inside the
// value of a repeated key, which has no path, the object's; between
// members, the object's).
std::string Follower::Where() const {
    for (size_t i = 0; i < depth_; ++i) {
        if (frames_[i].role == Role::kDropped) return PathTo(i);
    }
    if (depth_ > 0 && frames_[depth_ - 1].object && frames_[depth_ - 1].field == kBetween) {
        return PathTo(depth_);
    }
    return ValuePath();
}

// JSON text that leaves a parser where the follower was at its last token,
// in the same kind of container at every level.
std::string Follower::Opening() const {
    if (depth_ == 0) return rootRead_ ? "0 " : "";
    std::string text;
    for (size_t i = 0; i + 1 < depth_; ++i) text += frames_[i].object ? "{\"\":" : "[";
    const Frame& frame = frames_[depth_ - 1];
    if (frame.object) {
        text += frame.field != kBetween ? "{\"\"" : frame.index == 0 ? "{" : "{\"\":0";
    } else {
        text += frame.index == 0 ? "[" : "[0";
    }
    return text + " ";
}

// What the parser's own check of strings would have said where the stream
// showed it a control character for text that is not UTF-8: inside a
// string, the character there is not UTF-8; elsewhere the parser refuses
// the byte as it refuses the control character, at the same offset.
rapidjson::ParseResult NotText(const ChunkStream& in, const rapidjson::ParseResult& parsed) {
    if (parsed.Code() == rapidjson::kParseErrorStringEscapeInvalid &&
        parsed.Offset() == in.notTextAt()) {
        return {rapidjson::kParseErrorStringInvalidEncoding, parsed.Offset()};
    }
    return parsed;
}

constexpr size_t kReadOn = size_t{64} * 1024;

// What is wrong with malformed text, read as far as the follower stood: the
// JSON parser that names problems is set where the follower was at its last
// token and given the bytes from there, which the stream has kept. Without
// its word (the text goes on past what was read, or that parser takes what
// rapidjson did not, such as 0e400), rapidjson's.
ReadError MalformedError(ChunkStream& in, const Follower& follower,
                         const rapidjson::ParseResult& parsed) {
    // That parser may have to read a little further than rapidjson did to
    // see the problem, to the end of the token it is in: a part more, read
    // now, so that where the parts end does not change the message.
    const size_t to = parsed.Offset() + kReadOn;
    in.ReadOn(to);
    const std::string opening = follower.Opening();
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
    error.path = follower.Where();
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

}  // namespace

JsonEnd FollowJson(ChunkStream& in, JsonReceiver& receiver, std::vector<ReadError>* errors,
                   ReadError* malformed) {
    Follower follower(in, receiver, errors);
    rapidjson::Reader reader;
    // The stream checks that the text is UTF-8 (see ChunkStream).
    const rapidjson::ParseResult parsed =
        NotText(in, reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(in, follower));
    if (parsed.IsError() && parsed.Code() == rapidjson::kParseErrorTermination &&
        !follower.malformed()) {
        return JsonEnd::kRefused;
    }
    if (in.failed()) return JsonEnd::kUnreadable;
    // Like the JSON parser that gives the messages, the follower takes a zero
    // byte after the document for the end of the text.
    if (parsed.IsError()) {
        *malformed = MalformedError(in, follower, parsed);
        return JsonEnd::kMalformed;
    }
    return JsonEnd::kRead;
}

}  // namespace host
