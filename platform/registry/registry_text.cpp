// Writing and reading the .reg text of the stand-in registry.
#include "platform/registry/registry_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/registry/registry.h"

namespace standin {

namespace {

// Escapes the two characters that ReadQuoted gives a meaning to: a\b"c becomes "a\\b\"c". Line
// breaks pass through unescaped and would split the line, so callers must keep them out.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast a byte such as 0xE9 could be sign-extended and print as ffffffe9, which
        // digits would cut short. Two digits and the terminating zero fit in the buffer.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i != 0) out += ',';
        out += digits;
    }
}

// A REG_SZ that is exactly one line of text and its terminating zero.
bool IsPlainText(const RegistryValue& value) {
    const std::string& data = value.data;
    // The quoted form gets exactly one zero back on reading, so data without one would come back
    // changed. A REG_SZ of no bytes therefore goes out as an empty hex(1): list.
    if (value.type != REG_SZ || data.empty() || data.back() != '\0') return false;
    // Leaves out the last byte, the zero checked above. A further zero, as in the bytes 61 00 00,
    // would be lost to code that takes the text as a C string, so such a value is written as hex.
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == '\0' || data[i] == '\n' || data[i] == '\r') return false;
    }
    return true;
}

}  // namespace

// Picks the most readable form that ReadData turns back into the same type and bytes: quoted text,
// then dword:, then hex. The hex list goes on one line, whatever its length.
void AppendValueLine(std::string& out, std::string_view name, const RegistryValue& value,
                     std::string_view lineEnd) {
    if (name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, name);
    }
    out += '=';
    if (IsPlainText(value)) {
        AppendQuoted(out, std::string_view(value.data).substr(0, value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        // The data are little-endian, so the loop starts at the last byte: 78 56 34 12 gives
        // dword:12345678. A REG_DWORD of another length cannot be shown this way and falls to the
        // hex form below.
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(value.data[i]);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        out += text;
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            char text[24];
            // The type is written in hex, as ReadData expects it. Eight digits at most, with
            // "hex(", "):" and the zero, need 15 characters.
            std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(value.type));
            out += text;
        }
        AppendHexBytes(out, value.data);
    }
    out += lineEnd;
}

namespace {

// Reads the file line by line and keeps the line number for messages.
class Reader {
  public:
    // A start past zero skips a byte order mark, while the positions still count from the
    // beginning of the text, as the layout needs.
    explicit Reader(std::string_view text, size_t start = 0) : text_(text), position_(start) {}

    // The next line without its line end; false at the end of the text.
    bool Next(std::string_view* line) {
        if (position_ >= text_.size()) return false;
        lineStart_ = position_;
        size_t end = text_.find('\n', position_);
        // A last line without a line feed still counts as a line.
        if (end == std::string_view::npos) end = text_.size();
        std::string_view found = text_.substr(position_, end - position_);
        if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
        // Steps over the line feed. After a last line that has none this is one past the end,
        // which position() brings back to the size of the text.
        position_ = end + 1;
        ++line_;
        *line = found;
        return true;
    }
    int line() const { return line_; }
    // Where the line last read begins, and where the next one does.
    size_t lineStart() const { return lineStart_; }
    size_t position() const { return position_ < text_.size() ? position_ : text_.size(); }

