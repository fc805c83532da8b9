// The configuration reader over a file read once in parts: whatever the size
// of the parts (down to three bytes, the least, so that every token and every
// separator run is cut somewhere), a text gives what it gives in memory, the errors at the
// same places, with and without a byte order mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/scratch_files.h"
#include "tools/host/config/config_loader.h"

namespace {

// Feeds configuration texts, good and bad, to the loader and compares the complete error output
// with the one written in each row. The single parameterised test first loads a row through
// LoadConfigText, then writes it to a scratch file and loads that through LoadConfigStream once
// for each of five part sizes. ErrorsOf turns either result into one string, so both paths are
// held to the same expectation. A row's label also becomes its test's name, so labels must be
// unique and made of letters, digits and underscores.
struct ReadCase {
    const char* label;
    // A std::string rather than a C string, because one row has a zero byte inside it: that row
    // gives its length, 30, explicitly, as 28 characters of JSON, the zero byte and 0xFF. It is
    // expected to load, so the 0xFF after the zero byte is no error.
    std::string text;
    // Compared as a whole, so the number of errors, their order and the line feed after the last
    // one all count.
    std::string errors;  // every error's Text(), one a line; empty: it loads
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.label; }

// Keeps the loader's order and ends each error with a line feed; a result without errors gives an
// empty string, which is what the rows that load expect.
std::string ErrorsOf(const host::LoadResult& loaded) {
    std::string text;
    for (const host::ConfigError& error : loaded.errors) text += error.Text() + "\n";
    return text;
}

// A std::string, so that a row can put it before a literal with +. Its three bytes count as
// columns: the row holding nothing else fails at column 4, just past them.
const std::string kBom = "\xEF\xBB\xBF";

class ReadInPartsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadInPartsTest, GivesWhatTheTextGivesInMemory) {
    const ReadCase& read = GetParam();
    // The name given here opens each message, as in "c.json:1:4". The stream is loaded under the
    // same name, so the scratch file's real path does not matter.
    const host::LoadResult inMemory = host::LoadConfigText(read.text, "c.json");
    // Checked against the row's literal, not just against the stream's result, so that an error
    // common to both ways of reading still shows.
    EXPECT_EQ(ErrorsOf(inMemory), read.errors);
    const std::string file = testsupport::Scratch("c.json");
    testsupport::WriteFile(file, read.text);
    // The small sizes put the cuts in different places: parts of 3 end right after a byte order
    // mark, parts of 4 one byte later. The last size, 64 KiB, holds any of these texts in one
    // part. Spelling out size_t gives the list elements one type.
    for (const size_t part : {size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{64} * 1024}) {
        SCOPED_TRACE("parts of " + std::to_string(part));
        // Opened again for each size, since the load before has consumed its stream. Binary mode
        // keeps the carriage returns and other bytes as written, on which the expected lines and
        // columns rest. The deleter closes the file also when the assertion below leaves the test
        // early, and is not called for a null pointer.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"),
                                                                     std::fclose);
        ASSERT_NE(stream, nullptr);
        const host::LoadResult loaded = host::LoadConfigStream(stream.get(), "c.json", {}, part);
        EXPECT_EQ(ErrorsOf(loaded), read.errors);
        // Taken from the in-memory load, so that the rows need not state a count. It also covers
        // texts with errors, where both loads must have kept the same number of modules.
        EXPECT_EQ(loaded.config.modules.size(), inMemory.config.modules.size());
    }
}

