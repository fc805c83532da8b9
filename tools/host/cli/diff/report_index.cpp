#include "tools/host/cli/diff/report_index.h"

#include <utility>

#include <rapidjson/reader.h>

#include "tools/host/config/reader/chunk_stream.h"

namespace host::diff {

namespace {

// What the top-level member being read is.
enum class TopMember { kOther, kVersion, kModules, kPlugin };

// An escaped lone surrogate, which the reader lets through as the three
// bytes of its code point and the report's own parser refuses.
bool HasSurrogate(const char* text, size_t length) {
    for (size_t i = 0; i + 1 < length; ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xED &&
            static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

// The reader's events. depth_ counts the open containers: the top-level
// object's members are read at depth 1 and the elements of its "modules" at
// depth 2. Each value's first byte is where the stream's last token starts.
class Indexer : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Indexer> {
  public:
    Indexer(ChunkStream& in, ReportIndex* index) : in_(in), index_(*index) {}

    bool Null() {
        return Scalar([] { return Json(); });
    }
    bool Bool(bool value) {
        return Scalar([value] { return Json(value); });
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
        // The number as the report's own parser reads it.
        return Scalar([&] { return Json::parse(std::string(text, length), nullptr, false); });
    }
    bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
        return !HasSurrogate(text, length) &&
               Scalar([&] { return Json(std::string(text, length)); });
    }
    bool StartObject() { return Open(false); }
    bool StartArray() { return Open(true); }
    bool EndObject(rapidjson::SizeType /*members*/) { return Close(); }
    bool EndArray(rapidjson::SizeType /*elements*/) { return Close(); }
    bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
        in_.Start();
        if (HasSurrogate(text, length)) return false;
        if (depth_ == 1) member_ = MemberOf(std::string(text, length));
        return true;
    }

  private:
    static TopMember MemberOf(const std::string& key) {
        return key == "formatVersion" ? TopMember::kVersion
               : key == "modules"     ? TopMember::kModules
               : key == "plugin"      ? TopMember::kPlugin
                                      : TopMember::kOther;
    }

    // A scalar read; value() makes it, for the one value that is kept.
    template <class MakeValue>
    bool Scalar(const MakeValue& value) {
        const size_t begin = in_.Start().offset;
        if (depth_ == 1) {
            const bool version = member_ == TopMember::kVersion && !index_.version.has_value();
            Json made = version ? value() : Json();
            if (made.is_discarded()) return false;
            TopLevelStarts(begin, std::move(made), false);
            TopLevelEnds(in_.Tell());
        } else if (depth_ == 2 && inModules_) {
            modules_.push_back({begin, in_.Tell()});
        }
        return true;
    }
    bool Open(bool array) {
        const size_t begin = in_.Start().offset;
        if (depth_ == 1) TopLevelStarts(begin, Json::object(), array);
        if (depth_ == 2 && inModules_) elementBegin_ = begin;
        ++depth_;
        return true;
    }
    // The iterative reader calls this before it takes the closing bracket:
    // the value ends one byte on.
    bool Close() {
        in_.Start();
        --depth_;
        const size_t end = in_.Tell() + 1;
        if (depth_ == 2 && inModules_) modules_.push_back({elementBegin_, end});
        if (depth_ == 1) TopLevelEnds(end);
        return true;
    }

    // A top-level member's value starts (a scalar is whole by then, a
    // container has just opened) and ends.
    void TopLevelStarts(size_t begin, Json value, bool array) {
        valueBegin_ = begin;
        if (member_ == TopMember::kVersion && !index_.version.has_value()) {
            index_.version = std::move(value);
        }
        inModules_ = member_ == TopMember::kModules && array;
        modules_.clear();
    }
    void TopLevelEnds(size_t end) {
        if (member_ == TopMember::kModules) {
            index_.modulesArray = inModules_;
            index_.modules = std::move(modules_);
            modules_ = {};
        } else if (member_ == TopMember::kPlugin) {
            index_.plugin = ByteRange{valueBegin_, end};
        }
        inModules_ = false;
    }

    ChunkStream& in_;
    ReportIndex& index_;
    size_t depth_ = 0;
    TopMember member_ = TopMember::kOther;
    size_t valueBegin_ = 0;
    // The elements of the "modules" being read.
    bool inModules_ = false;
    std::vector<ByteRange> modules_;
    size_t elementBegin_ = 0;
};

// Stops at the first top-level key, or at anything that shows the text is
// no object.
class FirstKey : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FirstKey> {
  public:
    bool isVersion() const { return isVersion_; }

    // Every other event, numbers and the end of an empty object included.
    bool Default() { return false; }
    bool StartObject() { return true; }
    bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
        isVersion_ = std::string(text, length) == "formatVersion";
        return false;
    }

  private:
    bool isVersion_ = false;
};

constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag |
                            rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

ReportIndex Index(ChunkStream& in) {
    ReportIndex index;
    Indexer indexer(in, &index);
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<kFlags>(in, indexer);
    index.wellFormed = !parsed.IsError() && !in.failed();
    return index;
}

}  // namespace

ReportIndex IndexReport(std::FILE* file) {
    ChunkStream in(file);
    return Index(in);
}

ReportIndex IndexReport(const std::string& text) {
    ChunkStream in(text.data(), text.size());
    return Index(in);
}

bool StartsAsReport(std::FILE* file) {
    ChunkStream in(file);
    FirstKey first;
    rapidjson::Reader reader;
    reader.Parse<kFlags>(in, first);
    return first.isVersion();
}

}  // namespace host::diff
