/*
 * Parses JSON text into a document and records, under paths such as $.a[0], the offset at which
 * the values and keys it keeps start. ParseLocated feeds the text through CountingIterator, whose
 * count of characters taken is shared with LocatingBuilder, the receiver of the parser's events.
 * An event that brings a key or a value looks for its start from where the event before it ended,
 * and only then moves the cursor up to the shared count. MemberPath and ElementPath spell the
 * paths, and OffsetOf and KeyOffsetOf look them up again.
 */
#include "tools/host/located_json.h"

#include <iterator>
#include <utility>

namespace host {

namespace {

// Hands the parser one character at a time and publishes how many it has
// taken. The parser reads at most one character beyond a number before it
// reports it, and nothing beyond any other token, so when it reports a value
// every character before that value has been taken, and the value begins at
// the first character after the last report that is not blank, ',' or ':'.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* base, const char* at, size_t* taken)
        : base_(base), at_(at), taken_(taken) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        *taken_ = static_cast<size_t>(at_ - base_);
        return *this;
    }
    CountingIterator operator++(int) {
        // The copy shares the counter, so the count moves on even though the caller gets the old
        // position.
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

  private:
    const char* base_;
    const char* at_;
    size_t* taken_;
};

// Whether a key can follow a dot in a path: ASCII letters, digits and underscores, not starting
// with a digit. "a1" passes; "1a", "a.b" and the empty key do not.
bool IsPlainKey(const std::string& key) {
    if (key.empty()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Builds the document from the parser's events and notes every start.
class LocatingBuilder : public nlohmann::json_sax<Json> {
  public:
    LocatingBuilder(const std::string& text, const size_t* taken, LocatedJson* out)
        : text_(text), taken_(taken), out_(out) {}

    std::optional<JsonProblem> problem;

    bool null() override { return Value(Json(nullptr)); }
    bool boolean(bool value) override { return Value(Json(value)); }
    bool number_integer(number_integer_t value) override { return Value(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Value(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Value(Json(value)); }
    bool string(string_t& value) override { return Value(Json(value)); }
    // JSON text has no binary values, so a null stands in for the event the interface demands.
    bool binary(binary_t&) override { return Value(Json()); }

    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& key) override {
        const size_t start = Start();
        Frame& frame = frames_.back();
        frame.key = key;
        frame.keyPending = true;
        // Members already placed decide this, so the first value of a repeated key is the one that
        // stays.
        frame.skip = frame.container->contains(key);
        const std::string path = MemberPath(frame.path, key);
        if (frame.skip) {
            out_->duplicateKeys.push_back(
                {start, path, "field \"" + key + "\" is given twice in this object"});
        } else {
            out_->keyOffsets[path] = start;
        }
        Taken();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        JsonProblem found;
        // The parser counts characters read; the offending one is the last.
        found.offset = position > 0 ? position - 1 : 0;
        // One past the last character is still allowed: that is where text that ends too soon goes
        // wrong.
        if (found.offset > text_.size()) found.offset = text_.size();
        // Inside a member's value, the member; between members, the object.
        if (frames_.empty()) {
            found.path = "$";
        } else if (frames_.back().container->is_object() && !frames_.back().keyPending) {
            found.path = frames_.back().path;
        } else {
            // In an array this is the element that did not arrive: "[1, x" gives $[1], as one
            // element is already placed.
            found.path = NextPath();
        }
        std::string what = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: "
        const size_t colon = what.find(": ");
        found.what = colon == std::string::npos ? what : what.substr(colon + 2);
        problem = found;
        return false;
    }

  private:
    struct Frame {
        // Points into the document under construction. Growing a container can move its children,
        // but a parent gains nothing while a child is open, so the pointers of open frames stay
        // valid.
        Json* container;
        std::string path;
        std::string key;
        bool keyPending = false;  // a key has come, its value not yet
        bool skip = false;        // the current member repeats a key
    };

    // Must run before Taken() in the same event, or the token itself would be passed over. In
    // "[12,34]" the parser reads the comma before it reports 12, so the cursor stands at 4, which
    // is where 34 starts.
    size_t Start() const {
        size_t at = cursor_;
        while (at < text_.size()) {
            const char c = text_[at];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ',' && c != ':') break;
            ++at;
        }
        return at;
    }
    // The one character read beyond a number is a blank, a comma or a closing bracket in valid
    // JSON, so moving past it cannot hide the start of a value.
    void Taken() { cursor_ = *taken_; }

    std::string NextPath() const {
        const Frame& frame = frames_.back();
        if (frame.container->is_array()) return ElementPath(frame.path, frame.container->size());
        return MemberPath(frame.path, frame.key);
    }

    // Places a new value; returns where it lives, or null when it is dropped
    // because its key repeats an earlier one.
    Json* Place(Json value, std::string* path) {
        if (frames_.empty()) {
            *path = "$";
            out_->value = std::move(value);
            return &out_->value;
        }
        Frame& frame = frames_.back();
        *path = NextPath();
        // Cleared only after NextPath() has used the key; from here an error belongs to the object
        // again. For an array the path likewise has to come before push_back, since the size is
        // the new element's index.
        frame.keyPending = false;
        if (frame.container->is_array()) {
            frame.container->push_back(std::move(value));
            return &frame.container->back();
        }
        if (frame.skip || dropping_ > 0) return nullptr;
        Json& member = (*frame.container)[frame.key];
        member = std::move(value);
        return &member;
    }

    bool Value(Json value) {
        const size_t start = Start();
        std::string path;
        if (dropping_ == 0) {
            // A scalar under a repeated key comes back as null and gets no offset, so the first
            // value's offset is not overwritten.
            if (Place(std::move(value), &path) != nullptr) out_->valueOffsets[path] = start;
        }
        Taken();
        return true;
    }

    bool Open(Json empty) {
        const size_t start = Start();
        if (dropping_ > 0) {
            // Counts nesting inside a dropped value, so that Close() can tell its brackets from
            // those of kept containers. For a second "a" with the value [[2]] the count goes 1, 2,
            // 1, 0 and frames_ is left alone.
            ++dropping_;
            Taken();
            return true;
        }
        std::string path;
        Json* placed = Place(std::move(empty), &path);
        if (placed == nullptr) {
            // A repeated key's value is parsed for errors and then dropped.
            dropping_ = 1;
        } else {
            out_->valueOffsets[path] = start;
            frames_.push_back({placed, path, "", false, false});
        }
        Taken();
        return true;
    }

    bool Close() {
        if (dropping_ > 0) {
            --dropping_;
        } else {
            frames_.pop_back();
        }
        // Start() does not skip closing brackets, so the cursor has to be moved past them here.
        Taken();
        return true;
    }

    const std::string& text_;
    const size_t* taken_;
    LocatedJson* out_;
    std::vector<Frame> frames_;
    size_t cursor_ = 0;
    int dropping_ = 0;
};

}  // namespace

// Columns count bytes from 1. In "{\n  x" offset 4 follows the line end at 1, so the line starts
// at 2 and the column is 3. A line end at the offset itself still belongs to the line it closes.
TextPlace PlaceOf(const std::string& text, size_t offset) {
    TextPlace place;
    place.offset = offset;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++place.line;
            lineStart = i + 1;
        }
    }
    place.column = offset - lineStart + 1;
    return place;
}

