// Names held end to end in one block of text: a plant's unit names are
// hundreds of thousands of short strings, which as strings of their own
// would each cost a string object and, past a few bytes, a block of the
// heap, and would outweigh the packed modules themselves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class NameList {
  public:
    void push_back(std::string_view name) {
        text_.append(name);
        ends_.push_back(text_.size());
    }
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The index-th name, valid while the list is neither changed nor gone.
    std::string_view operator[](size_t index) const {
        const size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(begin, ends_[index] - begin);
    }

  private:
    std::string text_;
    std::vector<size_t> ends_;  // where each name ends in text_
};

}  // namespace host