  private:
    std::string_view text_;
    size_t position_ = 0;
    size_t lineStart_ = 0;
    int line_ = 0;
};

// Removes blanks and tabs only; the line end is already gone.
std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Reads a quoted text at the start of *rest and removes it from *rest.
bool ReadQuoted(std::string_view* rest, std::string* text, std::string* problem) {
    // Works on a copy, so *rest moves on only when the closing quote is found. For "a\\b" =1 the
    // text becomes a\b and the rest is what follows the quote, from the blank on.
    std::string_view in = *rest;
    if (in.empty() || in.front() != '"') {
        *problem = "expected a quoted text";
        return false;
    }
    text->clear();
    for (size_t i = 1; i < in.size(); ++i) {
        char c = in[i];
        if (c == '"') {
            *rest = in.substr(i + 1);
            return true;
        }
        if (c == '\\') {
            // Refusing other escapes catches a path typed with single backslashes, which would
            // otherwise be read as a different text.
            if (i + 1 >= in.size() || (in[i + 1] != '\\' && in[i + 1] != '"')) {
                *problem = "a backslash in a quoted text must be followed by \\ or \"";
                return false;
            }
            // Steps onto the escaped character, so an escaped quote is taken as text and does not
            // end the loop.
            c = in[++i];
        }
        *text += c;
    }
    *problem = "the quoted text has no closing quote";
    return false;
}

// Answers -1 for a character that is no hex digit, which callers must test before they compute
// with the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A comma-separated list of two-digit bytes; a trailing backslash continues it
// on the next line.
bool ReadHexList(std::string_view list, Reader& reader, std::string* bytes, std::string* problem) {
    // The bytes of a list over several lines gather here: "0a,ff,\" followed by "  01" gives 0a ff
    // 01. An empty list is valid and gives no bytes.
    bytes->clear();
    for (;;) {
        list = TrimLeft(TrimRight(list));
        bool continued = false;
        // The backslash is taken off before the bytes are read, since the loop below would reject
        // it as a digit.
        if (!list.empty() && list.back() == '\\') {
            continued = true;
            list.remove_suffix(1);
            list = TrimRight(list);
        }
        while (!list.empty()) {
            if (list.size() < 2 || HexDigit(list[0]) < 0 || HexDigit(list[1]) < 0) {
                *problem = "expected a byte of two hex digits";
                return false;
            }
            *bytes += static_cast<char>(HexDigit(list[0]) * 16 + HexDigit(list[1]));
            list = TrimLeft(list.substr(2));
            if (list.empty()) break;
            if (list.front() != ',') {
                *problem = "expected a comma between bytes";
                return false;
            }
            list = TrimLeft(list.substr(1));
            // A comma at the end is right only when the next line carries the list on.
            if (list.empty() && !continued) {
                *problem = "the byte list ends with a comma";
                return false;
            }
        }
        if (!continued) return true;
        // Moves the caller's reader too. That is why an error names the continuation line, and why
        // the value's recorded range covers all its lines.
        if (!reader.Next(&list)) {
            *problem = "the byte list continues past the end of the file";
            return false;
        }
    }
}

// Tells the forms apart by their prefix, which must be in lower case. The hex forms alone may use
// further lines of the reader.
bool ReadData(std::string_view data, Reader& reader, RegistryValue* value, std::string* problem) {
    data = TrimLeft(data);
    if (!data.empty() && data.front() == '"') {
        std::string text;
        if (!ReadQuoted(&data, &text, problem)) return false;
        if (!TrimRight(data).empty()) {
            *problem = "unexpected text after the quoted value";
            return false;
        }
        value->type = REG_SZ;
        // The quoted text does not show the terminating zero, so it is added here; AppendValueLine
        // takes it off again.
        value->data = text + '\0';
        return true;
    }
    if (data.substr(0, 6) == "dword:") {
        std::string_view digits = TrimRight(data.substr(6));
        // Eight digits are the most that 32 bits hold, so the sum below cannot overflow.
        if (digits.empty() || digits.size() > 8) {
            *problem = "a dword value needs one to eight hex digits";
            return false;
        }
        uint32_t number = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0) {
                *problem = "a dword value needs one to eight hex digits";
                return false;
            }
            number = number * 16 + static_cast<uint32_t>(HexDigit(c));
        }
        value->type = REG_DWORD;
        value->data.clear();
        // Stores the lowest byte first whatever the machine's own order: dword:1f gives 1f 00 00
        // 00.
        for (int i = 0; i < 4; ++i) value->data += static_cast<char>((number >> (8 * i)) & 0xFF);
        return true;
    }
    if (data.substr(0, 4) == "hex:") {
        value->type = REG_BINARY;
        return ReadHexList(data.substr(4), reader, &value->data, problem);
    }
    if (data.substr(0, 4) == "hex(") {
        size_t close = data.find(')');
        // In hex(2):41,00 the closing bracket is at 5, so the digits are the one character at 4
        // and the list starts at 7. Without a bracket digits is empty, and the test below stops
        // before it computes with close.
        std::string_view digits = data.substr(4, close == std::string_view::npos ? 0 : close - 4);
        if (close == std::string_view::npos || digits.empty() || digits.size() > 8 ||
            data.substr(close + 1, 1) != ":") {
            *problem = "expected hex(type):bytes";
            return false;
        }
        uint32_t type = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0) {
                *problem = "expected hex(type):bytes";
                return false;
            }
            type = type * 16 + static_cast<uint32_t>(HexDigit(c));
        }
        value->type = type;
        return ReadHexList(data.substr(close + 2), reader, &value->data, problem);
    }
    if (data == "-") {
        *problem = "value deletions are not supported in this file";
        return false;
    }
    *problem = "expected \"text\", dword:, hex: or hex(type): after '='";
    return false;
}

// "[HKEY_CLASSES_ROOT\a\b]": finds or creates the key and returns it.
RegistryNode* ReadSection(std::string_view line, RegistryNode& root, std::string* problem) {
    line = TrimRight(line);
    // The caller has seen the opening bracket; the length test keeps a lone "[" from passing as a
    // key line.
    if (line.size() < 2 || line.back() != ']') {
        *problem = "a key line must end with ']'";
        return nullptr;
    }
    std::string_view path = line.substr(1, line.size() - 2);
    if (!path.empty() && path.front() == '-') {
        *problem = "key deletions are not supported in this file";
        return nullptr;
    }
    // Without a backslash find gives npos and the whole path is the hive, which then stands for
    // the root itself.
    std::string_view hive = path.substr(0, path.find('\\'));
    if (!SameName(hive, kClassesRootName)) {
        *problem =
            "only keys under HKEY_CLASSES_ROOT are kept here, not '" + std::string(hive) + "'";
        return nullptr;
    }
    RegistryNode* node = &root;
    if (hive.size() == path.size()) return node;
    std::string_view rest = path.substr(hive.size() + 1);
    // Counted before any key is made: a path too deep makes none.
    const size_t depth = static_cast<size_t>(std::count(rest.begin(), rest.end(), '\\')) + 1;
    if (depth > kMaxKeyDepth) {
        *problem = "the key path is " + std::to_string(depth) + " keys deep; at most " +
                   std::to_string(kMaxKeyDepth) + " are allowed";
        return nullptr;
    }
    size_t start = 0;
    for (;;) {
        size_t end = rest.find('\\', start);
        std::string_view part = rest.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // SplitKeyPath skips empty names, but here they are an error, so a doubled or trailing
        // backslash in the file is reported.
        if (part.empty()) {
            *problem = "a key path has an empty name in it";
            return nullptr;
        }
        // No registry function can name such a key, so none could open,
        // enumerate-and-reopen or delete it.
        if (!WritableName(part)) {
            *problem = "a key name holds a zero byte or a line break";
            return nullptr;
        }
        // Keys on the way are made as well, but the caller records the section on the last one
        // alone. They are not marked fresh, since they come from the file.
        node = node->Obtain(part);
        if (end == std::string_view::npos) return node;
        start = end + 1;
    }
}

}  // namespace

