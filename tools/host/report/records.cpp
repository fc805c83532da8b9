/*
 * Decodes the raw bytes and values a plug-in hands over into JSON objects, written straight to the
 * caller's JsonOut. The decoders of byte records check the length first; a record that fails keeps
 * its name, hex and length but gets a problem text in place of decoded fields. One that passes is
 * walked from front to back with a running offset, so the order of the steps is the layout of the
 * record. Nothing is kept between calls.
 */
#include "tools/host/report/records.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>

#include "host/ph_records.h"

namespace host {

namespace {

// The record's name, then all of it in hex and its length.
void Opening(JsonOut& out, const char* kind, const Bytes& record) {
    // The object stays open on return: the caller adds its own fields and must end it.
    out.BeginObject();
    out.Field("record", kind);
    out.Key("hex");
    out.Hex(record.data(), record.size());
    out.Field("length", record.size());
}

// A record that cannot be decoded, under the name of the record it should be.
void TooShort(JsonOut& out, const char* kind, const Bytes& record, const std::string& why) {
    Opening(out, kind, record);
    out.Field("problem", why);
    out.EndObject();
}

// Bytes [from, from + count) of a record in hex, without copying them out.
void HexSlice(JsonOut& out, JsonName key, const Bytes& record, size_t from, size_t count) {
    // There is no range check here, so callers must have compared from + count with the record's
    // size first.
    out.Key(key);
    out.Hex(record.data() + from, count);
}

}  // namespace

void WriteMask(JsonOut& out, uint32_t mask) {
    out.BeginObject();
    out.Field("mask", mask);
    out.Key("datasets");
    out.BeginArray();
    for (int bit = 0; bit < 32; ++bit) {
        // A mask of 0x12 lists 1 and 4; a mask of 0 gives an empty array.
        if ((mask >> bit) & 1u) out.Value(bit);
    }
    out.EndArray();
    out.EndObject();
}

namespace {

// The byte of the fixed block that holds the unit's position, when the block
// is long enough to have it.
void PositionByte(JsonOut& out, const Bytes& record, size_t offset, bool present) {
    out.Key("positionByte");
    if (present) {
        out.Value(record[offset]);
    } else {
        out.Null();
    }
}

// The three dataset masks that drive and special I/O records both carry.
void DatasetMasks(JsonOut& out, uint32_t used, uint32_t highPriority, uint32_t usage1) {
    out.Key("usedDatasets");
    WriteMask(out, used);
    out.Key("highPriority");
    WriteMask(out, highPriority);
    out.Key("usage1");
    WriteMask(out, usage1);
}

}  // namespace

void WriteModuleRecord(JsonOut& out, const std::vector<uint32_t>& values) {
    out.BeginObject();
    out.Field("record", "module");
    out.Key("values");
    out.BeginArray();
    // The digits overwrite the terminating zero behind the five letters, which leaves 11
    // characters for the index. to_chars adds no terminator, so the name is passed on as a view
    // with its length.
    char name[16] = "value";
    for (size_t i = 0; i < values.size(); ++i) {
        out.BeginObject();
        auto* const end = std::to_chars(name + 5, name + sizeof name, i).ptr;
        out.Field("name", std::string_view(name, static_cast<size_t>(end - name)));
        out.Field("value", values[i]);
        if (i < static_cast<size_t>(kModuleRecordValues)) {
            out.Field("definition", i);
            out.Field("kind", kModuleRecordKinds[i]);
        }
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

const char* KindCodeMeaning(uint32_t code) {
    return code == 0   ? "drive channel"
           : code == 1 ? "special I/O channel"
           : code == 3 ? "channel without sub-unit handle"
                       : "unsupported channel kind";
}

void WriteKindCode(JsonOut& out, uint32_t code) {
    out.BeginObject();
    out.Field("record", "kind code");
    out.Field("kindCode", code);
    out.Field("meaning", KindCodeMeaning(code));
    out.EndObject();
}

void WriteChannelRecord(JsonOut& out, const Bytes& record) {
    // The length must match exactly, so a longer record takes this path as well as a shorter one.
    if (record.size() != kChannelRecordBytes) {
        TooShort(out, "kind-3 channel", record, "a channel record has 4 bytes");
        return;
    }
    Opening(out, "kind-3 channel", record);
    out.Key("bytes");
    out.BeginArray();
    for (const uint8_t byte : record) out.Value(byte);
    out.EndArray();
    out.EndObject();
}

void WriteDriveRecord(JsonOut& out, const Bytes& record, std::optional<size_t> maskLength) {
    if (record.size() < kDriveRecordHeaderBytes) {
        TooShort(out, "drive", record, "shorter than the two header bytes");
        return;
    }
    const size_t fixed = record[0];
    const size_t type = record[1];
    size_t rest = record.size() - kDriveRecordHeaderBytes;
    // This check must come before the subtraction below: rest is unsigned and would wrap to a huge
    // value.
    if (rest < fixed + type + kDriveRecordMaskBytes) {
        TooShort(out, "drive", record,
                 "shorter than F + T + 5 bytes (F = " + std::to_string(fixed) +
                     ", T = " + std::to_string(type) + ")");
        return;
    }
    // The checking mask and the dataset ids share what remains. With F = 10, T = 4 and 25 bytes in
    // all, rest is 23 - 17 = 6, and a delivered mask of 4 bytes leaves 2 bytes of ids.
    rest -= fixed + type + kDriveRecordMaskBytes;
    size_t mask = maskLength.value_or(type);
    // A length that does not fit gives way to T, and T to all that remains, so that the
    // subtraction for ids cannot wrap. With rest = 6, a length of 9 becomes 4 if T is 4, but 6 if
    // T is 8.
    if (mask > rest) mask = type <= rest ? type : rest;
    const size_t ids = rest - mask;
    size_t at = kDriveRecordHeaderBytes;
    Opening(out, "drive", record);
    out.Field("F", fixed);
    out.Field("T", type);
    HexSlice(out, "fixedBlock", record, at, fixed);
    PositionByte(out, record, at + kDrivePositionByteOffset, fixed > kDrivePositionByteOffset);
    at += fixed;
    HexSlice(out, "driveType", record, at, type);
    at += type;
    HexSlice(out, "checkingMask", record, at, mask);
    at += mask;
    // These three bytes follow the checking mask, so the length chosen above also decides which
    // bytes are read here.
    DatasetMasks(out, record[at], record[at + 1], record[at + 2]);
    at += kDriveRecordMaskBytes;
    HexSlice(out, "datasetIds", record, at, ids);
    out.EndObject();
}

void WriteSpecialIORecord(JsonOut& out, const Bytes& record) {
    if (record.empty()) {
        TooShort(out, "special I/O", record, "empty");
        return;
    }
    // The cast keeps the sum within one byte: with the bias of 3, a header of 7 gives F = 10 and a
    // header of 254 wraps to 1.
    const size_t fixed = static_cast<uint8_t>(record[0] + kSpecialIOFixedLengthBias);
    if (record.size() < kSpecialIORecordHeaderBytes + kSpecialIORecordMaskBytes + fixed) {
        TooShort(out, "special I/O", record,
                 "shorter than F + 7 bytes (F = " + std::to_string(fixed) + ")");
        return;
    }
    size_t at = kSpecialIORecordHeaderBytes;
    Opening(out, "special I/O", record);
    out.Field("header", record[0]);
    out.Field("F", fixed);
    HexSlice(out, "fixedBlock", record, at, fixed);
    PositionByte(out, record, at + kSpecialIOPositionByteOffset,
                 fixed > kSpecialIOPositionByteOffset);
    at += fixed;
    auto word = [&](size_t offset) {
        // Bytes 0x01 0x02 give 258, which WriteMask lists as datasets 1 and 8.
        return static_cast<uint32_t>((record[offset] << 8) | record[offset + 1]);
    };
    DatasetMasks(out, word(at), word(at + 2), word(at + 4));
    at += kSpecialIORecordMaskBytes;
    HexSlice(out, "datasetIds", record, at, record.size() - at);
    out.EndObject();
}

}  // namespace host
