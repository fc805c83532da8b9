// The first pass over a report: the bytes it notes for each element of the
// top-level "modules" and for "plugin" must be exactly those elements, as
// the report's own parser reads the whole text, wherever the text puts its
// blanks, strings that hold brackets, or the boundaries of the parts a file
// is read in; and it must tell a report, a report of another format version
// and text that is not JSON apart as that parser does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tools/host/cli/diff/report_index.h"
#include "tools/host/json/json_value.h"

namespace {

using host::Json;
using host::diff::ByteRange;
using host::diff::IndexReport;
using host::diff::ReportIndex;

// A unique_ptr calls its deleter just for a pointer that is not null, so a failed fopen never
// reaches fclose here.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The text in a file of its own, opened for reading.
class TextFile {
  public:
    // The name comes from a hash of the text, so equal texts share one path. Keep one TextFile per
    // text alive at a time, because the first to go removes the file.
    explicit TextFile(const std::string& text)
        : path_(
              std::filesystem::temp_directory_path() /
              ("nx640_report_index_" + std::to_string(std::hash<std::string>{}(text)) + ".json")) {
        // The unnamed stream is closed at the end of this statement, which puts the bytes on disk
        // before fopen reads them. Binary mode keeps "\r\n" as two bytes, so offsets in the file
        // equal offsets in the string.
        std::ofstream(path_, std::ios::binary) << text;
        file_.reset(std::fopen(path_.string().c_str(), "rb"));
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile() {
        // Closed before the removal, since Windows by default does not delete a file that the C
        // library holds open.
        file_.reset();
        std::error_code ignored;
        // The overload with an error_code reports a failed removal without throwing, which a
        // destructor must not do.
        std::filesystem::remove(path_, ignored);
    }
    std::FILE* get() const { return file_.get(); }

  private:
    std::filesystem::path path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
};

// A range is half open: begin is the first byte, end the one after the last. Cut short by one
// byte, {"module":"A"} no longer parses, and the exception fails the test.
Json Cut(const std::string& text, const ByteRange& range) {
    return Json::parse(text.substr(range.begin, range.end - range.begin));
}

// The ranges count from byte 0 of the text, a byte order mark included. In the "compact" row
// plugin is [28, 42) and the modules are [54, 68) and [69, 83), each 14 bytes long. The ASSERT
// lines leave this function alone, so the caller goes on with its next step.
void ExpectRangesOfWholeParse(const std::string& text, const ReportIndex& index) {
    const Json whole = Json::parse(text);
    ASSERT_TRUE(index.wellFormed);
    ASSERT_TRUE(index.modulesArray);
    // Equal sizes are required before the loop, which uses one index for both arrays.
    ASSERT_EQ(index.modules.size(), whole["modules"].size());
    for (size_t i = 0; i < index.modules.size(); ++i) {
        EXPECT_EQ(Cut(text, index.modules[i]), whole["modules"][i]) << "module " << i;
    }
    // Once both sides agree on whether there is a plugin, the lookup below cannot ask the const
    // whole for a missing key.
    ASSERT_EQ(index.plugin.has_value(), whole.contains("plugin"));
    if (index.plugin.has_value()) {
        EXPECT_EQ(Cut(text, *index.plugin), whole["plugin"]);
    }
}

// Many modules with names of brackets and escapes, so that the file is read
// in several parts and elements stand across their boundaries.
std::string LargeReport() {
    std::string text = "{\"formatVersion\":1,\"plugin\":{\"name\":\"]}\"},\"modules\":[";
    for (int i = 0; i < 3000; ++i) {
        // Separators of one and of four bytes alternate, so the distance between neighbouring
        // elements varies. With about 67 bytes an element the text comes to some 200 KB.
        if (i != 0) text += i % 2 == 0 ? "," : " ,\n\t";
        // In the JSON text the name ends in an escaped quote, a brace and an escaped backslash,
        // then the closing quote. A scan that took that last backslash for an escape of the quote
        // would run on into the next string.
        text += "{\"module\":\"M" + std::to_string(i) +
                " [\\\"}\\\\\",\"passes\":[{\"pass\":" + "\"analyze\",\"events\":[" +
                std::string(i % 7 == 0 ? "null" : "") + "]}]}";
    }
    return text + "]}";
}

TEST(ReportIndexTest, RangesAreTheElementsAsTheWholeTextParses) {
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"compact",
         R"({"formatVersion":1,"plugin":{"vendor":"Z"},"modules":[{"module":"A"},{"module":"B"}]})"},
        {"indented_with_line_ends",
         "{\r\n  \"formatVersion\": 1,\r\n  \"modules\": [\r\n    {\r\n      \"module\": \"A\"\r\n"
         "    }\r\n  ],\r\n  \"plugin\": {}\r\n}\r\n"},
        {"byte_order_mark",
         "\xEF\xBB\xBF{\"formatVersion\": 1, \"modules\": [ {\"module\": \"A\"} ]}"},
        {"brackets_in_strings",
         R"({"formatVersion": 1, "modules": [{"module": "a]}{[\"\\"}, {"module": "\u005d"}]})"},
        {"elements_of_every_kind",
         R"({"formatVersion": 1, "modules": [null, 5, -2.5e3, "s", true, [], [[1], {"a": []}], {}]})"},
        {"the_last_modules_counts",
         R"({"modules": [{"module": "old"}], "formatVersion": 1, "modules": [{"module": "new"}]})"},
        {"a_scalar_plugin", R"({"formatVersion": 1, "plugin": "x", "modules": [], "plugin": 7})"},
        {"nested_modules_are_not_the_top_level",
         R"({"formatVersion": 1, "warnings": [{"modules": [1, 2]}], "modules": [{"modules": [3]}]})"},
        {"many_modules_in_many_parts", LargeReport()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        {
            // This trace has a block of its own, so it is gone when the file is read and a failure
            // there is labelled "from a file" alone.
            SCOPED_TRACE("in memory");
            ExpectRangesOfWholeParse(row.text, IndexReport(row.text));
        }
        SCOPED_TRACE("from a file");
        const TextFile file(row.text);
        ASSERT_NE(file.get(), nullptr);
        ExpectRangesOfWholeParse(row.text, IndexReport(file.get()));
    }
}

