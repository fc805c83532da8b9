#include "tools/host/cli/diff/diff_side.h"

#include <fstream>
#include <vector>

#include "tools/host/config/config_loader.h"
#include "tools/host/cli/diff/growing_output.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/cli/host_app.h"
#include "tools/host/report/report.h"
#include "tools/host/report/report_fields.h"

namespace host::diff {

namespace {

// Finds the top-level "formatVersion" of a JSON document without keeping
// the document: a configuration of any size is read through once.
// The Json it holds may throw from its destructor (see json_builder.h).
// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions,bugprone-exception-escape)
class FormatVersionFinder : public nlohmann::json_sax<Json> {
  public:
    bool found() const { return found_; }
    const Json& version() const { return version_; }

    bool null() override { return Value(nullptr); }
    bool boolean(bool value) override { return Value(value); }
    bool number_integer(number_integer_t value) override { return Value(value); }
    bool number_unsigned(number_unsigned_t value) override { return Value(value); }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return Value(value);
    }
    bool string(string_t& value) override { return Value(value); }
    bool binary(binary_t& /*value*/) override { return Value(nullptr); }
    bool start_object(std::size_t /*size*/) override { return Open(); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t /*size*/) override { return Open(); }
    bool end_array() override { return Close(); }
    bool key(string_t& key) override {
        atVersion_ = depth_ == 1 && key == "formatVersion";
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return false;
    }

  private:
    // Stops the reading once the version is known.
    bool Value(Json value) {
        if (!atVersion_) return true;
        version_ = std::move(value);
        found_ = true;
        return false;
    }
    bool Open() {
        if (atVersion_) return Value(Json::object());
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }

    size_t depth_ = 0;
    bool atVersion_ = false;
    bool found_ = false;
    Json version_;
};

void Fail(std::ostream& err, const std::string& text) {
    err << "nx640-host: diff: " << Printable(text) << "\n";
}

}  // namespace

int LoadSide(const char* what, const SideSource& source, std::istream& in, std::ostream& err,
             Side* side) {
    if (source.file != "-") {
        std::ifstream file(source.file, std::ios::binary);
        FormatVersionFinder finder;
        if (file) Json::sax_parse(file, &finder, nlohmann::json::input_format_t::json, false);
        if (finder.found()) {
            if (finder.version() != kReportFormatVersion) {
                Fail(err, std::string(what) + " " + source.file + ": a report of format version " +
                              finder.version().dump() + "; this nx640-host reads reports of " +
                              "format version " + std::to_string(kReportFormatVersion));
                return kExitBadInput;
            }
            file.clear();
            file.seekg(0);
            side->report = Json::parse(file, nullptr, false);
            if (!side->report.is_object() || !Member(side->report, "modules").is_array()) {
                Fail(err, std::string(what) + " " + source.file +
                              ": not a report that run --json wrote (no modules, or not JSON)");
                return kExitBadInput;
            }
            side->kind = "report";
            return kExitSuccess;
        }
    }
    // A configuration (or a file that is neither, which run refuses with
    // the reason): its report as run --json writes it.
    std::vector<const char*> arguments = {"nx640-host", "run", "--json"};
    if (!source.module.empty()) {
        arguments.push_back("--module");
        arguments.push_back(source.module.c_str());
    }
    arguments.push_back("--");
    arguments.push_back(source.file.c_str());
    // Memory that runs out as the report grows is the bad_alloc it is (exit
    // status 4), not a write that failed.
    GrowingStringOutput text;
    const int status = RunHost(static_cast<int>(arguments.size()), arguments.data(), in, text, err);
    if (status != kExitSuccess && status != kExitPassFailed) return status;
    // The text goes as soon as it is read.
    side->report = Json::parse(text.text(), nullptr, false);
    text.text() = std::string();
    side->kind = "configuration";
    // The file once more, a module at a time, for the places alone (standard
    // input has been read).
    if (source.file != "-") {
        UnitPlaces places;
        const LoadResult loaded = LoadConfigFile(source.file, [&](UnitConfig& module, size_t) {
            auto& units = places[module.name];
            for (const UnitConfig& channel : module.children) {
                for (size_t at = 0; at < channel.children.size(); ++at) {
                    units.emplace(channel.children[at].name, UnitPlace{channel.name, at});
                }
            }
            module = UnitConfig();
        });
        if (loaded.ok()) side->places = std::move(places);
    }
    return kExitSuccess;
}

}  // namespace host::diff
