// The host calls of one pass, taken from a recorded run and issued again
// against the same host without the plug-in: the cost of the host calls
// alone, the floor under what the plug-in can cost.
#pragma once

#include <cstdint>
#include <vector>

#include "host/ph_host.h"
#include "tools/unittree/tree_host.h"

namespace nx640bench {

class HostCallScript {
  public:
    // The calls as the host recorded them (TreeHost with recording on).
    explicit HostCallScript(const std::vector<unittree::HostCall>& calls);

    // Issues every call, in order, with the recorded arguments, through the
    // host's interfaces, as the plug-in does. Returns the OR of the statuses
    // and results, so that nothing can be left out.
    int32_t Replay(IPhUnitTree* tree, IPhMessageLog* log) const;

    size_t size() const { return steps_.size(); }

  private:
    struct Step {
        unittree::HostOp op;
        UnitId unit;
        int32_t index;
        int32_t kind;
        uint32_t number;  // status word written, count of values or bytes
        uint32_t offset;  // into the pool of values, bytes or texts
        int32_t code;
        uint16_t messageValues[3];
        UnitLocation location;
    };
    std::vector<Step> steps_;
    std::vector<uint32_t> values_;
    std::vector<uint8_t> bytes_;
    std::vector<char> texts_;
};

}  // namespace nx640bench
