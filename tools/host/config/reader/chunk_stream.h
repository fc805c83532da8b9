// A JSON parser's input stream (rapidjson's stream concept) over a text in
// memory, or a file or a C++ stream read once, front to back, in parts of 64 KiB (a pipe or a
// terminal as well as a file: it never seeks). It skips a byte order mark at
// the start, which still counts in offsets and columns, and it keeps the
// lines and columns of the places an error may name while it reads, since
// the bytes are not read again. The parser is made to skip blanks with
// SkipBlanks, which counts the lines.
//
// It checks that the text is UTF-8 a part at a time, which costs far less
// than the parser's own check of every character of every string: where the
// text stops being UTF-8, the parser is shown kNotText instead, a control
// character that it refuses wherever it stands, at the same offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "tools/host/config/reader/text_places.h"
#include "tools/host/config/reader/utf8_check.h"

namespace host {

class ChunkStream {
  public:
    using Ch = char;

    static constexpr Ch kNotText = '\x01';
    static constexpr size_t kNowhere = SIZE_MAX;

    ChunkStream(const char* text, size_t size)
        : begin_(text), at_(text), end_(text + size), partEnd_(end_) {
        end_ = CheckedEnd(true);
        SkipByteOrderMark();
    }
    // Parts of at least three bytes, so that the first holds a byte order
    // mark whole; the buffer holds the start of a UTF-8 sequence that a part
    // cuts short as well.
    explicit ChunkStream(std::FILE* file, size_t part = kPart)
        : file_(file), part_(part < 3 ? 3 : part), buffer_(part_ + kLongestCut) {
        begin_ = at_ = end_ = partEnd_ = buffer_.data();
        Refill();
        SkipByteOrderMark();
    }
    // The same for a C++ stream (standard input as the host gets it).
    explicit ChunkStream(std::istream& stream, size_t part = kPart)
        : stream_(&stream), part_(part < 3 ? 3 : part), buffer_(part_ + kLongestCut) {
        begin_ = at_ = end_ = partEnd_ = buffer_.data();
        Refill();
        SkipByteOrderMark();
    }

    Ch Peek() const { return at_ < end_ ? *at_ : Beyond(); }
    Ch Take() {
        if (at_ >= end_) return Beyond();
        const Ch c = *at_++;
        if (at_ == end_) Refill();
        return c;
    }
    size_t Tell() const { return before_ + static_cast<size_t>(at_ - begin_); }
    // A read of the file failed.
    bool failed() const { return failed_; }
    // The offset where the text stops being UTF-8, kNowhere while the bytes
    // checked so far are.
    size_t notTextAt() const { return notTextAt_; }

