// A member of an object whose check waits until the object ends, because
// what its value must be depends on the other members.
#pragma once

#include <string>

#include "tools/host/config/config_values.h"
#include "tools/host/config/reader/text_places.h"

namespace host {

// It lives in a frame of the reader's, and frames move when the stack of
// them grows (a short string moves with its bytes inside it), so the value's
// text is pointed at the kept bytes each time it is asked for, never kept
// pointing there.
class Held {
  public:
    bool present = false;
    std::string text;  // the string value's bytes
    TextPlace at;

    void Keep(const ReadValue& from, const TextPlace& place) {
        present = true;
        kept_ = from;
        kept_.text = {};
        if (from.IsString()) text.assign(from.text.data(), from.text.size());
        at = place;
    }
    ReadValue value() const {
        ReadValue value = kept_;
        if (value.IsString()) value.text = text;
        return value;
    }

  private:
    ReadValue kept_;
};

}  // namespace host
