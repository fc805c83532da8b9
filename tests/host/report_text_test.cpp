// The text report's lines, each printed as standard error prints a name:
// whatever byte a name holds, and wherever it stands in its line, the line
// is the name made printable.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/json/json_value.h"
#include "tools/host/report/report_text.h"

namespace {

using host::Json;

TEST(TextReportTest, EveryByteOfANameIsPrintedAsStandardErrorPrintsIt) {
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"start_of_heading", "\x01"},
        {"unit_separator", "\x1f"},
        {"line_end", "\n"},
        {"delete", "\x7f"},
        {"lone_continuation", "\x80"},
        {"accent", "\xc3\xa9"},
        {"invalid_byte", "\xff"},
        {"tilde", "~"},
        {"space", " "},
    };
    for (const auto& row : cases) {
        // At every place of a name long enough to be read in several words,
        // so that the byte stands at each place of a word and in the tail.
        for (size_t at = 0; at <= 20; ++at) {
            SCOPED_TRACE(std::string(row.label) + " at " + std::to_string(at));
            std::string name(20, 'x');
            name.insert(at, row.bytes);
            std::ostringstream out;
            host::TextReportSink sink(out);
            sink.Module({{"module", name}, {"passes", Json::array()}});
            EXPECT_EQ(out.str(), "\nmodule " + host::Printable(name) + "\n");
        }
    }
}

}  // namespace
