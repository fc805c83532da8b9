/*
 * Turns wanted byte offsets into lines and columns in one pass over a text that arrives in parts.
 * The constructor sorts the wanted places through an index, which keeps the caller's order for the
 * results. Feed resolves them with one forward cursor while it counts line ends. Finish moves the
 * results out, so it is called once, after the last Feed.
 */
#include "tools/host/text_places.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace host {

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

}  // namespace

PlaceFinder::PlaceFinder(std::vector<PlaceWanted> wanted)
    : wanted_(std::move(wanted)), order_(wanted_.size()), found_(wanted_.size()) {
    std::iota(order_.begin(), order_.end(), size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t a, size_t b) { return wanted_[a].after < wanted_[b].after; });
}

void PlaceFinder::Feed(const char* bytes, size_t count) {
    for (size_t i = 0; i < count && next_ < order_.size(); ++i, ++offset_) {
        const char c = bytes[i];
        // Every wanted place that starts here. A separator ends none but
        // exact ones; the ones it leaves wait for the next byte.
        while (next_ < order_.size()) {
            const PlaceWanted& wanted = wanted_[order_[next_]];
            if (wanted.after > offset_ || (!wanted.exact && IsSeparator(c))) break;
            // In "a: 7" a place wanted after offset 1 passes ':' and the blank and lands on offset
            // 3, column 4.
            found_[order_[next_]] = {offset_, line_, offset_ - lineStart_ + 1};
            ++next_;
        }
        if (c == '\n') {
            ++line_;
            lineStart_ = offset_ + 1;
        }
    }
}

std::vector<TextPlace> PlaceFinder::Finish() {
    for (; next_ < order_.size(); ++next_) {
        found_[order_[next_]] = {offset_, line_, offset_ - lineStart_ + 1};
    }
    return std::move(found_);
}

}  // namespace host
