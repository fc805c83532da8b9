#include "tools/host/config_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tools/host/config_reader.h"
#include "tools/host/echo_text.h"
#include "tools/host/json_syntax.h"
#include "tools/host/text_places.h"

namespace host {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The places of the errors, wanted from a text fed to find.
std::vector<PlaceWanted> Wanted(const std::vector<ReadError>& errors) {
    std::vector<PlaceWanted> wanted;
    for (const ReadError& error : errors) {
        wanted.push_back(error.place);
        if (error.quoted) wanted.push_back(*error.quoted);
    }
    return wanted;
}

std::string LineAndColumn(const TextPlace& place) {
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// The errors as messages, in the file's order, so that the first problem in
// the file comes first.
LoadResult Placed(const std::string& file, std::vector<ReadError> errors,
                  const std::vector<TextPlace>& places) {
    LoadResult result;
    size_t next = 0;
    for (ReadError& error : errors) {
        const TextPlace& place = places[next++];
        std::string what = std::move(error.what);
        if (error.quoted) what += LineAndColumn(places[next++]) + error.quotedSuffix;
        result.errors.push_back(
            {file, place.line, place.column, std::move(error.path), std::move(what)});
    }
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const ConfigError& a, const ConfigError& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return result;
}

// The outcome of reading as a result. feed hands the whole text to a place
// finder, and problem asks the JSON parser what is wrong with malformed text.
template <class Feed, class Problem>
LoadResult Result(const std::string& file, ReadOutcome read, const Feed& feed,
                  const Problem& problem) {
    if (read.unreadable) {
        LoadResult result;
        result.errors.push_back({file, 0, 0, "", "cannot read the file"});
        return result;
    }
    if (read.malformed) {
        const std::optional<JsonProblem> found = problem();
        ReadError error;
        error.place = {found ? found->offset : read.malformedAt, true};
        error.path = found ? found->path : read.malformedPath;
        error.what = found ? found->what : "malformed JSON: " + read.malformedWhat;
        read.errors = {error};
    }
    if (read.errors.empty()) {
        LoadResult result;
        result.config = std::move(read.config);
        result.unitNames = std::move(read.unitNames);
        return result;
    }
    PlaceFinder finder(Wanted(read.errors));
    feed(&finder);
    return Placed(file, std::move(read.errors), finder.Finish());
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
    // A byte order mark is not part of the JSON text, but counts in offsets.
    const size_t base = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    ReadOutcome read = ReadConfigText(text.data() + base, text.size() - base);
    if (base != 0) {
        for (ReadError& error : read.errors) error.place.after += base;
    }
    return Result(
        file, std::move(read), [&](PlaceFinder* finder) { finder->Feed(text.data(), text.size()); },
        [&] { return FindJsonProblem(text, kDepthLimit); });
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
    // memory: an open file cannot be removed or replaced on Windows.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(std::fopen(path.c_str(), "rb"),
                                                                std::fclose);
    std::FILE* file = owned.get();
    if (file == nullptr) {
        const int error = errno;
        LoadResult result;
        result.errors.push_back(
            {path, 0, 0, "", std::string("cannot open the file: ") + std::strerror(error)});
        return result;
    }
    char start[3] = {0, 0, 0};
    const size_t got = std::fread(start, 1, 3, file);
    size_t base = 0;
    if (got == 3 && std::memcmp(start, kByteOrderMark, 3) == 0) {
        base = 3;
    } else {
        std::rewind(file);
    }
    ReadOutcome read = ReadConfigFile(file, base, onModule);
    const auto feed = [&](PlaceFinder* finder) {
        std::rewind(file);
        std::vector<char> part(size_t{64} * 1024);
        for (size_t count; (count = std::fread(part.data(), 1, part.size(), file)) > 0;) {
            finder->Feed(part.data(), count);
        }
    };
    const auto problem = [&] {
        std::rewind(file);
        return FindJsonProblem(file, kDepthLimit);
    };
    return Result(path, std::move(read), feed, problem);
}

LoadResult LoadConfigFile(const std::string& path) { return LoadConfigFile(path, {}); }

}  // namespace host
