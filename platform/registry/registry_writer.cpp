// Writing the stand-in registry's tree as .reg text, keeping what did not
// change of the file it was read from (registry_text.h).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/registry_text.h"

namespace standin {

namespace {

using NamedValue = std::pair<const std::string, RegistryValue>;

// A value whose line is written anew in its place.
struct Replacement {
    size_t begin;
    size_t end;
    const NamedValue* value;
};

// A value that its key's file did not have, written after the key's last
// value line.
struct Addition {
    uint32_t section;
    const NamedValue* value;
};

// A key written in a section of its own at the end.
struct NewSection {
    std::string path;
    const RegistryNode* node;
    bool written;  // false for one that turned out to be named by a key below it
};

// What the tree asks of the file, found in one walk over it.
struct Plan {
    std::vector<bool> live;  // per section of the layout: its key is still there
    std::vector<Replacement> replacements;
    std::vector<Addition> additions;
    std::vector<NewSection> newSections;
};

// The sections that name the key in the layout's file; none when the tree is
// written whole, whatever file it was read from.
const std::vector<uint32_t>& SectionsOf(const RegistryNode& node, bool wholeTree) {
    static const std::vector<uint32_t> kNone;
    return wholeTree ? kNone : node.sections;
}

// Whether a key without a section of its own must get one whatever lies
// below it: it was made since, or holds values, or the file is new.
bool NeedsOwnSection(const RegistryNode& node, bool wholeTree) {
    return wholeTree || node.fresh || !node.values.empty();
}

void PlanValues(const RegistryNode& node, bool wholeTree, Plan& plan) {
    const std::vector<uint32_t>& sections = SectionsOf(node, wholeTree);
    if (sections.empty()) return;  // its new section holds every value
    for (const NamedValue& entry : node.values) {
        const RegistryValue& value = entry.second;
        if (value.section == kNoSection) {
            plan.additions.push_back({sections.back(), &entry});
        } else if (value.edited) {
            plan.replacements.push_back({value.begin, value.end, &entry});
        }
    }
}

// Walks the tree depth first without recursion. A key that the file names
// only on the way to others keeps being named so, unless every key below it
// is gone: then it gets a section of its own, so that it stays.
Plan MakePlan(const RegistryNode& root, const RegFileLayout& layout) {
    Plan plan;
    plan.live.assign(layout.sections.size(), false);
    const bool wholeTree = layout.text.empty();
    struct Frame {
        const RegistryNode* node;
        std::map<std::string, std::unique_ptr<RegistryNode>, CaseInsensitiveLess>::const_iterator
            next;
        size_t pathLength;  // of the path before this key's name was added
        size_t pending;     // its entry in newSections, or SIZE_MAX
        bool writtenBelow;  // a key below it is written
    };
    std::string path = kClassesRootName;
    std::vector<Frame> stack;
    for (uint32_t section : SectionsOf(root, wholeTree)) plan.live[section] = true;
    PlanValues(root, wholeTree, plan);
    if (SectionsOf(root, wholeTree).empty() && !root.values.empty()) {
        plan.newSections.push_back({path, &root, true});
    }
    stack.push_back({&root, root.subkeys.begin(), path.size(), SIZE_MAX, false});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->subkeys.end()) {
            const Frame done = top;
            stack.pop_back();
            path.resize(done.pathLength);
            bool written = !SectionsOf(*done.node, wholeTree).empty();
            if (done.pending != SIZE_MAX) {
                NewSection& own = plan.newSections[done.pending];
                // Named so far only on the way to keys below: with all of
                // them gone it needs a section of its own to stay.
                if (!done.writtenBelow) own.written = true;
                written = own.written;
            }
            if (!stack.empty() && (written || done.writtenBelow)) stack.back().writtenBelow = true;
            continue;
        }
        const RegistryNode& child = *top.next->second;
        ++top.next;
        const size_t before = path.size();
        path += '\\';
        path += child.name;
        const std::vector<uint32_t>& sections = SectionsOf(child, wholeTree);
        for (uint32_t section : sections) plan.live[section] = true;
        PlanValues(child, wholeTree, plan);
        size_t pending = SIZE_MAX;
        if (sections.empty()) {
            pending = plan.newSections.size();
            plan.newSections.push_back({path, &child, NeedsOwnSection(child, wholeTree)});
        }
        stack.push_back({&child, child.subkeys.begin(), before, pending, false});
    }
    std::sort(plan.replacements.begin(), plan.replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.begin < b.begin; });
    std::stable_sort(plan.additions.begin(), plan.additions.end(),
                     [](const Addition& a, const Addition& b) { return a.section < b.section; });
    return plan;
}

// A line end first when the text so far ends in the middle of a line (a file
// whose last line has none). A carriage return there is a line end that lost
// its line feed: the reader took it as one, so it is completed rather than
// followed by another, which would leave a stray carriage return on a line.
void EndLine(std::string& out, const std::string& lineEnd) {
    if (out.empty() || out.back() == '\n') return;
    if (out.back() == '\r') {
        out += '\n';
    } else {
        out += lineEnd;
    }
}

}  // namespace

std::string FormatRegText(const RegistryNode& root, const RegFileLayout& layout) {
    const Plan plan = MakePlan(root, layout);
    const std::string& text = layout.text;
    const std::string& lineEnd = layout.lineEnd;
    std::string out;
    if (text.empty()) {
        out = "REGEDIT4" + lineEnd + lineEnd;
    } else {
        out.reserve(text.size());
        out.append(text, 0, layout.preambleEnd);
    }
    auto replacement = plan.replacements.begin();
    auto addition = plan.additions.begin();
    for (uint32_t index = 0; index < layout.sections.size(); ++index) {
        const RegFileLayout::Section& section = layout.sections[index];
        if (!plan.live[index]) continue;
        size_t copied = section.begin;
        // Values replaced in this section, in file order.
        for (; replacement != plan.replacements.end() && replacement->begin < section.end;
             ++replacement) {
            out.append(text, copied, replacement->begin - copied);
            EndLine(out, lineEnd);
            AppendValueLine(out, replacement->value->first, replacement->value->second, lineEnd);
            copied = replacement->end;
        }
        out.append(text, copied, section.valuesEnd - copied);
        for (; addition != plan.additions.end() && addition->section == index; ++addition) {
            EndLine(out, lineEnd);
            AppendValueLine(out, addition->value->first, addition->value->second, lineEnd);
        }
        out.append(text, section.valuesEnd, section.end - section.valuesEnd);
    }
    for (const NewSection& section : plan.newSections) {
        if (!section.written) continue;
        EndLine(out, lineEnd);
        out += '[';
        out += section.path;
        out += ']';
        out += lineEnd;
        for (const NamedValue& entry : section.node->values) {
            AppendValueLine(out, entry.first, entry.second, lineEnd);
        }
        out += lineEnd;
    }
    return out;
}

std::string FormatRegText(const RegistryNode& root) { return FormatRegText(root, RegFileLayout{}); }

}  // namespace standin
