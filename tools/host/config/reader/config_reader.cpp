/*
 * Reads a configuration from memory, a file or a C++ stream: each entry point wraps its source in
 * a ChunkStream, and Read makes one pass in which the JSON follower feeds a ConfigBuilder, then
 * picks the outcome by how the parse ended.
 */
#include "tools/host/config/reader/config_reader.h"

#include <utility>

#include "tools/host/config/reader/chunk_stream.h"
#include "tools/host/config/reader/config_builder.h"
#include "tools/host/config/reader/json_follower.h"

namespace host {

namespace {

ReadOutcome Read(ChunkStream& in, const ModuleReader& onModule) {
    ConfigBuilder builder(onModule);
    ReadError malformed;
    switch (FollowJson(in, builder, &builder.outcome.errors, &malformed)) {
        case JsonEnd::kRefused:
            // Nested too deeply: that error stands alone.
            return std::move(builder.outcome);
        case JsonEnd::kUnreadable: {
            ReadOutcome unreadable;
            unreadable.unreadable = true;
            return unreadable;
        }
        case JsonEnd::kMalformed: {
            // A fresh outcome drops the half-built model and the errors gathered so far, leaving
            // just the malformed place. Modules already given to onModule are not taken back.
            ReadOutcome outcome;
            outcome.malformed = true;
            outcome.errors.push_back(std::move(malformed));
            return outcome;
        }
        case JsonEnd::kRead:
            break;
    }
    builder.Finish();
    return std::move(builder.outcome);
}

}  // namespace

ReadOutcome ReadConfigText(const char* text, size_t size) {
    ChunkStream in(text, size);
    // The builder keeps a reference to this empty reader, which lasts until Read returns.
    return Read(in, {});
}

ReadOutcome ReadConfigFile(std::FILE* file, const ModuleReader& onModule, size_t part) {
    ChunkStream in(file, part);
    return Read(in, onModule);
}

ReadOutcome ReadConfigStream(std::istream& stream, const ModuleReader& onModule, size_t part) {
    ChunkStream in(stream, part);
    return Read(in, onModule);
}

}  // namespace host
