// Standard output through a buffer that keeps the reason of a failed write.
#include "tools/host/descriptor_output.h"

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
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return _write(descriptor, data, chunk);
#else
    return write(descriptor, data, size);
#endif
}

}  // namespace

DescriptorOutput::DescriptorOutput(int descriptor) : descriptor_(descriptor), buffer_(kBufferSize) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() { Drain(); }

bool DescriptorOutput::WriteOut(const char* data, size_t size) {
    if (!error_.empty()) return false;
    while (size > 0) {
        const long long written = WriteOnce(descriptor_, data, size);
        if (written < 0 && errno == EINTR) continue;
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
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return WriteOut(buffer_.data(), pending);
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
    const size_t size = static_cast<size_t>(count);
    if (size > static_cast<size_t>(epptr() - pptr())) {
        // Too much for the room left: what is buffered goes first, then the
        // text itself, unbuffered when it would fill the buffer anyway.
        if (!Drain()) return 0;
        if (size >= buffer_.size()) return WriteOut(text, size) ? count : 0;
    }
    std::memcpy(pptr(), text, size);
    pbump(static_cast<int>(size));
    return count;
}

int DescriptorOutput::sync() { return Drain() ? 0 : -1; }

std::string WriteFailureReason(const std::ostream& out) {
    const auto* buffer = dynamic_cast<const DescriptorOutput*>(out.rdbuf());
    if (buffer == nullptr || buffer->error().empty()) return "";
    return ": " + buffer->error();
}

}  // namespace host
