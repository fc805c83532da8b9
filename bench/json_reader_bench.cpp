// The two JSON parsers the host application could read its configuration
// with, each over the same plant file with a handler that only counts what it
// is handed: rapidjson's SAX reader (over the application's own 64 KiB part
// stream, which checks the UTF-8 a part at a time, with numbers handed over
// as their text, as the application reads) and nlohmann/json's SAX interface (from a FILE*, its
// fastest input). What the bare parse costs decides which one leaves room for
// checking the values and building the model at 100 MB/s.
//
//   nx640_json_reader_bench PLANT.json [benchmark options]
//
// (nx640_host_bench --write-config PLANT.json writes a plant of 1,000
// modules.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/reader.h>

#include "tools/host/config/reader/chunk_stream.h"

namespace {

using Json = nlohmann::ordered_json;

class NlohmannCounter : public nlohmann::json_sax<Json> {
  public:
    size_t events = 0;
    bool null() override { return Count(); }
    bool boolean(bool) override { return Count(); }
    bool number_integer(number_integer_t) override { return Count(); }
    bool number_unsigned(number_unsigned_t) override { return Count(); }
    bool number_float(number_float_t, const string_t&) override { return Count(); }
    bool string(string_t&) override { return Count(); }
    bool binary(binary_t&) override { return Count(); }
    bool start_object(std::size_t) override { return Count(); }
    bool start_array(std::size_t) override { return Count(); }
    bool end_object() override { return Count(); }
    bool end_array() override { return Count(); }
    bool key(string_t&) override { return Count(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) override {
        return false;
    }

  private:
    bool Count() {
        ++events;
        return true;
    }
};

struct RapidjsonCounter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidjsonCounter> {
    size_t events = 0;
    bool Default() {
        ++events;
        return true;
    }
};

std::string plant;

size_t FileSize(std::FILE* file) {
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::rewind(file);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

void Rapidjson(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(plant.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the plant file");
            return;
        }
        bytes += FileSize(file);
        host::ChunkStream in(file);
        RapidjsonCounter counter;
        rapidjson::Reader reader;
        const bool parsed =
            !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(in, counter).IsError();
        std::fclose(file);
        if (!parsed) {
            state.SkipWithError("not JSON");
            return;
        }
        benchmark::DoNotOptimize(counter.events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void Nlohmann(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(plant.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the plant file");
            return;
        }
        bytes += FileSize(file);
        NlohmannCounter counter;
        const bool parsed = Json::sax_parse(file, &counter);
        std::fclose(file);
        if (!parsed) {
            state.SkipWithError("not JSON");
            return;
        }
        benchmark::DoNotOptimize(counter.events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: nx640_json_reader_bench PLANT.json [benchmark options]\n");
        return 1;
    }
    plant = argv[1];
    benchmark::RegisterBenchmark("json/rapidjson_sax", Rapidjson)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("json/nlohmann_sax", Nlohmann)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
