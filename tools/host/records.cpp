/*
 * Turns the raw bytes and numbers that a plug-in wrote into JSON objects with named fields. The
 * byte decoders check the record's length first and answer an object with a "problem" field when
 * it does not fit, so the code after that check can index and slice without further tests. In
 * drive and special I/O records a cursor, at, then walks from front to back, and its steps must
 * keep the order of the layout. Masks go through MaskJson, byte runs through Hex.
 */
#include "tools/host/records.h"

#include <cstdio>
#include <utility>

namespace host {

namespace {

// Indexed by definition number. ModuleRecordJson reads it for i below 7, so the array's size and
// that bound have to change together.
constexpr int32_t kModuleRecordKinds[7] = {1, 1, 1, 0, 1, 0, 1};

std::string Hex(const uint8_t* bytes, size_t count) {
    // By hand rather than with snprintf: reports and saved files print every
    // byte the plug-in writes this way.
    static const char kDigits[] = "0123456789abcdef";
    // Three characters a byte less the last space: 3 bytes give 8 characters. Zero bytes need
    // their own case, since 0 * 3 - 1 would wrap to a huge size_t. The fill supplies the spaces
    // between the digit pairs.
    std::string text(count == 0 ? 0 : count * 3 - 1, ' ');
    for (size_t i = 0; i < count; ++i) {
        text[3 * i] = kDigits[bytes[i] >> 4];
        text[3 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Bytes [from, from + count) of a record in hex, without copying them out.
std::string HexSlice(const Bytes& bytes, size_t from, size_t count) {
    // There is no bounds check here: the caller must have shown that from + count lies within the
    // record. A count of 0 at the record's end gives an empty string.
    return Hex(bytes.data() + from, count);
}

// A record that cannot be decoded, under the name of the record it should be.
Json TooShort(const char* kind, const Bytes& record, const std::string& why) {
    return {
        {"record", kind}, {"hex", HexBytes(record)}, {"length", record.size()}, {"problem", why}};
}

}  // namespace

std::string HexBytes(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

// digits is a minimum width, not a limit: 5 with 4 digits gives "0x0005", 0x1234 with 2 digits
// gives "0x1234".
std::string HexWord(uint32_t value, int digits) {
    // What "0x%0*x" prints, without snprintf: a report prints many of them.
    static const char kDigits[] = "0123456789abcdef";
    int length = 1;
    while (length < 8 && (value >> (4 * length)) != 0) ++length;
    if (digits > length) length = digits;
    std::string text(static_cast<size_t>(length) + 2, '0');
    text[1] = 'x';
    // Stops after eight digits, because shifting a 32-bit value by 32 or more is undefined. Places
    // beyond the eighth keep the '0' of the fill.
    for (int i = 0; i < length && i < 8; ++i) {
        text[text.size() - 1 - static_cast<size_t>(i)] = kDigits[(value >> (4 * i)) & 0x0F];
    }
    return text;
}

// The value must already be an object, since get_ref throws for a null or an array.
void MakeRoom(Json* object, size_t members) { object->get_ref<Json::object_t&>().reserve(members); }

Json MaskJson(uint32_t mask) {
    Json datasets = Json::array();
    datasets.get_ref<Json::array_t&>().reserve(static_cast<size_t>(__builtin_popcount(mask)));
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask >> bit) & 1u) datasets.push_back(bit);
    }
    Json out = Json::object();
    MakeRoom(&out, 2);
    out["mask"] = mask;
    out["datasets"] = std::move(datasets);
    return out;
}

Json ModuleRecordJson(const std::vector<uint32_t>& values) {
    Json fields = Json::array();
    for (size_t i = 0; i < values.size(); ++i) {
        Json field = {{"name", "value" + std::to_string(i)}, {"value", values[i]}};
        MakeRoom(&field, 4);
        // Values past the seventh have no definition to name and get just their name and value.
        if (i < 7) {
            field["definition"] = i;
            field["kind"] = kModuleRecordKinds[i];
        }
        fields.push_back(field);
    }
    return {{"record", "module"}, {"values", fields}};
}

Json KindCodeJson(uint32_t code) {
    const char* meaning = code == 0   ? "drive channel"
                          : code == 1 ? "special I/O channel"
                          : code == 3 ? "channel without sub-unit handle"
                                      : "unsupported channel kind";
    return {{"record", "kind code"}, {"kindCode", code}, {"meaning", meaning}};
}

Json ChannelRecordJson(const Bytes& record) {
    if (record.size() != 4)
        return TooShort("kind-3 channel", record, "a channel record has 4 bytes");
    return {{"record", "kind-3 channel"},
            {"hex", HexBytes(record)},
            {"length", record.size()},
            {"bytes", {record[0], record[1], record[2], record[3]}}};
}

Json DriveRecordJson(const Bytes& record, std::optional<size_t> maskLength) {
    if (record.size() < 2) return TooShort("drive", record, "shorter than the two header bytes");
    const size_t fixed = record[0];
    const size_t type = record[1];
    size_t rest = record.size() - 2;
    if (rest < fixed + type + 3) {
        return TooShort("drive", record,
                        "shorter than F + T + 5 bytes (F = " + std::to_string(fixed) +
                            ", T = " + std::to_string(type) + ")");
    }
    // What is left is the checking mask and the ids together. With 20 bytes, F = 10 and T = 2,
    // rest goes from 18 to 3, so a mask of 2 bytes leaves 1 byte of ids.
    rest -= fixed + type + 3;
    size_t mask = maskLength.value_or(type);
    // A delivered length that does not fit gives way to T, or to what is left when T does not fit
    // either. This keeps mask at or below rest, so that the subtraction for ids cannot wrap.
    if (mask > rest) mask = type <= rest ? type : rest;
    const size_t ids = rest - mask;
    size_t at = 2;
    Json out = {{"record", "drive"}, {"hex", HexBytes(record)}, {"length", record.size()}};
    MakeRoom(&out, 14);
    out["F"] = fixed;
    out["T"] = type;
    out["fixedBlock"] = HexSlice(record, at, fixed);
    out["positionByte"] = fixed >= 10 ? Json(record[at + 9]) : Json(nullptr);
    at += fixed;
    out["driveType"] = HexSlice(record, at, type);
    at += type;
    out["checkingMask"] = HexSlice(record, at, mask);
    at += mask;
    out["usedDatasets"] = MaskJson(record[at]);
    out["highPriority"] = MaskJson(record[at + 1]);
    out["usage1"] = MaskJson(record[at + 2]);
    at += 3;
    out["datasetIds"] = HexSlice(record, at, ids);
    return out;
}

Json SpecialIORecordJson(const Bytes& record) {
    if (record.empty()) return TooShort("special I/O", record, "empty");
    // The sum is cut to eight bits: a header of 7 gives F = 10, and a header of 254 gives F = 1.
    const size_t fixed = static_cast<uint8_t>(record[0] + 3);
    if (record.size() < 7 + fixed) {
        return TooShort("special I/O", record,
                        "shorter than F + 7 bytes (F = " + std::to_string(fixed) + ")");
    }
    size_t at = 1;
    Json out = {{"record", "special I/O"}, {"hex", HexBytes(record)}, {"length", record.size()}};
    MakeRoom(&out, 11);
    out["header"] = record[0];
    out["F"] = fixed;
    out["fixedBlock"] = HexSlice(record, at, fixed);
    out["positionByte"] = fixed >= 2 ? Json(record[at + 1]) : Json(nullptr);
    at += fixed;
    // Bytes 01 02 give 0x0102 = 258, which MaskJson lists as datasets 1 and 8.
    auto word = [&](size_t offset) {
        return static_cast<uint32_t>((record[offset] << 8) | record[offset + 1]);
    };
    out["usedDatasets"] = MaskJson(word(at));
    out["highPriority"] = MaskJson(word(at + 2));
    out["usage1"] = MaskJson(word(at + 4));
    at += 6;
    out["datasetIds"] = HexSlice(record, at, record.size() - at);
    return out;
}

}  // namespace host
