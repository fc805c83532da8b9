#include "tools/host/config/reader/json_syntax.h"

#include <algorithm>
#include <string_view>

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/json/json_value.h"

namespace host {

namespace {

// The parser's exception for a number too large for a double.
constexpr int kNumberOverflow = 406;

// The token as the parser shows it: control characters as <U+001F>.
std::string ShownAsToken(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) <= 0x1F) {
            static const char kDigits[] = "0123456789ABCDEF";
            shown += "<U+00";
            shown += kDigits[(c >> 4) & 0xF];
            shown += kDigits[c & 0xF];
            shown += '>';
        } else {
            shown += c;
        }
    }
    return shown;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

// Takes every value and keeps the parser's first complaint.
class ProblemCatcher : public nlohmann::json_sax<Json> {
  public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_object() override { return true; }
    bool end_array() override { return true; }
    bool key(string_t&) override { return true; }

    bool parse_error(std::size_t read, const std::string& token,
                     const Json::exception& error) override {
        position = read;
        lastRead = token;
        overflow = error.id == kNumberOverflow;
        complaint = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: "
        const size_t colon = complaint.find(": ");
        if (!overflow && colon != std::string::npos) complaint.erase(0, colon + 2);
        failed = true;
        return false;
    }

    bool failed = false;
    size_t position = 0;  // bytes read when it complained, the offending one last
    std::string lastRead;
    bool overflow = false;
    std::string complaint;
};

}  // namespace

std::optional<JsonProblem> FindJsonProblem(const std::string& opening, const std::string& text,
                                           bool atEnd) {
    ProblemCatcher catcher;
    Json::sax_parse(opening + text, &catcher);
    if (!catcher.failed || catcher.position <= opening.size()) return std::nullopt;
    // Ran out of the bytes it was given, where the input goes on.
    if (!atEnd && catcher.position > opening.size() + text.size()) return std::nullopt;
    const size_t offending = catcher.position - 1 - opening.size();
    JsonProblem found;
    if (catcher.overflow) {
        // JSON without a fault in it, a number a double cannot hold: the
        // place is where the number starts.
        const size_t start = catcher.position - std::min(catcher.position, catcher.lastRead.size());
        found.offset = start > opening.size() ? start - opening.size() : 0;
        found.what =
            "number out of range: " + ShortenedInTheMiddle(catcher.lastRead, kEchoedCharacters);
        return found;
    }
    found.offset = offending;
    // The token it was reading, which can be as long as the file, is
    // shortened. For a literal the parser shows everything since the string
    // or number before it, which may have been in the opening: then it shows
    // the text's bytes up to the offending one, from the first that is not a
    // separator.
    std::string lastRead = catcher.lastRead;
    const std::string read = ShownAsToken(std::string_view(text).substr(0, offending + 1));
    if (lastRead.size() > read.size() &&
        lastRead.compare(lastRead.size() - read.size(), read.size(), read) == 0) {
        size_t from = 0;
        while (from <= offending && from < text.size() && IsSeparator(text[from])) ++from;
        lastRead = ShownAsToken(std::string_view(text).substr(from, offending + 1 - from));
    }
    std::string complaint = catcher.complaint;
    const std::string quoted = "; last read: '" + catcher.lastRead + "'";
    const size_t at = complaint.find(quoted);
    if (at != std::string::npos) {
        complaint.replace(
            at, quoted.size(),
            "; last read: '" + ShortenedInTheMiddle(lastRead, kEchoedCharacters) + "'");
    }
    found.what = "malformed JSON: " + complaint;
    return found;
}

}  // namespace host
