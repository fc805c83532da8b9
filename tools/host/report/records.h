// What the plug-in writes into the host, decoded field by field: the module
// record and channel kind codes (unit data), the four-byte record of a kind-3
// channel, drive records and special I/O records (compiled data).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/host/json/json_out.h"
#include "tools/unittree/unit_tree.h"

namespace host {

using unittree::Bytes;

// {"mask": 5, "datasets": [0, 2]}: bit d stands for dataset entry d.
void WriteMask(JsonOut& out, uint32_t mask);

// Seven values from the module's definition values 0 to 6, named value0 to
// value6 after their position; values 3 and 5 are read as bytes.
void WriteModuleRecord(JsonOut& out, const std::vector<uint32_t>& values);
// A channel's one value of unit data, and what the code means.
void WriteKindCode(JsonOut& out, uint32_t code);
const char* KindCodeMeaning(uint32_t code);
// The kind-3 channel record: parameter 0's first four bytes, or 1 2 3 4 when
// that parameter could not be read.
void WriteChannelRecord(JsonOut& out, const Bytes& record);
// F, T, the fixed block (position byte at its byte 9), drive type, checking
// mask, three 8-bit masks and the dataset ids. The record does not say how
// long the checking mask is: maskLength is what the host delivered for the
// drive's definition 1, if known; otherwise it is taken to be T.
void WriteDriveRecord(JsonOut& out, const Bytes& record, std::optional<size_t> maskLength);
// F - 3, the fixed block (position byte at its byte 1), three 16-bit masks
// high byte first and the dataset ids.
void WriteSpecialIORecord(JsonOut& out, const Bytes& record);

}  // namespace host