bool WritableName(std::string_view name) {
    // The length 3 must be given: built from the literal alone, the view would stop at the zero
    // and not look for it.
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Reads over what root already holds, which lets the store lay one file over another. Within one
// text too, the last definition of a value wins. On false, root keeps what was read before the
// fault.
bool ParseRegText(std::string_view text, RegistryNode& root, RegTextError* error,
                  RegFileLayout* layout) {
    // A byte order mark that an editor put before the header is no part of it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? 3 : 0;
    Reader reader(text, start);
    std::string problem;
    // Uses the line read last, which inside a continued hex list is the line at fault and not the
    // one where the value began.
    auto fail = [&](std::string message) {
        error->line = reader.line();
        error->message = std::move(message);
        return false;
    };
    std::string_view line;
    if (!reader.Next(&line)) {
        // No line at all: the header is missing from the first one.
        error->line = 1;
        error->message = "the file is empty: it must begin with the line REGEDIT4";
        return false;
    }
    if (TrimRight(line) != "REGEDIT4")
        return fail("the file does not begin with the line REGEDIT4");
    if (layout != nullptr) {
        const size_t firstEnd = reader.position();
        // The first line's end sets the style for the file. For "REGEDIT4\r\n" without a mark
        // firstEnd is 10, and the two characters at 8 decide; a header with no line end gives
        // "\n".
        layout->lineEnd = firstEnd >= 2 && text.substr(firstEnd - 2, 2) == "\r\n" ? "\r\n" : "\n";
        // Holds until a first section is found: a file with only a header and comments is all
        // preamble.
        layout->preambleEnd = text.size();
        layout->sections.clear();
    }
    RegistryNode* current = nullptr;
    uint32_t section = kNoSection;
    while (reader.Next(&line)) {
        std::string_view content = TrimLeft(line);
        // A line of blanks is caught by the first test, so front() has a character to look at here
        // and below.
        if (TrimRight(content).empty() || content.front() == ';') continue;
        if (content.front() == '[') {
            current = ReadSection(content, root, &problem);
            if (current == nullptr) return fail(problem);
            if (layout != nullptr) {
                if (layout->sections.empty()) {
                    layout->preambleEnd = reader.lineStart();
                } else {
                    // A section's end is known only when the next one begins. Until then it is the
                    // end of the text, which stays right for the last section.
                    layout->sections.back().end = reader.lineStart();
                }
                section = static_cast<uint32_t>(layout->sections.size());
                layout->sections.push_back({reader.lineStart(), reader.position(), text.size()});
                // A key named by two "[key]" lines gets both numbers, in file order.
                current->sections.push_back(section);
            }
            continue;
        }
        if (content.front() != '@' && content.front() != '"') {
            return fail("expected [key], @=value or \"name\"=value");
        }
        if (current == nullptr) return fail("a value comes before any [key] line");
        // Kept before ReadData, which may read further lines and so move lineStart().
        const size_t valueBegin = reader.lineStart();
        std::string name;
        if (content.front() == '@') {
            content.remove_prefix(1);
        } else if (!ReadQuoted(&content, &name, &problem)) {
            return fail(problem);
        }
        // Quoted text on one line can still hold a zero byte or a lone carriage return, so the
        // name is checked after its escapes are resolved.
        if (!WritableName(name)) return fail("a value name holds a zero byte or a line break");
        content = TrimLeft(content);
        if (content.empty() || content.front() != '=')
            return fail("expected '=' after the value name");
        RegistryValue value;
        if (!ReadData(content.substr(1), reader, &value, &problem)) return fail(problem);
        if (layout != nullptr) {
            value.section = section;
            value.begin = valueBegin;
            value.end = reader.position();
            // Moves with each value, so comments and blank lines after the last one lie between
            // valuesEnd and the section's end.
            layout->sections.back().valuesEnd = value.end;
        }
        // Replaces an earlier value of that name, its recorded range included, while the map keeps
        // the spelling it saw first.
        current->values[name] = std::move(value);
    }
    return true;
}

}  // namespace standin
