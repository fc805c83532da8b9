// The stand-in registry's keys in memory: a tree of nodes whose names compare
// without regard to case (ASCII folding, which covers every name we write) and
// keep the case they were created with.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"

namespace standin {

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

bool SameName(std::string_view a, std::string_view b);

struct RegistryValue {
    DWORD type = 0;
    std::string data;  // the bytes as stored, a REG_SZ's terminating zero included
};

struct RegistryNode {
    std::string name;
    // The unnamed (default) value has the empty name.
    std::map<std::string, RegistryValue, CaseInsensitiveLess> values;
    // Enumerated in this order: sorted without regard to case, as Windows does.
    std::map<std::string, std::unique_ptr<RegistryNode>, CaseInsensitiveLess> subkeys;

    RegistryNode* Find(std::string_view child) const;
    // The existing child of that name, or a new one.
    RegistryNode* Obtain(std::string_view child, bool* created = nullptr);
};

// The components of a backslash-separated path; empty components (a doubled
// or trailing backslash) are skipped, as Windows does. The caller refuses a
// leading backslash before splitting.
std::vector<std::string> SplitKeyPath(std::string_view path);

// The node at path below root, or null.
RegistryNode* FindPath(RegistryNode& root, const std::vector<std::string>& path);

}  // namespace standin
