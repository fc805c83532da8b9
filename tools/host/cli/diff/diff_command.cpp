/*
 * Turns one set of diff options into an exit status and one or two views of the result. The
 * options are checked before either side is opened, OLD is opened before NEW, and a failure in any
 * of these steps or in the comparison returns before anything goes to out. A page bound for a file
 * comes last, after the text or JSON.
 */
#include "tools/host/cli/diff/diff_command.h"

#include <memory>
#include <optional>

#include "platform/files/file_replace.h"
#include "tools/host/cli/diff/diff_output.h"
#include "tools/host/cli/diff/diff_page.h"
#include "tools/host/cli/diff/diff_side.h"
#include "tools/host/cli/diff/side_comparison.h"
#include "tools/host/cli/diff/unit_changes.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/cli/host_app.h"
#include "tools/host/cli/output_files.h"
#include "tools/host/run/memory_reserve.h"

namespace host::diff {

namespace {

constexpr int kExitSame = 0;
// Not a failure: a finished diff that found changes returns this.
constexpr int kExitDiffer = 1;

void Fail(std::ostream& err, const std::string& text) {
    err << "nx640-host: diff: " << Printable(text) << "\n";
}

bool CheckOptions(const DiffOptions& options, std::ostream& err) {
    if (options.html == "-" && options.json) {
        Fail(err, "--html - and --json both write to standard output");
        return false;
    }
    if (options.before == "-" && options.after == "-") {
        Fail(err, "OLD and NEW cannot both be standard input");
        return false;
    }
    if (!options.module.empty() && (!options.moduleOld.empty() || !options.moduleNew.empty())) {
        Fail(err,
             "--module names the plug-in of both sides: not with --module-old or --module-new");
        return false;
    }
    // The page must not replace either side's file.
    std::string error;
    for (const std::string* side : {&options.before, &options.after}) {
        // Each side is checked against the page in a call of its own, so naming one file as both
        // OLD and NEW is not refused here.
        if (!CheckOutputFiles({"", options.html, *side}, &error)) {
            Fail(err, error);
            return false;
        }
    }
    return true;
}

// The two sides opened, OLD first, and compared.
std::optional<DiffResult> Compare(const DiffOptions& options, std::istream& in, std::ostream& err,
                                  int* status) {
    std::unique_ptr<ModuleSource> before;
    std::unique_ptr<ModuleSource> after;
    // With only --module-old given, OLD gets that name and NEW gets the empty one; with only
    // --module, both get the same.
    const std::string& oldModule = options.moduleOld.empty() ? options.module : options.moduleOld;
    const std::string& newModule = options.moduleNew.empty() ? options.module : options.moduleNew;
    *status = OpenSide("OLD", {options.before, oldModule}, in, err, &before);
    if (*status != kExitSuccess) return std::nullopt;
    *status = OpenSide("NEW", {options.after, newModule}, in, err, &after);
    if (*status != kExitSuccess) return std::nullopt;
    DiffScope scope;
    scope.messages = !options.ignoreMessages;
    scope.onlyData = options.onlyData;
    // Without a result, the status left here by CompareSides becomes the exit status of RunDiff.
    std::optional<DiffResult> diff = CompareSides(*before, *after, scope, status);
    if (!diff.has_value()) return std::nullopt;
    diff->before.source = options.before;
    diff->after.source = options.after;
    return diff;
}

}  // namespace

int RunDiff(const DiffOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!CheckOptions(options, err)) return kExitBadInput;
    int status = kExitSuccess;
    const std::optional<DiffResult> diff = Compare(options, in, err, &status);
    if (!diff.has_value()) return status;
    if (options.html == "-") {
        out << DiffPage(*diff);
    } else if (options.json) {
        out << DiffJson(*diff);
    } else {
        out << DiffText(*diff);
    }
    // A page file is written in addition to the text or JSON above, while "-" took their place.
    if (!options.html.empty() && options.html != "-") {
        // Replaced whole: the old page stays until the new one is complete.
        out.flush();
        std::string error;
        const auto write = [&](std::ostream& page) {
            page << DiffPage(*diff);
            StopIfMemoryRanOut();  // the old page stays
        };
        // A page that cannot be written turns the run into kExitBadInput, even though out already
        // has the diff.
        if (!platform::ReplaceFileContent(options.html, write, &error)) {
            Fail(err, "--html: " + error);
            return kExitBadInput;
        }
    }
    return diff->same() ? kExitSame : kExitDiffer;
}

}  // namespace host::diff
