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

#include "tools/host/text_places.h"

namespace host {

class ChunkStream {
  public:
    using Ch = char;

    ChunkStream(const char* text, size_t size)
        : begin_(text), at_(text), end_(text + size), counted_(text) {
        SkipByteOrderMark();
    }
    // Parts of at least three bytes, so that the first holds a byte order
    // mark whole.
    explicit ChunkStream(std::FILE* file, size_t part = kPart)
        : file_(file), buffer_(part < 3 ? 3 : part) {
        begin_ = at_ = end_ = counted_ = buffer_.data();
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

    // Where the token read since the last call starts: its first byte that
    // is not blank, ',' or ':' (or where the stream is, when there is none).
    // The next call looks from here on.
    TextPlace Start() {
        Count(at_);
        const TextPlace start = found_ ? start_ : Here();
        found_ = false;
        marked_ = Here();
        kept_.clear();
        return start;
    }

    // What an error found after the last Start needs: the bytes from there to
    // the end of those read so far, whether they end the text, and the place
    // of an offset among them.
    std::string Unplaced() const {
        const char* from = begin_ + (marked_.offset > before_ ? marked_.offset - before_ : 0);
        return kept_ + std::string(from, static_cast<size_t>(end_ - from));
    }
    bool atEnd() const { return file_ == nullptr || ended_; }
    // Reads on, past where the parse stopped, until the bytes kept reach
    // offset `to` or the end.
    void ReadOn(size_t to) {
        while (!atEnd() && before_ + static_cast<size_t>(end_ - begin_) < to) {
            at_ = end_;
            Refill();
        }
    }
    const TextPlace& marked() const { return marked_; }
    TextPlace PlaceAt(size_t offset) const {
        TextPlace place = marked_;
        const std::string bytes = Unplaced();
        for (size_t i = 0; i < bytes.size() && place.offset < offset; ++i, ++place.offset) {
            ++place.column;
            if (bytes[i] == '\n') {
                ++place.line;
                place.column = 1;
            }
        }
        return place;
    }

    // Output, which the reader wants only for parsing in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

  private:
    static constexpr size_t kPart = size_t{64} * 1024;

    static bool IsSeparator(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
    }

    // The place of the next byte to be counted.
    TextPlace Here() const {
        const size_t offset = before_ + static_cast<size_t>(counted_ - begin_);
        return {offset, line_, offset - lineStart_ + 1};
    }

    // Lines counted up to `to`, in the part held; the start found on the way.
    void Count(const char* to) {
        if (!found_) {
            for (; counted_ < to && IsSeparator(*counted_); ++counted_) {
                if (*counted_ == '\n') NewLine(counted_);
            }
            if (counted_ < to) {
                found_ = true;
                start_ = Here();
            }
        }
        // Tokens hold no line breaks, nor does what is left before `to`
        // mostly: the search for them is all that most bytes cost.
        while (counted_ < to) {
            const void* found = std::memchr(counted_, '\n', static_cast<size_t>(to - counted_));
            if (found == nullptr) {
                counted_ = to;
                break;
            }
            NewLine(static_cast<const char*>(found));
            counted_ = static_cast<const char*>(found) + 1;
        }
    }
    void NewLine(const char* at) {
        ++line_;
        lineStart_ = before_ + static_cast<size_t>(at - begin_) + 1;
    }

    void SkipByteOrderMark() {
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) {
            at_ += 3;
            counted_ = at_;
            marked_ = Here();
            if (at_ == end_) Refill();
        }
    }

    void Refill() {
        if (file_ == nullptr) {
            ended_ = true;
            return;
        }
        // The part is counted before it goes, and what an error after the
        // last start would need of it is kept.
        Count(end_);
        kept_.append(begin_ + (marked_.offset > before_ ? marked_.offset - before_ : 0), end_);
        before_ += static_cast<size_t>(end_ - begin_);
        const size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (got < buffer_.size()) {
            ended_ = true;
            if (std::ferror(file_)) failed_ = true;
        }
        begin_ = at_ = counted_ = buffer_.data();
        end_ = at_ + got;
    }

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    const char* begin_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    size_t before_ = 0;  // bytes in earlier parts
    bool failed_ = false;
    bool ended_ = false;  // the last part has been read
    // Lines are counted up to counted_: line_ is its line, which starts at
    // offset lineStart_.
    const char* counted_ = nullptr;
    size_t line_ = 1;
    size_t lineStart_ = 0;
    // Since the last Start: where it was, whether the token's first byte has
    // been found and where, and the bytes of earlier parts.
    TextPlace marked_;
    bool found_ = false;
    TextPlace start_;
    std::string kept_;
};

}  // namespace host
