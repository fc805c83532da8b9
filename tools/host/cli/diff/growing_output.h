// An output stream into a string that lets memory running out be the
// bad_alloc it is. A std::ostringstream takes a failed allocation for a
// failed write: its buffer swallows the exception and the stream only sets
// badbit, so an in-memory output that runs out of memory would be reported
// as output that could not be written.
#pragma once

#include <ios>
#include <ostream>
#include <streambuf>
#include <string>

namespace host {

class GrowingStringBuffer : public std::streambuf {
  public:
    std::string& text() { return text_; }

  protected:
    int_type overflow(int_type character) override {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            text_.push_back(traits_type::to_char_type(character));
        }
        return traits_type::not_eof(character);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        text_.append(data, static_cast<size_t>(count));
        return count;
    }

  private:
    std::string text_;
};

// The stream rethrows what its buffer throws: badbit is in its exceptions.
class GrowingStringOutput : public std::ostream {
  public:
    GrowingStringOutput() : std::ostream(&buffer_) { exceptions(std::ios::badbit); }
    std::string& text() { return buffer_.text(); }

  private:
    GrowingStringBuffer buffer_;
};

}  // namespace host
