// An output stream's buffer that hands its bytes, a large part at a time, to
// a function that writes them to a file, and remembers the first failure, so
// that a writer can stream its content and learn afterwards whether all of it
// reached the file.
#pragma once

#include <functional>
#include <streambuf>
#include <vector>

namespace platform {

class WriteBuffer : public std::streambuf {
  public:
    // write puts all of the bytes into the file or returns false.
    explicit WriteBuffer(std::function<bool(const char* data, size_t size)> write)
        : write_(std::move(write)), buffer_(kSize) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

    // Writes what is buffered; false when this or any earlier write failed.
    bool Flush() {
        if (!failed_ && pptr() != pbase()) {
            failed_ = !write_(pbase(), static_cast<size_t>(pptr() - pbase()));
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return !failed_;
    }
    bool failed() const { return failed_; }

  protected:
    int overflow(int c) override {
        if (!Flush()) return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Flush() ? 0 : -1; }

  private:
    static constexpr size_t kSize = size_t{64} * 1024;
    std::function<bool(const char*, size_t)> write_;
    std::vector<char> buffer_;
    bool failed_ = false;
};

}  // namespace platform
