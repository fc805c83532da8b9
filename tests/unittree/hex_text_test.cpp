// The tools' two hex formats, which reports, saved files and call logs share.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/unittree/hex_text.h"

namespace {

TEST(HexText, BytesTwoDigitsEachSpaceBetween) {
    struct Row {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // The rows cover no bytes at all, leading zeros that must stay (0x0a is "0a") and letters in
    // lower case; a space stands between bytes but not after the last.
    const Row rows[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0a, 0xff, 0x03}, "0a ff 03"},
        {{0x10, 0x9b, 0xc0, 0x01}, "10 9b c0 01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(unittree::HexBytes(row.bytes), row.text);
        // Appended after what the text holds, and a part of a buffer alone.
        std::string text = "x=";
        // For the empty row data() may be null, with size 0.
        unittree::AppendHexBytes(&text, row.bytes.data(), row.bytes.size());
        EXPECT_EQ(text, std::string("x=") + row.text);
    }
    const uint8_t record[] = {0x01, 0x02, 0x03, 0x04};
    // Starts at the second byte and takes two, so neither neighbour, 01 or 04, may appear.
    EXPECT_EQ(unittree::HexBytes(record + 1, 2), "02 03");
}

TEST(HexText, WordsAsPrintfPrintsThem) {
    struct Row {
        uint32_t value;
        int digits;
        const char* text;
    };
    // `digits` is a least width, not a limit: 0x12345 with 4 digits keeps all five, and 0x1 with 0
    // digits still prints its one.
    const Row rows[] = {
        {0, 4, "0x0000"},
        {0x3, 2, "0x03"},
        {0xabcd, 4, "0xabcd"},
        {0x12345, 4, "0x12345"},
        {0xffffffff, 8, "0xffffffff"},
        {0x1, 0, "0x1"},
        {0x80000000, 4, "0x80000000"},
        {0x7, 10, "0x0000000007"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(unittree::HexWord(row.value, row.digits), row.text);
        char expected[32];
        // The `*` takes the width from row.digits and the 0 flag pads with zeros; the longest row
        // needs 12 characters and the terminator.
        std::snprintf(expected, sizeof expected, "0x%0*x", row.digits, row.value);
        EXPECT_EQ(unittree::HexWord(row.value, row.digits), expected);
        std::string text = "\"";
        unittree::AppendHexWord(&text, row.value, row.digits);
        EXPECT_EQ(text, std::string("\"") + row.text);
    }
}

}  // namespace