// A version read before the text goes wrong is kept, one that stands after the fault is not
// reached. Of two versions the first counts, whereas of two "modules" the last does. For a version
// that is an object an empty one stands in, so its members are not compared.
TEST(ReportIndexTest, TellsWhatTheTextIs) {
    // version: the first top-level "formatVersion" as JSON text, "" for none.
    const struct {
        const char* label;
        const char* text;
        const char* version;
        bool modulesArray;
    } cases[] = {
        {"a_report", R"({"formatVersion": 1, "modules": []})", "1", true},
        {"version_last", R"({"modules": [], "formatVersion": 1})", "1", true},
        {"another_version", R"({"formatVersion": 2, "modules": []})", "2", true},
        {"version_as_text", R"({"formatVersion": "1", "modules": []})", "\"1\"", true},
        {"version_as_object", R"({"formatVersion": {"major": 1}, "modules": []})", "{}", true},
        {"the_first_version_counts", R"({"formatVersion": 1, "formatVersion": 2, "modules": []})",
         "1", true},
        {"nested_version_is_none", R"({"modules": [{"formatVersion": 1}]})", "", true},
        {"modules_not_an_array", R"({"formatVersion": 1, "modules": {}})", "1", false},
        {"no_modules", R"({"formatVersion": 1})", "1", false},
        {"malformed_before_the_version", R"({"modules": [,], "formatVersion": 1})", "", false},
        {"malformed_after_the_version", R"({"formatVersion": 1, "modules": [)", "1", false},
        {"text_after_the_value", R"({"formatVersion": 1, "modules": []} x)", "1", true},
        {"lone_low_surrogate", R"({"formatVersion": 1, "modules": ["\udc00"]})", "1", false},
        {"lone_high_surrogate", R"({"formatVersion": 1, "modules": [], "a": "\ud800"})", "1", true},
        {"invalid_utf8", "{\"formatVersion\": 1, \"modules\": [\"\xC3\x28\"]}", "1", false},
        {"a_configuration", R"({"modules": [{"name": "M", "channels": []}]})", "", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        const ReportIndex index = IndexReport(std::string(row.text));
        // dump() keeps the quotes of a string, so the text "1" and the number 1 give different
        // results.
        EXPECT_EQ(index.version.has_value() ? index.version->dump() : "", row.version);
        // Well formed exactly when the report's own parser takes the text.
        EXPECT_EQ(index.wellFormed, !Json::parse(row.text, nullptr, false).is_discarded());
        // For malformed text the modulesArray column of the row is not compared, whatever it says.
        if (index.wellFormed) {
            EXPECT_EQ(index.modulesArray, row.modulesArray);
        }
    }
}

// The answer rests on the first member name alone: the first row breaks off inside its array and
// still counts, and a complete report with its version later does not. A byte order mark and
// blanks before the brace are passed over.
TEST(ReportIndexTest, StartsAsReportOnlyWithTheVersionFirst) {
    const struct {
        const char* label;
        const char* text;
        bool report;
    } cases[] = {
        {"version_first", "\xEF\xBB\xBF {\"formatVersion\": 1, \"modules\": [", true},
        {"version_later", R"({"modules": [], "formatVersion": 1})", false},
        {"a_configuration", R"({"$schema": "x", "modules": []})", false},
        {"an_array", R"([{"formatVersion": 1}])", false},
        {"empty_object", "{}", false},
        {"not_json", "formatVersion", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        const TextFile file(row.text);
        ASSERT_NE(file.get(), nullptr);
        EXPECT_EQ(host::diff::StartsAsReport(file.get()), row.report);
    }
}

}  // namespace
