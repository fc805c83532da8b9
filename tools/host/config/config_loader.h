// Reads a configuration file and checks it completely. Every problem is
// reported with the file, the line and column, the JSON path and what was
// expected there.
#pragma once

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/reader/config_reader.h"

namespace host {

struct ConfigError {
    std::string file;
    size_t line = 0;  // 0 when the problem is with the file as a whole
    size_t column = 0;
    std::string path;
    std::string what;

    // "file:line:column: path: what", or "file: what".
    std::string Text() const;
};

struct LoadResult {
    Config config;
    std::vector<ConfigError> errors;  // empty when the configuration is good
    // With a module reader: every unit's name, in file order, depth first.
    NameList unitNames;
    bool ok() const { return errors.empty(); }
};

LoadResult LoadConfigFile(const std::string& path);
// The same, handing every module to onModule as soon as it is read.
LoadResult LoadConfigFile(const std::string& path, const ModuleReader& onModule);
// The same for a file already open, read once from where it stands to its
// end in parts of `part` bytes; file names it in errors.
LoadResult LoadConfigStream(std::FILE* stream, const std::string& file,
                            const ModuleReader& onModule, size_t part = size_t{64} * 1024);
// The same for a C++ stream (standard input as the host gets it); a read that
// fails is said as `unreadable`.
LoadResult LoadConfigStream(std::istream& stream, const std::string& file,
                            const ModuleReader& onModule, const std::string& unreadable,
                            size_t part = size_t{64} * 1024);
// The same for text already read; file names it in errors.
LoadResult LoadConfigText(const std::string& text, const std::string& file);

}  // namespace host
