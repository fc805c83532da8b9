/*
 * Numbers the units as they start and, once all are known, reports names given twice and faults
 * that name no unit. Start, ModuleRead and Names must follow one depth-first order, parent before
 * children, because a unit's number is its index into places, sites and names alike. Check comes
 * last, so a fault may name a unit that starts after it.
 */
#include "tools/host/config/reader/unit_names.h"

#include <functional>

#include "tools/host/config/reader/echo_text.h"
#include "tools/host/config/reader/json_follower.h"
#include "tools/host/config/reader/json_path.h"

namespace host {

size_t UnitNames::Start(UnitLevel level, size_t parent, size_t index) {
    nameAt_.push_back({0, 0, 0});
    UnitSite site;
    if (level != UnitLevel::kModule) site = sites_[parent];
    site.level = level;
    // The level's value picks the slot that UnitPath reads, so the levels must count 0, 1, 2.
    // Sub-unit 1 of channel 2 in module 0 gets {0, 2, 1}, the first two copied from its parent.
    site.at[static_cast<int>(level)] = static_cast<uint32_t>(index);
    sites_.push_back(site);
    return nameAt_.size() - 1;
}

void UnitNames::ModuleRead(const UnitConfig& module) {
    if (!keepNames_) return;
    // Kept even when empty: a skipped name would shift every later one to a wrong number.
    kept_.push_back(module.name);
    for (const UnitConfig& child : module.children) ModuleRead(child);
}

std::string UnitNames::UnitPath(const UnitSite& site) {
    std::string path = ElementPath("$.modules", site.at[0]);
    if (site.level != UnitLevel::kModule) path = ElementPath(path + ".channels", site.at[1]);
    if (site.level == UnitLevel::kSubUnit) path = ElementPath(path + ".units", site.at[2]);
    return path;
}

std::vector<std::string_view> UnitNames::Names(const std::vector<UnitConfig>& modules) const {
    std::vector<std::string_view> names;
    names.reserve(nameAt_.size());
    if (keepNames_) {
        for (size_t unit = 0; unit < kept_.size(); ++unit) names.push_back(kept_[unit]);
        return names;
    }
    const std::function<void(const UnitConfig&)> visit = [&](const UnitConfig& unit) {
        names.push_back(unit.name);
        for (const UnitConfig& child : unit.children) visit(child);
    };
    for (const UnitConfig& module : modules) visit(module);
    return names;
}

void UnitNames::CheckUnique(const std::vector<std::string_view>& names, FirstNames* first,
                            std::vector<ReadError>* errors) const {
    for (size_t own = 0; own < names.size(); ++own) {
        if (nameAt_[own].line == 0) continue;  // not a name
        // For the names A, B, A, unit 2 gets 0 back, and the error stands at unit 2 and quotes the
        // place of unit 0.
        const size_t before = first->Add(own);
        if (before == FirstNames::kNone) continue;
        ReadError error;
        error.place = nameAt_[own];
        error.path = UnitPath(sites_[own]) + ".name";
        error.what = "duplicate unit name " + Quoted(names[own]) + ": already used at ";
        error.quoted = nameAt_[before];
        error.quotedSuffix = " (" + UnitPath(sites_[before]) + ".name)";
        errors->push_back(std::move(error));
    }
}

void UnitNames::Check(const std::vector<UnitConfig>& modules, std::vector<PendingFault>* faults,
                      std::vector<FaultConfig>* good, std::vector<ReadError>* errors) const {
    const std::vector<std::string_view> names = Names(modules);
    FirstNames first(names, names.size());
    CheckUnique(names, &first, errors);
    for (PendingFault& pending : *faults) {
        // Looked up even when the fault is already bad, so that its unknown unit is reported too.
        if (pending.named && !first.Contains(pending.fault.unit)) {
            AddError(errors, pending.unitAt, MemberPath(pending.path, "unit"),
                     "no unit is named " + Quoted(pending.fault.unit));
            pending.good = false;
        }
        if (pending.good) good->push_back(std::move(pending.fault));
    }
}

}  // namespace host
