/*
 * Writes a file's new content under a temporary name and renames it over the target only once all
 * of it has reached the file without error. The text goes from the caller's function through an
 * ostream and a FileBuffer into a C file. The buffer remembers a failed write, which is looked at
 * after the function returns, so the function itself need not check the stream.
 */
#include "tools/host/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// An output stream's buffer over a C file, so that the file can be flushed
// to the disk before it is renamed; remembers the first failed write.
class FileBuffer : public std::streambuf {
  public:
    explicit FileBuffer(std::FILE* file) : file_(file) {}
    bool failed() const { return failed_; }
    int error() const { return error_; }

  protected:
    // No put area is ever set, so single characters arrive here and take the same path as blocks;
    // buffering is left to the C file.
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char byte = static_cast<char>(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        // After one failure nothing more is written, which keeps error_ at the first cause.
        if (failed_) return 0;
        if (std::fwrite(data, 1, static_cast<size_t>(count), file_) != static_cast<size_t>(count)) {
            failed_ = true;
            error_ = errno;
            return 0;
        }
        return count;
    }

  private:
    std::FILE* file_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error) {
    return WriteFileAtomically(
        path,
        [&](std::ostream& out) {
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
        },
        error);
}

bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write,
                         std::string* error) {
    // In the same directory, so that the rename stays within one file system. The process id keeps
    // two processes apart: process 4711 writes out.txt as out.txt.tmp-4711.
    const std::string temporary = path + ".tmp-" + std::to_string(ProcessId());
    // Binary, so that the file holds "\n" line ends on every system.
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    FileBuffer buffer(file);
    {
        std::ostream out(&buffer);
        write(out);
    }
    const bool written = !buffer.failed();
    const int writeError = buffer.error();
    // fflush hands the bytes to the system and fsync brings them to the disk; renaming earlier
    // could leave path naming incomplete content after a crash.
    bool closed = std::fflush(file) == 0;
#ifndef _WIN32
    closed = closed && fsync(fileno(file)) == 0;
#endif
    // fclose stands first in the condition so that the file is closed even when flushing has
    // already failed.
    closed = std::fclose(file) == 0 && closed;
    if (!written || !closed) {
        *error = "cannot write " + temporary + ": " + std::strerror(written ? errno : writeError);
        std::remove(temporary.c_str());
        return false;
    }
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever path already exists.
    const bool renamed = MoveFileExA(temporary.c_str(), path.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const std::string why = renamed ? "" : "error " + std::to_string(GetLastError());
#else
    const bool renamed = std::rename(temporary.c_str(), path.c_str()) == 0;
    const std::string why = renamed ? "" : std::strerror(errno);
#endif
    if (!renamed) {
        *error = "cannot replace " + path + ": " + why;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace host
