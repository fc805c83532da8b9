// Places in a configuration's text, as error messages name them.
#pragma once

#include <cstddef>

namespace host {

// A place in a text: byte offset, and line and column from 1 (columns count
// bytes, tabs count one; a byte order mark counts in both).
struct TextPlace {
    size_t offset = 0;
    size_t line = 1;
    size_t column = 1;
};

}  // namespace host
