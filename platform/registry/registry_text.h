// The stand-in registry's file format: the .reg export format of regedit,
// version REGEDIT4, for the one hive the stand-in keeps.
//
//   REGEDIT4
//
//   [HKEY_CLASSES_ROOT\CLSID\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}]
//   @="PhNX640RK"
//
// One section per key, a blank line after each. Texts are quoted, with
// backslash and double quote escaped as \\ and \". A REG_SZ value is written
// as text when it is one text with its terminating zero and no line break;
// other data is written as dword:xxxxxxxx (a four-byte REG_DWORD), hex:bytes
// (REG_BINARY) or hex(type):bytes. The reader also takes a UTF-8 byte order
// mark, CRLF line ends, ';' comment lines, blank lines, and hex lists
// continued on the next line after a backslash. Key paths deeper than
// kMaxKeyDepth are refused.
//
// A file that was read is written back as it was, except where the tree has
// changed: sections of deleted keys go, the line of a changed value is
// written anew in its place, a new value goes after its key's last value, and
// new keys go at the end, each with every value. Comments, blank lines, the
// order of keys, the byte order mark and the line ends of what did not change
// stay; new lines take the line end of the file's first line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_model.h"

namespace standin {

inline constexpr char kClassesRootName[] = "HKEY_CLASSES_ROOT";

// What a file looked like when it was read, so that what did not change can
// be written back byte for byte. The tree's nodes and values refer to its
// sections by index.
struct RegFileLayout {
    // The file's bytes; empty for a file that did not exist, whose tree is
    // then written whole, every key in a section of its own.
    std::string text;
    std::string lineEnd = "\n";
    // Where the first section begins: the header, and anything before the
    // first key, are kept as they are.
    size_t preambleEnd = 0;
    struct Section {
        size_t begin = 0;      // its "[key]" line
        size_t valuesEnd = 0;  // after its last value line (after the header when none)
        size_t end = 0;        // where the next section begins, or the end of the text
    };
    std::vector<Section> sections;
};

// The whole file for the tree below root (the HKEY_CLASSES_ROOT node), as
// read into layout and changed since.
std::string FormatRegText(const RegistryNode& root, const RegFileLayout& layout);
// The whole file for the tree alone, every key in a section of its own.
std::string FormatRegText(const RegistryNode& root);

struct RegTextError {
    int line = 0;  // 1-based
    std::string message;
};

// Reads text into root; keys and values already there are overwritten by
// those of the text (so one file can be read over another). False on the
// first fault, with its line and what is wrong; root then holds what was
// read before it. With layout (and an empty root), records where each key and
// value is, for FormatRegText; layout->text is left for the caller to fill.
bool ParseRegText(std::string_view text, RegistryNode& root, RegTextError* error,
                  RegFileLayout* layout = nullptr);

// Whether FormatRegText can write a key or value of this name so that
// ParseRegText reads it back: no line break and no zero byte.
bool WritableName(std::string_view name);

// One value's line ("@=..." or "\"name\"=..."), ended with lineEnd.
void AppendValueLine(std::string& out, std::string_view name, const RegistryValue& value,
                     std::string_view lineEnd);

}  // namespace standin