std::string MemberPath(const std::string& object, const std::string& key) {
    if (IsPlainKey(key)) return object + "." + key;
    // Quoted and escaped as JSON, so the key "a.b" becomes $["a.b"] and cannot be confused with
    // member b of $.a.
    return object + "[" + Json(key).dump() + "]";
}

std::string ElementPath(const std::string& array, size_t index) {
    return array + "[" + std::to_string(index) + "]";
}

// An unknown path gives 0, which a caller cannot tell from a value at the very start of the text.
size_t LocatedJson::OffsetOf(const std::string& path) const {
    auto found = valueOffsets.find(path);
    return found != valueOffsets.end() ? found->second : 0;
}

size_t LocatedJson::KeyOffsetOf(const std::string& path) const {
    auto found = keyOffsets.find(path);
    // The root and array elements have no key, so their value's offset is used.
    return found != keyOffsets.end() ? found->second : OffsetOf(path);
}

// Repeated keys do not make this fail; they are listed in out->duplicateKeys. After a failure out
// keeps what was built up to that point.
std::optional<JsonProblem> ParseLocated(const std::string& text, LocatedJson* out) {
    *out = LocatedJson();
    size_t taken = 0;
    LocatingBuilder builder(text, &taken, out);
    const char* base = text.data();
    CountingIterator first(base, base, &taken);
    // Serves only as the end to compare with; the count moves with the iterator the parser
    // advances.
    CountingIterator last(base, base + text.size(), &taken);
    const bool parsed = Json::sax_parse(first, last, &builder);
    if (!parsed && builder.problem) return builder.problem;
    if (!parsed) return JsonProblem{0, "$", "the text is not JSON"};
    return std::nullopt;
}

}  // namespace host