    // The blanks before a token, which the reader skips before every one:
    // the lines are counted here, since no token holds a line break (a
    // string with one is malformed), and where the token starts is noted.
    void SkipBlanks() {
        for (;;) {
            while (at_ < end_) {
                const char c = *at_;
                if (c == ' ') {
                    SkipSpaces();
                } else if (c == '\n') {
                    ++line_;
                    lineStart_ = Tell() + 1;
                    ++at_;
                } else if (c == '\t' || c == '\r') {
                    ++at_;
                } else {
                    token_ = Here();
                    return;
                }
            }
            if (!Refill()) break;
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
    // offset `to` or the end; the bytes are no longer checked.
    void ReadOn(size_t to) {
        end_ = partEnd_;
        held_ = false;
        checking_ = false;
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
    static constexpr size_t kLongestCut = 3;  // the bytes of a sequence before its last

    // What the parser sees past the end of the bytes it may read.
    Ch Beyond() const { return held_ ? kNotText : '\0'; }

    // The end of the bytes the parser may read in the part: its end, or
    // where the text stops being UTF-8 (the parser is held there), or where
    // a sequence that the part cuts short starts (it goes on with the next).
    const char* CheckedEnd(bool last) {
        if (!checking_) return partEnd_;
        const char* const end = Utf8End(begin_, partEnd_, last, &held_);
        if (held_) notTextAt_ = before_ + static_cast<size_t>(end - begin_);
        return end;
    }

    bool atEnd() const { return (file_ == nullptr && stream_ == nullptr) || ended_; }
    // The offset after the last byte read.
    size_t ReadEnd() const { return before_ + static_cast<size_t>(end_ - begin_); }

    // A run of spaces, eight at a time: an indented text's lines start with
    // long ones.
    void SkipSpaces() {
        constexpr uint64_t kEightSpaces = 0x2020202020202020;
        for (uint64_t eight = 0; end_ - at_ >= 8; at_ += 8) {
            std::memcpy(&eight, at_, 8);
            if (eight != kEightSpaces) break;
        }
        while (at_ < end_ && *at_ == ' ') ++at_;
    }

    // The place of the next byte to be read.
    TextPlace Here() const { return {Tell(), line_, Tell() - lineStart_ + 1}; }

    void SkipByteOrderMark() {
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) at_ += 3;
        token_ = marked_ = Here();
        if (at_ == end_) Refill();
    }

    // The next part, when there is one, after the bytes of a sequence that
    // the last part cut short; what an error after the last start would need
    // of the part before is kept.
    bool Refill() {
        if (held_ || atEnd()) return false;
        kept_.append(begin_ + (marked_.offset > before_ ? marked_.offset - before_ : 0), end_);
        before_ += static_cast<size_t>(end_ - begin_);
        const size_t cut = static_cast<size_t>(partEnd_ - end_);
        std::memmove(buffer_.data(), end_, cut);
        begin_ = at_ = end_ = buffer_.data();
        partEnd_ = begin_ + cut;
        // A part that holds no more than the start of a sequence (at most
        // kLongestCut bytes) is read on.
        do {
            const size_t got = ReadPart(buffer_.data() + (partEnd_ - begin_));
            partEnd_ += got;
            end_ = CheckedEnd(ended_);
        } while (at_ == end_ && !held_ && !ended_);
        return at_ < end_;
    }

    // Reads the next part_ bytes, or fewer at the end of the text, from the
    // file or the stream into the buffer at into.
    size_t ReadPart(char* into) {
        size_t got = 0;
        if (file_ != nullptr) {
            got = std::fread(into, 1, part_, file_);
            if (got < part_ && std::ferror(file_)) failed_ = true;
        } else {
            stream_->read(into, static_cast<std::streamsize>(part_));
            got = static_cast<size_t>(stream_->gcount());
            if (stream_->bad()) failed_ = true;
        }
        if (got < part_) ended_ = true;
        return got;
    }

    std::FILE* file_ = nullptr;
    std::istream* stream_ = nullptr;
    size_t part_ = 0;  // the bytes read at a time
    std::vector<char> buffer_;
    const char* begin_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;      // of the bytes the parser may read
    const char* partEnd_ = nullptr;  // of the bytes in the buffer
    size_t before_ = 0;              // bytes in earlier parts
    bool checking_ = true;           // the bytes are checked for UTF-8
    bool held_ = false;              // the parser is held at end_: not UTF-8
    size_t notTextAt_ = kNowhere;
    bool failed_ = false;
    bool ended_ = false;  // the last part has been read
    size_t line_ = 1;
    size_t lineStart_ = 0;  // the offset where line_ starts
    TextPlace token_;       // where the token after the last blanks starts
    // Where the last Start was, and the bytes of earlier parts since.
    TextPlace marked_;
    std::string kept_;
};

// The parser skips the blanks before every token through this stream, which
// counts the lines in them and notes where the token starts. rapidjson's
// reader calls SkipWhitespace(stream) unqualified, so argument-dependent
// lookup finds this overload, and as a function that is not a template it is
// chosen over rapidjson's generic one in every file that parses a
// ChunkStream: none can fall back to a skip that leaves the places unset.
inline void SkipWhitespace(ChunkStream& stream) { stream.SkipBlanks(); }

}  // namespace host
