// A rapidjson input stream over a text in memory or a file read once, front
// to back, in parts of 64 KiB (a pipe or a terminal as well as a file: it
// never seeks). It skips a byte order mark at the start, which still counts
// in offsets and columns, and it keeps the lines and columns of the places an
// error may name while it reads, since the bytes are not read again.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/reader.h>

#include "tools/host/config/reader/text_places.h"

namespace host {

class ChunkStream {
  public:
    using Ch = char;

    ChunkStream(const char* text, size_t size) : begin_(text), at_(text), end_(text + size) {
        SkipByteOrderMark();
    }
    // Parts of at least three bytes, so that the first holds a byte order
    // mark whole.
    explicit ChunkStream(std::FILE* file, size_t part = kPart)
        : file_(file), buffer_(part < 3 ? 3 : part) {
        begin_ = at_ = end_ = buffer_.data();
        Refill();
        SkipByteOrderMark();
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

    // The blanks before a token, which the reader skips before every one:
    // the lines are counted here, since no token holds a line break (a
    // string with one is malformed), and where the token starts is noted.
    void SkipBlanks() {
        for (;;) {
            for (; at_ < end_; ++at_) {
                const char c = *at_;
                if (c == '\n') {
                    ++line_;
                    lineStart_ = Tell() + 1;
                } else if (c != ' ' && c != '\t' && c != '\r') {
                    break;
                }
            }
            if (at_ < end_ || !Refill()) break;
        }
        token_ = Here();
    }

    // Where the token read since the last call starts (its first byte after
    // blanks, ',' and ':'), the first token of the text after a byte order
    // mark.
    TextPlace Start() {
        marked_ = Here();
        kept_.clear();
        return token_;
    }

    // What an error found after the last Start needs: where that was, the
    // bytes from there to offset `to` (or the end of those read so far), and
    // whether they end the text.
    const TextPlace& marked() const { return marked_; }
    std::string Unplaced(size_t to) const {
        std::string bytes = kept_;
        const size_t start = marked_.offset > before_ ? marked_.offset : before_;
        if (to > start) {
            const size_t held = static_cast<size_t>(end_ - begin_) - (start - before_);
            bytes.append(begin_ + (start - before_), held < to - start ? held : to - start);
        }
        if (to >= marked_.offset && to - marked_.offset < bytes.size()) {
            bytes.resize(to - marked_.offset);
        }
        return bytes;
    }
    bool EndsBy(size_t to) const { return atEnd() && ReadEnd() <= to; }
    // Reads on, past where the parse stopped, until the bytes kept reach
    // offset `to` or the end.
    void ReadOn(size_t to) {
        while (!atEnd() && ReadEnd() < to) {
            at_ = end_;
            Refill();
        }
    }

    // Output, which the reader wants only for parsing in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

  private:
    static constexpr size_t kPart = size_t{64} * 1024;

    bool atEnd() const { return file_ == nullptr || ended_; }
    // The offset after the last byte read.
    size_t ReadEnd() const { return before_ + static_cast<size_t>(end_ - begin_); }

    // The place of the next byte to be read.
    TextPlace Here() const { return {Tell(), line_, Tell() - lineStart_ + 1}; }

    void SkipByteOrderMark() {
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) at_ += 3;
        token_ = marked_ = Here();
        if (at_ == end_) Refill();
    }

    // The next part, when there is one; what an error after the last start
    // would need of the part before is kept.
    bool Refill() {
        if (atEnd()) return false;
        kept_.append(begin_ + (marked_.offset > before_ ? marked_.offset - before_ : 0), end_);
        before_ += static_cast<size_t>(end_ - begin_);
        const size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (got < buffer_.size()) {
            ended_ = true;
            if (std::ferror(file_)) failed_ = true;
        }
        begin_ = at_ = buffer_.data();
        end_ = at_ + got;
        return got > 0;
    }

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    const char* begin_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    size_t before_ = 0;  // bytes in earlier parts
    bool failed_ = false;
    bool ended_ = false;  // the last part has been read
    size_t line_ = 1;
    size_t lineStart_ = 0;  // the offset where line_ starts
    TextPlace token_;       // where the token after the last blanks starts
    // Where the last Start was, and the bytes of earlier parts since.
    TextPlace marked_;
    std::string kept_;
};

}  // namespace host

// The reader skips blanks through the stream, which counts the lines in them.
RAPIDJSON_NAMESPACE_BEGIN
template <>
inline void SkipWhitespace(host::ChunkStream& is) {
    is.SkipBlanks();
}
RAPIDJSON_NAMESPACE_END
