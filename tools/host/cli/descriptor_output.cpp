// Standard output through a buffer that keeps the reason of a failed write.
#include "tools/host/cli/descriptor_output.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

constexpr size_t kBufferSize = size_t{64} * 1024;

// One write call; the count written, or -1 with errno set.
long long WriteOnce(int descriptor, const char* data, size_t size) {
#ifdef _WIN32
    // _write returns an int, so a call is capped at 1 GiB to keep the count positive; the loop in
    // WriteOut sends what is left.
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return _write(descriptor, data, chunk);
#else
    return write(descriptor, data, size);
#endif
}

}  // namespace

DescriptorOutput::DescriptorOutput(int descriptor, Flushing flushing)
    : descriptor_(descriptor), flushing_(flushing), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// The result is lost here, so a caller that must know whether the last bytes went out has to flush
// first.
DescriptorOutput::~DescriptorOutput() { Drain(); }

bool DescriptorOutput::WriteOut(const char* data, size_t size) {
    if (!error_.empty()) return false;
    while (size > 0) {
        const long long written = WriteOnce(descriptor_, data, size);
        if (written < 0 && errno == EINTR) continue;
        // Zero counts as a failure, since trying again could loop for ever.
        if (written <= 0) {
            error_ = written < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool DescriptorOutput::Drain() {
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    // Emptied before writing, so pending bytes are dropped even if the write fails; the data
    // itself stays in buffer_ for WriteOut.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return WriteOut(buffer_.data(), pending);
}

bool DescriptorOutput::WriteWholeLines() {
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    size_t whole = pending;
    while (whole > 0 && buffer_[whole - 1] != '\n') --whole;
    // Without a line end a buffer that still has room just waits, which is a success; a full one
    // must be drained or no byte could follow.
    if (whole == 0) return pending < buffer_.size() || Drain();
    const bool written = WriteOut(buffer_.data(), whole);
    const size_t rest = pending - whole;
    // With "ab\ncd" held, pending is 5 and whole 3: "ab\n" is written, "cd" moves to the front,
    // and pbump(2) puts the next byte behind it, as setp has reset the position to 0.
    std::memmove(buffer_.data(), buffer_.data() + whole, rest);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(rest));
    return written;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    // Success here means there is room for c: either whole lines left the buffer or all of it did.
    if (pptr() == epptr() && !WriteWholeLines()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (flushing_ == Flushing::kLines && c == '\n' && !WriteWholeLines()) {
        return traits_type::eof();
    }
    return c;
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
    // Through the buffer, however large the text, so that every write ends
    // at a line end.
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
        if (pptr() == epptr() && !WriteWholeLines())
            return count - static_cast<std::streamsize>(left);
        const size_t room = static_cast<size_t>(epptr() - pptr());
        const size_t part = left < room ? left : room;
        std::memcpy(pptr(), text, part);
        pbump(static_cast<int>(part));
        // Looked for before text moves on. Only the part just copied needs searching, as earlier
        // line ends were already written out in kLines mode.
        const bool lineEnded = std::memchr(text, '\n', part) != nullptr;
        text += part;
        left -= part;
        if (flushing_ == Flushing::kLines && lineEnded && !WriteWholeLines()) {
            return count - static_cast<std::streamsize>(left);
        }
    }
    return count;
}

// A flush also sends an unfinished line, unlike WriteWholeLines.
int DescriptorOutput::sync() { return Drain() ? 0 : -1; }

std::string WriteFailureReason(const std::ostream& out) {
    // The cast gives null for another kind of buffer and for a stream with none.
    const auto* buffer = dynamic_cast<const DescriptorOutput*>(out.rdbuf());
    if (buffer == nullptr || buffer->error().empty()) return "";
    return ": " + buffer->error();
}

}  // namespace host
