// The stand-in registry's keys in memory: a tree of nodes whose names compare
// without regard to case (ASCII folding, which covers every name we write) and
// keep the case they were created with.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The deepest key path below HKEY_CLASSES_ROOT, in keys: the Windows
// registry's own limit.
inline constexpr size_t kMaxKeyDepth = 512;

inline constexpr uint32_t kNoSection = UINT32_MAX;

struct RegistryValue {
    DWORD type = 0;
    std::string data;  // the bytes as stored, a REG_SZ's terminating zero included
    // Where the file that the value was read from defines it (its last
    // definition): the section and the byte range of its line or lines.
    // kNoSection for a value set since.
    uint32_t section = kNoSection;
    size_t begin = 0;
    size_t end = 0;
    // Set since it was read: its line is written anew.
    bool edited = false;
};

// A key. Its destruction takes its subtree apart without recursion, so that
// no depth of keys can exhaust the stack.
struct RegistryNode {
    RegistryNode() = default;
    ~RegistryNode();
    RegistryNode(const RegistryNode&) = delete;
    RegistryNode& operator=(const RegistryNode&) = delete;
    RegistryNode(RegistryNode&& other) noexcept;
    RegistryNode& operator=(RegistryNode&& other) noexcept;

    std::string name;
    // The unnamed (default) value has the empty name.
    std::map<std::string, RegistryValue, CaseInsensitiveLess> values;
    // Enumerated in this order: sorted without regard to case, as Windows does.
    std::map<std::string, std::unique_ptr<RegistryNode>, CaseInsensitiveLess> subkeys;
    // The sections ("[key]" lines) of the file it was read from that name
    // this key, in file order; empty for a key that the file names only on
    // the way to another, or that was made since.
    std::vector<uint32_t> sections;
    // Made since the file was read: written as a section of its own.
    bool fresh = false;
    // Only while the key is taken apart: the next key waiting for it.
    std::unique_ptr<RegistryNode> nextToDismantle;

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
