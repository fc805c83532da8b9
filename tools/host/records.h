// What the plug-in writes into the host, decoded field by field: the module
// record and channel kind codes (unit data), the four-byte record of a kind-3
// channel, drive records and special I/O records (compiled data).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/host/json_value.h"
#include "tools/unittree/unit_tree.h"

namespace host {

using unittree::Bytes;

std::string HexBytes(const Bytes& bytes);
// Room for that many members in a JSON object, so that adding them one by
// one does not copy the ones already there (a member's key is const, so a
// growing object copies its members, values and all, rather than moving
// them).
void MakeRoom(Json* object, size_t members);
std::string HexWord(uint32_t value, int digits);
// {"mask": 5, "datasets": [0, 2]}: bit d stands for dataset entry d.
Json MaskJson(uint32_t mask);

// Seven values from the module's definition values 0 to 6, named value0 to
// value6 after their position; values 3 and 5 are read as bytes.
Json ModuleRecordJson(const std::vector<uint32_t>& values);
// A channel's one value of unit data.
Json KindCodeJson(uint32_t code);
// The kind-3 channel record: parameter 0's first four bytes, or 1 2 3 4 when
// that parameter could not be read.
Json ChannelRecordJson(const Bytes& record);
// F, T, the fixed block (position byte at its byte 9), drive type, checking
// mask, three 8-bit masks and the dataset ids. The record does not say how
// long the checking mask is: maskLength is what the host delivered for the
// drive's definition 1, if known; otherwise it is taken to be T.
Json DriveRecordJson(const Bytes& record, std::optional<size_t> maskLength);
// F - 3, the fixed block (position byte at its byte 1), three 16-bit masks
// high byte first and the dataset ids.
Json SpecialIORecordJson(const Bytes& record);

}  // namespace host
