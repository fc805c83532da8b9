// The stand-in registry's file format: the .reg export format of regedit,
// version REGEDIT4, for the one hive the stand-in keeps.
//
//   REGEDIT4
//
//   [HKEY_CLASSES_ROOT\CLSID\{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}]
//   @="PhNX640RK"
//
// One section per key, every key of the tree written (intermediate ones with
// no values too), a blank line after each. Texts are quoted, with backslash and
// double quote escaped as \\ and \". A REG_SZ value is written as text when it
// is one text with its terminating zero and no line break; other data is
// written as dword:xxxxxxxx (a four-byte REG_DWORD), hex:bytes (REG_BINARY) or
// hex(type):bytes. The reader also takes CRLF line ends, ';' comment lines,
// blank lines, and hex lists continued on the next line after a backslash.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry_model.h"

namespace standin {

inline constexpr char kClassesRootName[] = "HKEY_CLASSES_ROOT";

// The whole file for the tree below root (the HKEY_CLASSES_ROOT node).
std::string FormatRegText(const RegistryNode& root);

struct RegTextError {
    int line = 0;  // 1-based
    std::string message;
};

// Reads text into root, which should be empty. False on the first fault, with
// its line and what is wrong; root then holds what was read before it.
bool ParseRegText(std::string_view text, RegistryNode& root, RegTextError* error);

// Whether FormatRegText can write a key or value of this name so that
// ParseRegText reads it back: no line break and no zero byte.
bool WritableName(std::string_view name);

}  // namespace standin
