// A rapidjson input stream over a text in memory or a file read in parts of
// 64 KiB, that knows how far it has read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

namespace host {

class ChunkStream {
  public:
    using Ch = char;

    ChunkStream(const char* text, size_t size) : begin_(text), at_(text), end_(text + size) {}
    explicit ChunkStream(std::FILE* file) : file_(file), buffer_(kPart) {
        begin_ = at_ = end_ = buffer_.data();
        Refill();
    }

    Ch Peek() const { return at_ < end_ ? *at_ : '\0'; }
    Ch Take() {
        if (at_ >= end_) return '\0';
        const Ch c = *at_++;
        if (at_ == end_) Refill();
        return c;
    }
    size_t Tell() const { return before_ + static_cast<size_t>(at_ - begin_); }
    // A read of the file failed.
    bool failed() const { return failed_; }

    // Output, which the reader wants only for parsing in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

  private:
    static constexpr size_t kPart = size_t{64} * 1024;

    void Refill() {
        if (file_ == nullptr) return;
        before_ += static_cast<size_t>(end_ - begin_);
        const size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (got < buffer_.size() && std::ferror(file_)) failed_ = true;
        begin_ = at_ = buffer_.data();
        end_ = at_ + got;
    }

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    const char* begin_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    size_t before_ = 0;  // bytes in earlier parts
    bool failed_ = false;
};

}  // namespace host
