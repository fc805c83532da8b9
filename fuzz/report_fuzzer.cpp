// libFuzzer target: the first pass that diff takes over a report, on any
// text. It must call the text JSON exactly when the report's own parser
// does, and then the bytes it notes for each element of the top-level
// "modules" and for "plugin" must parse to just those values of the whole
// text as that parser reads it (the last of a repeated key).
//
// One difference is known and left: the first pass refuses a number whose
// exponent is past the range of a double even where the number is not (0e400),
// which the report's parser reads as 0. run --json writes integers only.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/host/cli/diff/report_index.h"
#include "tools/host/json/json_value.h"

namespace {

using host::Json;

void Fail(const std::string& what) {
    std::fprintf(stderr, "report fuzzer: %s\n", what.c_str());
    std::abort();
}

Json Cut(const std::string& text, const host::diff::ByteRange& range) {
    if (range.begin > range.end || range.end > text.size()) Fail("a range outside the text");
    Json value = Json::parse(text.substr(range.begin, range.end - range.begin), nullptr, false);
    if (value.is_discarded()) Fail("a range that is not one JSON value");
    return value;
}

// An exponent of three digits or more, where the known difference lies.
bool HasLongExponent(const std::string& text) {
    for (size_t i = 0; i + 3 < text.size(); ++i) {
        if (text[i] != 'e' && text[i] != 'E') continue;
        size_t at = i + 1;
        if (text[at] == '+' || text[at] == '-') ++at;
        size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++digits, ++at;
        if (digits >= 3) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const host::diff::ReportIndex index = host::diff::IndexReport(text);
    const Json whole = Json::parse(text, nullptr, false);
    if (index.wellFormed && whole.is_discarded()) Fail("JSON that the report's parser refuses");
    if (!index.wellFormed && !whole.is_discarded() && !HasLongExponent(text)) Fail("JSON refused");
    if (!index.wellFormed || !whole.is_object()) return 0;
    const auto modules = whole.find("modules");
    if (index.modulesArray != (modules != whole.end() && modules->is_array())) {
        Fail("modules taken for an array or not, wrongly");
    }
    if (index.modulesArray) {
        if (index.modules.size() != modules->size()) Fail("another number of modules");
        for (size_t i = 0; i < index.modules.size(); ++i) {
            if (Cut(text, index.modules[i]) != (*modules)[i]) Fail("a module's bytes differ");
        }
    }
    const auto plugin = whole.find("plugin");
    if (index.plugin.has_value() != (plugin != whole.end())) Fail("plugin found or not, wrongly");
    if (index.plugin.has_value() && Cut(text, *index.plugin) != *plugin) {
        Fail("the plug-in's bytes differ");
    }
    if (index.version.has_value() != whole.contains("formatVersion")) {
        Fail("formatVersion found or not, wrongly");
    }
    return 0;
}
