// Standard output for nx640-host, written through a buffer of our own so that
// a write that fails is noticed and its reason kept: a report that could not
// be written is a failed run, not a successful one.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace host {

// A stream buffer over an open file descriptor (1 for standard output). After
// the first failed write every further write fails too, so that the stream
// stays failed and the first reason is the one reported.
class DescriptorOutput : public std::streambuf {
  public:
    explicit DescriptorOutput(int descriptor);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // The system's reason for the first failed write; empty while none failed.
    const std::string& error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    bool WriteOut(const char* data, size_t size);
    bool Drain();

    int descriptor_;
    std::vector<char> buffer_;
    std::string error_;
};

// Why out could not be written: ": <the system's reason>" when its buffer is
// a DescriptorOutput that knows it, otherwise empty.
std::string WriteFailureReason(const std::ostream& out);

}  // namespace host
