// Standard output for nx640-host, written through a buffer of our own so that
// a write that fails is noticed and its reason kept: a report that could not
// be written is a failed run, not a successful one.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace host {

// A stream buffer over an open file descriptor (1 for standard output, 2 for
// standard error). After the first failed write every further write fails
// too, so that the stream stays failed and the first reason is the one
// reported.
//
// Each write(2) holds whole lines, however the text was put in pieces: runs
// that share one file or pipe (a log that several append to) then interleave
// only between lines, never inside one. Only a line longer than the buffer
// is written in parts, and what a flush asks for is written as it is.
class DescriptorOutput : public std::streambuf {
  public:
    enum class Flushing {
        kBlocks,  // when the buffer is full, every whole line in it (a report)
        kLines,   // each line as soon as it is whole (messages)
    };

    explicit DescriptorOutput(int descriptor, Flushing flushing = Flushing::kBlocks);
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
    // Writes the buffer up to its last line end (all of it when it holds
    // none and is full) and keeps the rest.
    bool WriteWholeLines();

    int descriptor_;
    Flushing flushing_;
    std::vector<char> buffer_;
    std::string error_;
};

// Why out could not be written: ": <the system's reason>" when its buffer is
// a DescriptorOutput that knows it, otherwise empty.
std::string WriteFailureReason(const std::ostream& out);

}  // namespace host
