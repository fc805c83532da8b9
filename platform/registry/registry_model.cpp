// Case-insensitive names and path lookups of the stand-in registry.
#include "platform/registry/registry_model.h"

#include <algorithm>

namespace standin {

namespace {

// Only ASCII letters fold, whatever the locale; other bytes, such as those of UTF-8 sequences,
// compare exactly.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    // Compared as unsigned char, so that bytes from 0x80 up sort after ASCII whether or not plain
    // char is signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(Fold(x)) < static_cast<unsigned char>(Fold(y));
    });
}

bool SameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Fold(x) == Fold(y); });
}

namespace {

// Takes every subkey below node apart, each with no subkeys left when it
// goes. The keys waiting for it are chained through their own
// nextToDismantle, so that this needs no memory: it runs in destructors.
void DismantleSubkeys(RegistryNode& node) {
    // Head of a linked list that owns each key still to be freed.
    std::unique_ptr<RegistryNode> pending;
    auto chainSubkeys = [&pending](RegistryNode& parent) {
        for (auto& entry : parent.subkeys) {
            if (!entry.second) continue;
            entry.second->nextToDismantle = std::move(pending);
            pending = std::move(entry.second);
        }
        parent.subkeys.clear();
    };
    chainSubkeys(node);
    while (pending) {
        // The rest of the chain is detached from next before next goes; otherwise its destructor
        // would free the chain recursively. With its subkeys chained too, next dies childless, so
        // a deep path such as a\b\c is freed one key at a time without deepening the stack.
        std::unique_ptr<RegistryNode> next = std::move(pending);
        pending = std::move(next->nextToDismantle);
        chainSubkeys(*next);
    }
}

}  // namespace

RegistryNode::~RegistryNode() { DismantleSubkeys(*this); }

// nextToDismantle is not taken over: it has a meaning only while DismantleSubkeys runs.
RegistryNode::RegistryNode(RegistryNode&& other) noexcept
    : name(std::move(other.name)),
      values(std::move(other.values)),
      subkeys(std::move(other.subkeys)),
      sections(std::move(other.sections)),
      fresh(other.fresh) {}

RegistryNode& RegistryNode::operator=(RegistryNode&& other) noexcept {
    if (this != &other) {
        DismantleSubkeys(*this);
        name = std::move(other.name);
        values = std::move(other.values);
        subkeys = std::move(other.subkeys);
        sections = std::move(other.sections);
        fresh = other.fresh;
    }
    return *this;
}

RegistryNode* RegistryNode::Find(std::string_view child) const {
    auto found = subkeys.find(child);
    return found == subkeys.end() ? nullptr : found->second.get();
}

// An existing subkey is returned as it is, with the spelling already in its name; created may be
// null.
RegistryNode* RegistryNode::Obtain(std::string_view child, bool* created) {
    if (RegistryNode* existing = Find(child)) {
        if (created != nullptr) *created = false;
        return existing;
    }
    auto node = std::make_unique<RegistryNode>();
    node->name = std::string(child);
    // Stays valid after the move below, which hands over ownership but leaves the node where it
    // is.
    RegistryNode* raw = node.get();
    subkeys.emplace(raw->name, std::move(node));
    if (created != nullptr) *created = true;
    return raw;
}

// Empty parts are dropped, so "a\\b\" with a doubled and a trailing backslash gives "a" and "b",
// and an empty path gives no parts.
std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Creates nothing: the first missing part ends the search with null. An empty path gives root
// itself.
RegistryNode* FindPath(RegistryNode& root, const std::vector<std::string>& path) {
    RegistryNode* node = &root;
    for (const std::string& part : path) {
        node = node->Find(part);
        if (node == nullptr) return nullptr;
    }
    return node;
}

}  // namespace standin
