/*
 * Pulls modules from two sources in turn, pairs them by name and collects the differences in one
 * result. CompareSides drives a Pairing: Pull reduces each report to its events, and Match either
 * compares the module with one waiting on the other side or leaves it waiting. Add counts what is
 * unchanged and keeps the rest with its output place. Finish must come last, since it takes the
 * leftovers as one-sided, sorts the changes and moves the result out.
 */
#include "tools/host/cli/diff/side_comparison.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host::diff {

namespace {

enum SideIndex : size_t { kOld = 0, kNew = 1 };

struct Waiting {
    ModuleEvents events;
    size_t index = 0;  // among its side's modules
};

// Where a changed module goes in the output: the new side's modules in its
// order, then the old side's alone in theirs.
struct OutputPlace {
    bool oldOnly = false;
    size_t index = 0;
    // With old A, B, C and new C, A, D, all changed, the places are C {false, 0}, A {false, 1}, D
    // {false, 2} and B {true, 1}, so they come out as C, A, D, B.
    bool operator<(const OutputPlace& other) const {
        return oldOnly != other.oldOnly ? !oldOnly : index < other.index;
    }
};

class Pairing {
  public:
    Pairing(const DiffScope& scope, bool placed) : scope_(scope), placed_(placed) {}

    // The side's next module, matched or left waiting; *open turns false
    // once the side has no more, *failed true when it failed.
    void Pull(ModuleSource& source, SideIndex side, bool* open, bool* failed) {
        switch (source.Next(&pulled_)) {
            case Pulled::kEnd:
                *open = false;
                return;
            case Pulled::kFailed:
                *failed = true;
                return;
            case Pulled::kModule:
                break;
        }
        const ModulePlaces* places =
            placed_ && pulled_.places.has_value() ? &*pulled_.places : nullptr;
        Waiting module{Rearrange(pulled_.report, places), count_[side]++};
        // Frees the parsed report before the comparison, which needs only the rearranged events.
        pulled_ = SideModule();
        Match(side, std::move(module));
    }

    // The modules no match came for, and the diff.
    DiffResult Finish() {
        for (auto& [name, modules] : waiting_[kNew]) {
            for (const Waiting& module : modules) {
                Add({false, module.index}, CompareModule(name, kAbsent, module.events, scope_));
            }
        }
        for (auto& [name, modules] : waiting_[kOld]) {
            for (const Waiting& module : modules) {
                Add({true, module.index}, CompareModule(name, module.events, kAbsent, scope_));
            }
        }
        // The waiting maps have no order and matches come as the pulls allow, so the output order
        // is made here from the places.
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [place, change] : changes_) result_.modules.push_back(std::move(change));
        changes_.clear();
        return std::move(result_);
    }

  private:
    inline static const ModuleEvents kAbsent;

    // A name waits on one side at most, because an arrival first uses up what the other side has
    // waiting. Taking the front pairs repeated names in order. An emptied queue is erased at once,
    // so a name that is found has a front, and Finish sees only unmatched modules.
    void Match(SideIndex side, Waiting module) {
        const SideIndex other = side == kOld ? kNew : kOld;
        const auto found = waiting_[other].find(module.events.name);
        if (found == waiting_[other].end()) {
            // Copied first, because the module that holds the name is moved into the queue.
            std::string name = module.events.name;
            waiting_[side][name].push_back(std::move(module));
            return;
        }
        Waiting match = std::move(found->second.front());
        found->second.pop_front();
        if (found->second.empty()) waiting_[other].erase(found);
        const Waiting& old = side == kOld ? module : match;
        const Waiting& now = side == kOld ? match : module;
        Add({false, now.index}, CompareModule(now.events.name, old.events, now.events, scope_));
    }

    void Add(OutputPlace place, ModuleChange module) {
        // Counted for changed modules as well. A module on one side only is kept below even with
        // no units or passes to show.
        result_.unchangedUnits += module.unchangedUnits;
        if (module.presence == Presence::kBoth && module.units.empty() && module.passes.empty()) {
            ++result_.unchangedModules;
        } else {
            changes_.emplace_back(place, std::move(module));
        }
    }

    const DiffScope& scope_;
    const bool placed_;
    SideModule pulled_;
    size_t count_[2] = {0, 0};
    std::unordered_map<std::string, std::deque<Waiting>> waiting_[2];
    std::vector<std::pair<OutputPlace, ModuleChange>> changes_;
    DiffResult result_;
};

}  // namespace

std::optional<DiffResult> CompareSides(ModuleSource& before, ModuleSource& after,
                                       const DiffScope& scope, int* status) {
    // Places count only where both sides know them.
    const bool placed = std::string(before.kind()) == "configuration" &&
                        std::string(after.kind()) == "configuration";
    Pairing pairing(scope, placed);
    bool open[2] = {true, true};
    bool failed = false;
    while (open[kOld] || open[kNew]) {
        if (open[kOld]) pairing.Pull(before, kOld, &open[kOld], &failed);
        // Checked after each pull, so that the status comes from the source that failed.
        if (failed) {
            *status = before.status();
            return std::nullopt;
        }
        if (open[kNew]) pairing.Pull(after, kNew, &open[kNew], &failed);
        if (failed) {
            *status = after.status();
            return std::nullopt;
        }
    }
    DiffResult result = pairing.Finish();
    result.before.plugin = before.plugin();
    result.before.kind = before.kind();
    result.after.plugin = after.plugin();
    result.after.kind = after.kind();
    return result;
}

}  // namespace host::diff
