#include "tools/host/json_syntax.h"

#include <vector>

#include "tools/host/echo_text.h"
#include "tools/host/json_path.h"
#include "tools/host/json_value.h"

namespace host {

namespace {

// The parser's exception for a number too large for a double.
constexpr int kNumberOverflow = 406;

// The parser's complaint ends with "; last read: '...'", the token it was
// reading, which can be as long as the file: that part is shortened.
std::string ShortenedLastRead(const std::string& what) {
    static const std::string kLastRead = "; last read: '";
    const size_t start = what.find(kLastRead);
    if (start == std::string::npos || what.back() != '\'') return what;
    const size_t from = start + kLastRead.size();
    return what.substr(0, from) +
           ShortenedInTheMiddle(std::string_view(what).substr(from, what.size() - 1 - from),
                                kEchoedCharacters) +
           "'";
}

// Follows the parser's events only as far as naming the path it is in: per
// open container its path, its size and, for an object, the member being
// read. The value of a repeated key is left out of the document, so nothing
// inside it has a path of its own, as for the reader of configurations.
class PathFollower : public nlohmann::json_sax<Json> {
  public:
    explicit PathFollower(size_t depthLimit) : depthLimit_(depthLimit) {}

    std::optional<JsonProblem> problem;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& key) override {
        if (dropping_ > 0) return true;
        Frame& frame = frames_.back();
        frame.key = key;
        frame.keyPending = true;
        frame.repeated = false;
        for (const std::string& seen : frame.keys) frame.repeated = frame.repeated || seen == key;
        if (!frame.repeated) frame.keys.push_back(key);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override {
        JsonProblem found;
        // The parser counts bytes read; the offending one is the last.
        found.offset = position > 0 ? position - 1 : 0;
        // Inside a member's value, the member; between members, the object.
        if (frames_.empty()) {
            found.path = "$";
        } else if (frames_.back().object && !frames_.back().keyPending) {
            found.path = frames_.back().path;
        } else {
            found.path = NextPath();
        }
        if (error.id == kNumberOverflow) {
            // JSON without a fault in it, a number a double cannot hold: the
            // place is where the number starts.
            found.offset = position >= token.size() ? position - token.size() : 0;
            found.what = "number out of range: " + ShortenedInTheMiddle(token, kEchoedCharacters);
        } else {
            std::string what = error.what();
            // "[json.exception.parse_error.101] parse error at line 1, column 2: "
            const size_t colon = what.find(": ");
            found.what =
                "malformed JSON: " +
                ShortenedLastRead(colon == std::string::npos ? what : what.substr(colon + 2));
        }
        problem = found;
        return false;
    }

  private:
    struct Frame {
        bool object = false;
        std::string path;
        size_t size = 0;
        std::string key;
        bool keyPending = false;  // a key has come, its value not yet
        bool repeated = false;    // the current member repeats a key
        std::vector<std::string> keys;
    };

    std::string NextPath() const {
        const Frame& frame = frames_.back();
        if (!frame.object) return ElementPath(frame.path, frame.size);
        return MemberPath(frame.path, frame.key);
    }

    // Counts a value in its container; false when it is left out.
    bool Place(std::string* path) {
        if (dropping_ > 0) return false;
        if (frames_.empty()) {
            *path = "$";
            return true;
        }
        Frame& frame = frames_.back();
        *path = NextPath();
        frame.keyPending = false;
        if (!frame.object) {
            ++frame.size;
            return true;
        }
        return !frame.repeated;
    }

    bool Value() {
        std::string path;
        Place(&path);
        return true;
    }

    bool Open(bool object) {
        if (dropping_ > 0) {
            ++dropping_;
            return true;
        }
        std::string path;
        if (!Place(&path)) {
            dropping_ = 1;
            return true;
        }
        if (frames_.size() >= depthLimit_) return false;
        Frame frame;
        frame.object = object;
        frame.path = path;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool Close() {
        if (dropping_ > 0) {
            --dropping_;
        } else {
            frames_.pop_back();
        }
        return true;
    }

    size_t depthLimit_;
    std::vector<Frame> frames_;
    int dropping_ = 0;
};

}  // namespace

std::optional<JsonProblem> FindJsonProblem(const std::string& text, size_t depthLimit) {
    PathFollower follower(depthLimit);
    Json::sax_parse(text, &follower);
    return follower.problem;
}

std::optional<JsonProblem> FindJsonProblem(std::FILE* file, size_t depthLimit) {
    PathFollower follower(depthLimit);
    Json::sax_parse(file, &follower);
    return follower.problem;
}

}  // namespace host
