/*
 * Serves the modules of one report on demand, from byte ranges found beforehand. Open must come
 * first: it takes the index, checks version and shape, and parses the plug-in entry. Each Next
 * then parses one range through the shared buffer bytes_, which Read fills from the held text or
 * the open file.
 */
#include "tools/host/cli/diff/report_side.h"

#include <utility>

#include "tools/host/cli/host_app.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/report/report.h"

namespace host::diff {

namespace {

constexpr char kStandardInput[] = "-";

}  // namespace

void ReportSide::Fail(const std::string& text) const {
    err_ << "nx640-host: diff: " << Printable(std::string(what_) + " " + file_ + ": " + text)
         << "\n";
}

int ReportSide::status() const { return kExitBadInput; }

int ReportSide::Open(ReportIndex index) {
    index_ = std::move(index);
    // Judged before well-formedness, so a report of another version is named as such even when its
    // text breaks off later.
    if (index_.version.has_value() && *index_.version != kReportFormatVersion) {
        Fail("a report of format version " + index_.version->dump() +
             "; this nx640-host reads reports of format version " +
             std::to_string(kReportFormatVersion));
        return kExitBadInput;
    }
    // Binary, because the ranges are byte offsets and newline translation would shift them.
    if (file_ != kStandardInput) in_.open(file_, std::ios::binary);
    if (index_.wellFormed && index_.plugin.has_value() && Read(*index_.plugin)) {
        plugin_ = Json::parse(bytes_, nullptr, false);
    }
    // A plug-in entry whose bytes could not be read leaves plugin_ null, not discarded; the
    // stream's state catches that case.
    if (!index_.wellFormed || !index_.modulesArray || plugin_.is_discarded() ||
        (file_ != kStandardInput && !in_)) {
        Fail("not a report that run --json wrote (no modules, or not JSON)");
        return kExitBadInput;
    }
    return kExitSuccess;
}

bool ReportSide::Read(const ByteRange& range) {
    // The end is exclusive: a range {10, 25} gives 15 bytes from offset 10.
    const size_t size = range.end - range.begin;
    if (file_ == kStandardInput) {
        bytes_.assign(text_, range.begin, size);
        return true;
    }
    bytes_.resize(size);
    in_.seekg(static_cast<std::streamoff>(range.begin));
    in_.read(bytes_.data(), static_cast<std::streamsize>(size));
    return static_cast<bool>(in_);
}

Pulled ReportSide::Next(SideModule* module) {
    if (next_ == index_.modules.size()) return Pulled::kEnd;
    const bool read = Read(index_.modules[next_++]);
    module->report = read ? Json::parse(bytes_, nullptr, false) : Json(Json::value_t::discarded);
    module->places.reset();
    if (module->report.is_discarded()) {
        Fail("not a report that run --json wrote (no modules, or not JSON)");
        return Pulled::kFailed;
    }
    return Pulled::kModule;
}

}  // namespace host::diff
