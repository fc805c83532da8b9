// Line and column of places in a text that is read once, front to back, in
// parts: a reader of a large file keeps byte offsets only, and turns the few
// that an error message needs into lines and columns at the end.
#pragma once

#include <cstddef>
#include <vector>

namespace host {

// A place in a text: byte offset, and line and column from 1 (columns count
// bytes, tabs count one).
struct TextPlace {
    size_t offset = 0;
    size_t line = 1;
    size_t column = 1;
};

// Where a value starts: the first byte at or after `after` that is not blank,
// ',' or ':' (the reader knows where the token before a value ended), or
// exactly `after` when exact is set.
struct PlaceWanted {
    size_t after = 0;
    bool exact = false;
};

class PlaceFinder {
  public:
    explicit PlaceFinder(std::vector<PlaceWanted> wanted);
    // The text's next bytes.
    void Feed(const char* bytes, size_t count);
    // The places, in the order wanted; those not found before the end of the
    // text are at its end.
    std::vector<TextPlace> Finish();

  private:
    std::vector<PlaceWanted> wanted_;
    std::vector<size_t> order_;  // wanted_ indexes by `after`
    size_t next_ = 0;            // in order_
    std::vector<TextPlace> found_;
    size_t offset_ = 0;
    size_t line_ = 1;
    size_t lineStart_ = 0;
};

}  // namespace host
