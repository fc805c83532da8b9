// The names of the units, which are checked once the whole file is read:
// every unit's name is its own, and every fault that names a unit names one
// that exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/name_list.h"
#include "tools/host/config/reader/config_reader.h"
#include "tools/host/config/reader/first_names.h"
#include "tools/host/config/reader/text_places.h"

namespace host {

// A fault whose unit is looked up once every unit's name is known.
struct PendingFault {
    FaultConfig fault;
    bool good = true;
    bool named = false;  // fault.unit is to be looked up
    TextPlace unitAt;
    std::string path;  // of the fault, when named
};

class UnitNames {
  public:
    // With keepNames, the names are kept here as the modules end (a module
    // handed over may lose its values, names included).
    explicit UnitNames(bool keepNames) : keepNames_(keepNames) {}

    // A unit starts, the element `index` of its list in the model, in the
    // unit `parent` (for a channel or a sub-unit): its number, which counts
    // the units started before it in the file.
    size_t Start(UnitLevel level, size_t parent, size_t index);
    // The unit's name starts there.
    void Named(size_t unit, const TextPlace& at) { nameAt_[unit] = at; }
    // A module ends: with keepNames, its units' names are kept.
    void ModuleRead(const UnitConfig& module);

    // Every name is a unit's own, and each fault's unit exists; the good
    // faults go to *good, in their order.
    void Check(const std::vector<UnitConfig>& modules, std::vector<PendingFault>* faults,
               std::vector<FaultConfig>* good, std::vector<ReadError>* errors) const;

    // The names kept, in the order the units started.
    NameList TakeKept() { return std::move(kept_); }

  private:
    // A unit's path as its indexes: module, channel, sub-unit.
    struct UnitSite {
        UnitLevel level = UnitLevel::kModule;
        uint32_t at[3] = {0, 0, 0};
    };
    static std::string UnitPath(const UnitSite& site);
    // Every unit's name, in the order units started.
    std::vector<std::string_view> Names(const std::vector<UnitConfig>& modules) const;
    // Notes where each name is first given, with an error at every later
    // unit that gives it again.
    void CheckUnique(const std::vector<std::string_view>& names, FirstNames* first,
                     std::vector<ReadError>* errors) const;

    bool keepNames_;
    // Per unit, in the order units start: where its name starts, where the
    // unit sits, and (with keepNames_) its name.
    std::vector<TextPlace> nameAt_;  // line 0: the unit has no good name
    std::vector<UnitSite> sites_;
    NameList kept_;
};

}  // namespace host