// Lines and columns in the expected errors start at 1, and columns count bytes, so a tab is one
// column and a UTF-8 sequence several. A refused value is reported at its first byte, an unknown
// field at its key, and a missing field at the object's brace. Malformed text is placed where the
// parser stopped: for "\xf0\x9f\x94\x41" in a comment, the quote is column 39 and the first byte
// column 40, so the wrong fourth byte gives column 43. Input that ends too soon gives the column
// after its last byte: 27 for the 26 bytes of the truncated row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInPartsTest,
    ::testing::Values(
        ReadCase{"valid", "{\"modules\": [{\"name\": \"M\"}]}", ""},
        ReadCase{"valid_after_a_byte_order_mark", kBom + "{\"modules\": [{\"name\": \"M\"}]}", ""},
        ReadCase{"byte_order_mark_alone", kBom,
                 "c.json:1:4: $: malformed JSON: syntax error while parsing value - unexpected end "
                 "of input; expected '[', '{', or a literal\n"},
        ReadCase{"half_a_byte_order_mark", "\xEF\xBB{\"modules\": []}",
                 "c.json:1:3: $: malformed JSON: syntax error while parsing value - invalid BOM; "
                 "must be 0xEF 0xBB 0xBF if given; last read: '\\xef\\xbb{'\n"},
        // Values refused on later lines, after blank runs and line breaks of
        // both kinds, and a place quoted in a message.
        ReadCase{"values_on_later_lines",
                 kBom + "{\"modules\": [\r\n {\"name\": \"M\",   \"position\": -1},\n\t{\"name\": "
                        "\"M\", \"chanels\": []}]}",
                 "c.json:2:30: $.modules[0].position: value -1 is out of range: expected a "
                 "position 0..65535\n"
                 "c.json:3:11: $.modules[1].name: duplicate unit name \"M\": already used at line "
                 "2, column 11 ($.modules[0].name)\n"
                 "c.json:3:16: $.modules[1].chanels: unknown field \"chanels\" in a module object: "
                 "expected name, comment, position, location, status, definitions, parameters, "
                 "unitData, compiledData, channels\n"},
        ReadCase{"missing_members_at_the_object",
                 "{\"modules\": [{\"name\": \"M\", \"definitions\": [\n  {\"index\": 0}]}]}",
                 "c.json:2:3: $.modules[0].definitions[0]: missing field \"kind\"\n"
                 "c.json:2:3: $.modules[0].definitions[0]: missing field \"value\"\n"},
        ReadCase{"fault_naming_no_unit",
                 "{\"modules\": [{\"name\": \"M\"}],\n \"faults\": [{\"operation\": "
                 "\"SetUnitData\", \"unit\": \"X\"}]}",
                 "c.json:2:50: $.faults[0].unit: no unit is named \"X\"\n"},
        // Enough names that some share a slot of the table they are looked
        // up in: the names given again, and the faults' units, still found.
        ReadCase{"many_names_some_given_twice",
                 [] {
                     std::string text = "{\"modules\": [\n";
                     for (int module = 0; module < 40; ++module) {
                         // The name's opening quote is column 10 on each of these lines, after the
                         // nine characters of the brace, the key, the colon and the space.
                         text += "{\"name\": \"M" + std::to_string(module) + "\"},\n";
                     }
                     return text + "{\"name\": \"M7\"},\n{\"name\": \"M31\"}],\n\"faults\": " +
                            "[{\"operation\": \"SetUnitData\", \"unit\": \"M39\"}, " +
                            "{\"operation\": \"SetUnitData\", \"unit\": \"X\"}]}";
                 }(),
                 "c.json:42:10: $.modules[40].name: duplicate unit name \"M7\": already used at "
                 "line 9, column 10 ($.modules[7].name)\n"
                 "c.json:43:10: $.modules[41].name: duplicate unit name \"M31\": already used at "
                 "line 33, column 10 ($.modules[31].name)\n"
                 "c.json:44:94: $.faults[1].unit: no unit is named \"X\"\n"},
        // Malformed text, named by the parser from where the reader stood.
        ReadCase{"comma_before_a_brace", "{\"modules\": [{\"name\": \"M\",\n  }]}",
                 "c.json:2:3: $.modules[0]: malformed JSON: syntax error while parsing object key "
                 "- unexpected '}'; expected string literal\n"},
        ReadCase{"bad_literal", kBom + "{\"modules\": [{\"name\": \"M\", \"comment\":\n  tru}]}",
                 "c.json:2:6: $.modules[0].comment: malformed JSON: syntax error while parsing "
                 "value - invalid literal; last read: 'tru}'\n"},
        ReadCase{"bad_literal_in_a_repeated_key",
                 "{\"modules\": [{\"name\": \"M\", \"name\": [1, {\"a\": [nul]}]}]}",
                 "c.json:1:50: $.modules[0]: malformed JSON: syntax error while parsing value - "
                 "invalid literal; last read: 'nul]'\n"},
        ReadCase{"unterminated_string",
                 "{\"modules\": [{\"name\": \"M\", \"comment\": \"abcdefghijklmnop",
                 "c.json:1:56: $.modules[0].comment: malformed JSON: syntax error while parsing "
                 "value - invalid string: missing closing quote; last read: "
                 "'\"abcdefghijklmnop'\n"},
        ReadCase{"bad_escape", "{\"modules\": [{\"name\": \"M\", \"comment\": \"abcdefgh\\q\"}]}",
                 "c.json:1:49: $.modules[0].comment: malformed JSON: syntax error while parsing "
                 "value - invalid string: forbidden character after backslash; last read: "
                 "'\"abcdefgh\\q'\n"},
        ReadCase{"surrogate_in_a_key", "{\"modules\": [{\"name\": \"M\", \"a\xED\xA0\x80\": 1}]}",
                 "c.json:1:31: $.modules[0]: malformed JSON: syntax error while parsing object key "
                 "- invalid string: ill-formed UTF-8 byte; last read: '\"a\\xed\\xa0'; expected "
                 "string literal\n"},
        // Bytes that are not UTF-8, in strings and keys and outside them,
        // whole and cut where parts end, and UTF-8 that is.
        ReadCase{"utf8_across_parts",
                 "{\"modules\": [{\"name\": \"F\xc3\xb6rderband \xe2\x86\x92 \xf0\x9f\x94\xa7\"}]}",
                 ""},
        ReadCase{"invalid_byte_in_a_string",
                 "{\"modules\": [{\"name\": \"M\", \"comment\": \"ab\xff\"}]}",
                 "c.json:1:42: $.modules[0].comment: malformed JSON: syntax error while parsing "
                 "value - invalid string: ill-formed UTF-8 byte; last read: '\"ab\\xff'\n"},
        ReadCase{"sequence_cut_by_a_quote_in_a_key",
                 "{\"modules\": [{\"name\": \"M\", \"a\xc3\": 1}]}",
                 "c.json:1:31: $.modules[0]: malformed JSON: syntax error while parsing object key "
                 "- invalid string: ill-formed UTF-8 byte; last read: '\"a\\xc3\"'; expected "
                 "string literal\n"},
        ReadCase{
            "bad_last_byte_of_four",
            "{\"modules\": [{\"name\": \"M\", \"comment\": \"\xf0\x9f\x94\x41\"}]}",
            "c.json:1:43: $.modules[0].comment: malformed JSON: syntax error while parsing value - "
            "invalid string: ill-formed UTF-8 byte; last read: '\"\\xf0\\x9f\\x94A'\n"},
        ReadCase{"overlong_sequence",
                 "{\"modules\": [{\"name\": \"M\", \"comment\": \"\xe0\x80\xaf\"}]}",
                 "c.json:1:41: $.modules[0].comment: malformed JSON: syntax error while parsing "
                 "value - invalid string: ill-formed UTF-8 byte; last read: '\"\\xe0\\x80'\n"},
        ReadCase{"invalid_byte_outside_strings", "{\"modules\": [{\"name\": \"M\"} \xff]}",
                 "c.json:1:28: $.modules[1]: malformed JSON: syntax error while parsing array - "
                 "invalid literal; last read: '\\xff'; expected ']'\n"},
        ReadCase{
            "invalid_byte_after_a_backslash", "{\"modules\": [{\"name\": \"M\\\xff\"}]}",
            "c.json:1:26: $.modules[0].name: malformed JSON: syntax error while parsing value - "
            "invalid string: forbidden character after backslash; last read: '\"M\\\\xff'\n"},
        ReadCase{"text_ends_inside_a_sequence", "{\"modules\": [{\"name\": \"M\xe2\x86",
                 "c.json:1:27: $.modules[0].name: malformed JSON: syntax error while parsing value "
                 "- invalid string: ill-formed UTF-8 byte; last read: '\"M\\xe2\\x86'\n"},
        ReadCase{"invalid_byte_after_a_zero_byte",
                 std::string("{\"modules\": [{\"name\": \"M\"}]}\0\xff", 30), ""},
        ReadCase{"missing_colon", "{\"modules\": [{\"name\"   \"M\"}]}",
                 "c.json:1:26: $.modules[0].name: malformed JSON: syntax error while parsing "
                 "object separator - unexpected string literal; expected ':'\n"},
        ReadCase{"missing_element", "{\"modules\": [{\"name\": \"M\"},\n ]}",
                 "c.json:2:2: $.modules[1]: malformed JSON: syntax error while parsing value - "
                 "unexpected ']'; expected '[', '{', or a literal\n"},
        ReadCase{"after_the_document", "{\"modules\": [{\"name\": \"M\"}]}\n  x",
                 "c.json:2:3: $: malformed JSON: syntax error while parsing value - invalid "
                 "literal; last read: 'x'; expected end of input\n"},
        ReadCase{"truncated", "{\"modules\": [{\"name\": \"M\"}",
                 "c.json:1:27: $.modules[1]: malformed JSON: syntax error while parsing array - "
                 "unexpected end of input; expected ']'\n"},
        ReadCase{"number_out_of_range", "{\"modules\": [{\"name\": \"M\",\n \"position\": 1e400}]}",
                 "c.json:2:14: $.modules[0].position: number out of range: 1e400\n"},
        ReadCase{"number_out_of_range_by_its_digits",
                 "{\"modules\": [{\"name\": \"M\", \"position\": 9e308}]}",
                 "c.json:1:40: $.modules[0].position: number out of range: 9e308\n"},
        ReadCase{"nested_too_deeply",
                 "{\"modules\": [{\"name\": \"M\", \"x\": " + std::string(100, '[') + "]}]}",
                 "c.json:1:130: $.modules[0].x" +
                     [] {
                         std::string path;
                         // The root object, the modules array and the module are levels 1 to 3, so
                         // 97 of the 100 brackets fit, up to level 100. The 98th would be level
                         // 101 and is the one refused. Each of the 97 open arrays adds one [0] to
                         // the path, and with the first bracket in column 33 the 98th is in column
                         // 33 + 97 = 130.
                         for (int level = 0; level < 97; ++level) path += "[0]";
                         return path;
                     }() +
                     ": nested deeper than 100 levels\n"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

}  // namespace
