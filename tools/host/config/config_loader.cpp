#include "tools/host/config/config_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tools/host/config/reader/config_reader.h"
#include "tools/host/config/reader/echo_text.h"

namespace host {

namespace {

std::string LineAndColumn(const TextPlace& place) {
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// The outcome of reading as a result: the errors as messages, in the file's
// order, so that the first problem in the file comes first.
LoadResult Result(const std::string& file, ReadOutcome read,
                  const std::string& unreadable = "cannot read the file") {
    LoadResult result;
    if (read.unreadable) {
        result.errors.push_back({file, 0, 0, "", unreadable});
        return result;
    }
    if (read.errors.empty()) {
        result.config = std::move(read.config);
        result.unitNames = std::move(read.unitNames);
        return result;
    }
    for (ReadError& error : read.errors) {
        std::string what = std::move(error.what);
        if (error.quoted) what += LineAndColumn(*error.quoted) + error.quotedSuffix;
        result.errors.push_back(
            {file, error.place.line, error.place.column, std::move(error.path), std::move(what)});
    }
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const ConfigError& a, const ConfigError& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return result;
}

}  // namespace

std::string ConfigError::Text() const {
    // One line of valid UTF-8 whatever the file held, long keys in the path
    // shortened.
    if (line == 0) return Printable(file + ": " + what);
    return Printable(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                     ShortenedKeys(path) + ": " + what);
}

LoadResult LoadConfigText(const std::string& text, const std::string& file) {
    return Result(file, ReadConfigText(text.data(), text.size()));
}

LoadResult LoadConfigStream(std::FILE* stream, const std::string& file,
                            const ModuleReader& onModule, size_t part) {
    return Result(file, ReadConfigFile(stream, onModule, part));
}

LoadResult LoadConfigStream(std::istream& stream, const std::string& file,
                            const ModuleReader& onModule, const std::string& unreadable,
                            size_t part) {
    return Result(file, ReadConfigStream(stream, onModule, part), unreadable);
}

LoadResult LoadConfigFile(const std::string& path, const ModuleReader& onModule) {
    // A folder opens as a file on some systems and then reads as nothing.
    std::error_code folderError;
    if (std::filesystem::is_directory(path, folderError)) {
        LoadResult result;
        result.errors.push_back({path, 0, 0, "", "this is a folder, not a configuration file"});
        return result;
    }
    // Owned, so that the file is closed also when reading it runs out of
    // memory: an open file cannot be removed or replaced on Windows. It is
    // read once, from its first byte, and never rewound, so that a pipe (a
    // FIFO, /dev/stdin, a shell's <(...)) reads as a file does.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(std::fopen(path.c_str(), "rb"),
                                                                std::fclose);
    if (owned == nullptr) {
        const int error = errno;
        LoadResult result;
        result.errors.push_back(
            {path, 0, 0, "", std::string("cannot open the file: ") + std::strerror(error)});
        return result;
    }
    return LoadConfigStream(owned.get(), path, onModule);
}

LoadResult LoadConfigFile(const std::string& path) { return LoadConfigFile(path, {}); }

}  // namespace host
