/*
 * Decides whether an input is a report or a configuration, by the top-level version its index
 * finds and not by its name, and opens the matching side. A named file can be opened again for
 * each attempt; standard input can be read only once, so it is held whole. The caller's side is
 * set only when the status is kExitSuccess.
 */
#include "tools/host/cli/diff/diff_side.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "tools/host/cli/diff/config_side.h"
#include "tools/host/cli/diff/report_index.h"
#include "tools/host/cli/diff/report_side.h"
#include "tools/host/cli/host_app.h"

namespace host::diff {

namespace {

// Closes the file it holds.
struct FileCloser {
    // unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

OwnedFile OpenFile(const std::string& path) { return OwnedFile(std::fopen(path.c_str(), "rb")); }

// The text is the whole report when it came from standard input, and empty for a named file.
int OpenReport(const char* what, const std::string& file, std::string text, ReportIndex index,
               std::ostream& err, std::unique_ptr<ModuleSource>* side) {
    auto report = std::make_unique<ReportSide>(what, file, std::move(text), err);
    const int status = report->Open(std::move(index));
    if (status == kExitSuccess) *side = std::move(report);
    return status;
}

int StartConfig(std::unique_ptr<ConfigSide> config, const SideSource& source, std::ostream& err,
                std::unique_ptr<ModuleSource>* side) {
    const int status = config->Start(source.module, err);
    if (status == kExitSuccess) *side = std::move(config);
    return status;
}

// A file: a report when it starts as one; else read as a configuration and,
// should that fail, a report after all when it has a top-level
// "formatVersion" anywhere (a good configuration has none).
int OpenFileSide(const char* what, const SideSource& source, std::ostream& err,
                 std::unique_ptr<ModuleSource>* side) {
    std::optional<ReportIndex> index;
    if (OwnedFile file = OpenFile(source.file); file != nullptr && StartsAsReport(file.get())) {
        // The first stream has already been used for the look at the start, so indexing gets a
        // fresh one at the first byte.
        file = OpenFile(source.file);
        if (file != nullptr) index = IndexReport(file.get());
        if (index.has_value() && index->version.has_value()) {
            return OpenReport(what, source.file, "", std::move(*index), err, side);
        }
    }
    auto config = std::make_unique<ConfigSide>();
    std::istringstream none;  // a file is read by name
    if (config->Read(source.file, none)) return StartConfig(std::move(config), source, err, side);
    // An index made above is kept, so the file is not indexed twice.
    if (!index.has_value()) {
        if (OwnedFile file = OpenFile(source.file)) index = IndexReport(file.get());
    }
    if (index.has_value() && index->version.has_value()) {
        return OpenReport(what, source.file, "", std::move(*index), err, side);
    }
    // Said only now, since a report would fail as a configuration too.
    config->PrintErrors(err);
    return kExitBadInput;
}

// Standard input whole, read in parts rather than a character at a time.
std::string ReadAll(std::istream& in) {
    std::string text;
    std::vector<char> part(size_t{64} * 1024);
    // A short last part fails the read but still has characters: 100 KiB arrive as 64, then 36
    // with the read failing, then 0, which ends the loop.
    while (in.read(part.data(), static_cast<std::streamsize>(part.size())) || in.gcount() > 0) {
        text.append(part.data(), static_cast<size_t>(in.gcount()));
    }
    return text;
}

int OpenInputSide(const char* what, const SideSource& source, std::istream& in, std::ostream& err,
                  std::unique_ptr<ModuleSource>* side) {
    std::string text = ReadAll(in);
    // Reaching the end also sets the fail state, so only bad() tells a real read error.
    if (in.bad()) {
        err << "nx640-host: <stdin>: cannot read standard input\n";
        return kExitBadInput;
    }
    ReportIndex index = IndexReport(text);
    if (index.version.has_value()) {
        return OpenReport(what, source.file, std::move(text), std::move(index), err, side);
    }
    auto config = std::make_unique<ConfigSide>();
    std::istringstream textIn(std::move(text));
    const bool good = config->Read(source.file, textIn);
    // Frees the stream's text before the plug-in is started.
    textIn = std::istringstream();
    if (good) return StartConfig(std::move(config), source, err, side);
    config->PrintErrors(err);
    return kExitBadInput;
}

}  // namespace

int OpenSide(const char* what, const SideSource& source, std::istream& in, std::ostream& err,
             std::unique_ptr<ModuleSource>* side) {
    if (source.file == "-") return OpenInputSide(what, source, in, err, side);
    return OpenFileSide(what, source, err, side);
}

}  // namespace host::diff
