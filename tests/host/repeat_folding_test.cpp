// A folded module's content: unfolded as the page's script unfolds it (in
// UTF-16 units), it gives the markup back, and a folder that has folded other
// modules before folds each exactly as one made for it alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/report/html/repeat_folding.h"

namespace {

std::u16string Utf16(const std::string& text) {
    std::u16string units;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        if (point >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
        i += length;
    }
    return units;
}

// What the page's script does with a folded module's text.
std::u16string Unfold(const std::u16string& folded) {
    std::u16string out;
    size_t at = 0;
    while (at < folded.size()) {
        const size_t ref = folded.find(u"&~", at);
        if (ref == std::u16string::npos) {
            out.append(folded, at, std::u16string::npos);
            break;
        }
        out.append(folded, at, ref - at);
        const size_t dot = folded.find(u'.', ref);
        const size_t end = folded.find(u';', dot);
        const auto base36 = [&](size_t from, size_t to) {
            size_t value = 0;
            for (size_t k = from; k < to; ++k) {
                const char16_t c = folded[k];
                value = value * 36 + (c <= u'9' ? c - u'0' : c - u'a' + 10);
            }
            return value;
        };
        const size_t distance = base36(ref + 2, dot);
        const size_t length = base36(dot + 1, end);
        const size_t from = out.size() - distance;
        for (size_t k = 0; k < length; ++k) out += out[from + k];
        at = end + 1;
    }
    return out;
}

std::string Folded(host::RepeatFolder& folder, const std::string& markup) {
    std::string out;
    folder.Append(&out, markup);
    return out;
}

// A unit card's markup again and again with a name and a number changed.
std::string Cards(const std::string& name, int count) {
    std::string markup;
    for (int k = 0; k < count; ++k) {
        markup += "<div class=\"unit\"><h3>" + name + " " + std::to_string(k) +
                  "</h3><dl><dt>compiled data</dt><dd>0a 01 02 03 04 05</dd></dl></div>\n";
    }
    return markup;
}

TEST(RepeatFoldingTest, UnfoldsToTheMarkupAndFoldsAloneAsAfterOthers) {
    const std::vector<std::string> markups = {
        Cards("Conveyor", 40),
        Cards("F\xC3\xB6rderband \xE2\x86\x92 Halle", 30),  // two- and three-byte characters
        Cards("Pump \xF0\x9F\x9A\x80 \xC3\xA9", 30),        // a character of two UTF-16 units
        Cards("Fan", 3) +
            Cards("L\xC3\xBC"
                  "fter",
                  25) +
            Cards("Fan", 3),
    };
    host::RepeatFolder shared;
    for (const std::string& markup : markups) {
        SCOPED_TRACE(markup.substr(0, 40));
        host::RepeatFolder alone;
        const std::string folded = Folded(alone, markup);
        EXPECT_LT(folded.size(), markup.size() / 4);
        EXPECT_EQ(Unfold(Utf16(folded)), Utf16(markup));
        EXPECT_EQ(Folded(shared, markup), folded);
    }
    // The first markup again, now that the table holds all the others.
    host::RepeatFolder alone;
    EXPECT_EQ(Folded(shared, markups[0]), Folded(alone, markups[0]));
}

TEST(RepeatFoldingTest, MarkupThePageCouldNotUnfoldIsWrittenAsItIs) {
    const std::vector<std::string> markups = {
        Cards("Line\r", 20),    // the HTML parser turns a carriage return into a line feed
        Cards("Bad \xC3", 20),  // cut UTF-8
        Cards("Overlong \xE0\x80\xAF", 20),
        Cards("Surrogate \xED\xA0\x80", 20),
        Cards("Already &~1.2;", 20),  // would be read as a reference
    };
    host::RepeatFolder folder;
    for (const std::string& markup : markups) {
        SCOPED_TRACE(markup.substr(0, 40));
        EXPECT_EQ(Folded(folder, markup), markup);
    }
    // And the folder still folds what it can afterwards.
    host::RepeatFolder alone;
    EXPECT_EQ(Folded(folder, Cards("Conveyor", 40)), Folded(alone, Cards("Conveyor", 40)));
}

}  // namespace
