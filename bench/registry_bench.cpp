// The registration commands on a large registry file, against reading it:
// register and unregister each read the file once, change it in memory and
// write it once, so each should take at most about twice a read.
//
//   build/native/bin/nx640_registry_bench --benchmark_min_time=1
//
// The file (100 MB by default; NX640_BENCH_REGISTRY_MB to change it) is made
// in a folder of its own in the temporary folder and removed afterwards.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/registry_key.h"
#include "tools/register/registration_command.h"

namespace {

// A registry file of keys with values of 900 bytes, under one parent, and
// the component not yet registered; NX640_REGISTRY names it.
class LargeRegistry {
  public:
    LargeRegistry() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nx640-registry-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        file_ = folder_ + "/registry.reg";
        setenv("NX640_REGISTRY", file_.c_str(), 1);
        setenv("NX640_SYSTEM_REGISTRY", (folder_ + "/none.reg").c_str(), 1);
        const char* megabytes = std::getenv("NX640_BENCH_REGISTRY_MB");
        const size_t size = (megabytes != nullptr ? std::strtoul(megabytes, nullptr, 10) : 100)
                            << 20;
        const std::string value(900, 'v');
        std::string text = "REGEDIT4\r\n\r\n";
        text.reserve(size + 2048);
        for (int i = 0; text.size() < size; ++i) {
            text += "[HKEY_CLASSES_ROOT\\NX640Bench.Bulk\\Key" + std::to_string(i) + "]\r\n@=\"" +
                    value + "\"\r\n\r\n";
        }
        std::ofstream(file_, std::ios::binary) << text;
        bytes_ = text.size();
    }
    ~LargeRegistry() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    LargeRegistry(const LargeRegistry&) = delete;
    LargeRegistry& operator=(const LargeRegistry&) = delete;

    size_t bytes() const { return bytes_; }

  private:
    std::string folder_;
    std::string file_;
    size_t bytes_ = 0;
};

LargeRegistry& Registry() {
    static LargeRegistry registry;
    return registry;
}

int Command(const char* argument) {
    std::ostringstream out;
    std::ostringstream err;
    const char* argv[] = {argument};
    return registration::RunRegistrationCommand("nx640-register", 1, argv, out, err);
}

// One read of the whole file: what every reader of the registry pays.
void BM_ReadRegistry(benchmark::State& state) {
    const size_t bytes = Registry().bytes();
    for (auto _ : state) {
        RegistryKey key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "NX640Bench.Bulk", 0, KEY_READ, key.Receive()) !=
            ERROR_SUCCESS) {
            state.SkipWithError("the file cannot be read");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadRegistry)->Unit(benchmark::kMillisecond);

// nx640-register MODULE over a file that has the registration already (its
// values are written anew in their places).
void BM_Register(benchmark::State& state) {
    const size_t bytes = Registry().bytes();
    if (Command(NX640_MODULE_FILE) != 0) state.SkipWithError("registering failed");
    for (auto _ : state) {
        if (Command(NX640_MODULE_FILE) != 0) state.SkipWithError("registering failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Register)->Unit(benchmark::kMillisecond);

// nx640-register --unregister, then MODULE again: two changes of the file.
void BM_UnregisterAndRegister(benchmark::State& state) {
    const size_t bytes = Registry().bytes();
    for (auto _ : state) {
        if (Command("--unregister") != 0 || Command(NX640_MODULE_FILE) != 0) {
            state.SkipWithError("a command failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes));
}
BENCHMARK(BM_UnregisterAndRegister)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
