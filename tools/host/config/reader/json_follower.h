// The half of the configuration reader that knows JSON and nothing of the
// configuration: it follows the parser's events front to back and keeps what
// any format of objects needs -- the path of the value being read, the depth
// limit, keys given twice, keys an object does not have, and where every
// token starts -- and hands each value of the containers a receiver takes to
// that receiver. It is the one part that knows the JSON parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/host/config/config_values.h"
#include "tools/host/config/reader/chunk_stream.h"
#include "tools/host/config/reader/config_reader.h"
#include "tools/host/config/reader/text_places.h"

namespace host {

// The keys an object of one kind may have, in the order messages list them;
// a key's field is its place in that order.
class ObjectKeys {
  public:
    // what: "a module object"
    ObjectKeys(const char* what, const std::vector<const char*>& names);

    const char* what() const { return what_; }
    // "name, comment, position, ..."
    const std::string& list() const { return list_; }
    // The key's field, or -1 when the object has no such key.
    int Find(std::string_view key) const;
    // The key of a field, which lasts as long as the program.
    std::string_view name(int field) const { return names_[static_cast<size_t>(field)]; }

  private:
    const char* what_;
    std::vector<std::string_view> names_;
    std::string list_;
};

// The keys of a table of fields, each of which has a name.
template <class Field, size_t N>
ObjectKeys KeysOf(const char* what, const Field (&fields)[N], const char* extra = nullptr) {
    std::vector<const char*> names;
    for (const Field& field : fields) names.push_back(field.name);
    if (extra != nullptr) names.push_back(extra);
    return ObjectKeys(what, names);
}

// The field of a table's entry that has the name.
template <class Field, size_t N>
constexpr int FieldOf(const Field (&fields)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (name == fields[i].name) return static_cast<int>(i);
    }
    return -1;
}

// Where a value stands among the open containers.
struct JsonMember {
    // The member's field in its object's keys; kElement in an array, and for
    // the top-level value.
    int field = kElement;
    size_t index = 0;  // the element's, or the member's place in its object
    TextPlace at;      // where the value starts
    static constexpr int kElement = -1;
};

// What a receiver makes of a container that starts: whether it takes it (it
// is then handed the container's values and told when it ends), and for an
// object the keys it may have.
struct JsonTaking {
    bool taken = false;
    const ObjectKeys* keys = nullptr;
};

// The paths of the open containers, which a receiver asks for only when it
// has an error to name, so that no path is built otherwise.
class JsonTrail {
  public:
    // The path of the value being read ("$" for the top-level value).
    virtual std::string ValuePath() const = 0;
    // The path of the innermost open container; outward 1 for the one around
    // it, and so on.
    virtual std::string ContainerPath(size_t outward = 0) const = 0;
    // Whether the innermost open object has been given the key of `field`.
    virtual bool Given(int field) const = 0;

  protected:
    ~JsonTrail() = default;
};

// The path of the innermost open container, built when it is first asked
// for: only an error needs it.
class ContainerPathOnce {
  public:
    explicit ContainerPathOnce(const JsonTrail& trail) : trail_(trail) {}
    const std::string& get() const {
        if (!built_) {
            path_ = trail_.ContainerPath();
            built_ = true;
        }
        return path_;
    }

  private:
    const JsonTrail& trail_;
    mutable std::string path_;
    mutable bool built_ = false;
};

class JsonReceiver {
  public:
    // A value of a container it took, or the top-level value: a scalar, or a
    // container that starts (the value then holds only its type). Members
    // whose key is given twice or that the object does not have, and
    // everything in containers it did not take, never come here.
    virtual JsonTaking Value(const ReadValue& value, const JsonMember& member,
                             const JsonTrail& trail) = 0;
    // A container it took ends; the trail still holds it.
    virtual void Close(const JsonTrail& trail) = 0;

  protected:
    ~JsonReceiver() = default;
};

// Adds the error at place, whose value has the path.
void AddError(std::vector<ReadError>* errors, const TextPlace& place, std::string path,
              std::string what);

enum class JsonEnd {
    kRead,        // to the end, with the errors of values noted
    kRefused,     // nested deeper than kDepthLimit: errors holds that alone
    kMalformed,   // not JSON: *malformed says where and why
    kUnreadable,  // a read of the file failed
};

// Reads the stream to its end, or to the first thing that stops it. Errors
// of keys and of depth go to *errors as they are met; the receiver adds its
// own there in between.
JsonEnd FollowJson(ChunkStream& in, JsonReceiver& receiver, std::vector<ReadError>* errors,
                   ReadError* malformed);

}  // namespace host
