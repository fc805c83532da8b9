// libFuzzer target: the plug-in's two passes against a host whose every answer
// comes from the input. A broken rule aborts with its description.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_host.h"
#include "fuzz/plugin_run.h"

namespace {

void AbortOnViolation(const std::string& what, void*) {
    std::fprintf(stderr, "fuzzed host: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhost::FuzzHost host(data, size, AbortOnViolation, nullptr);
    fuzzhost::RunPlugin(host);
    return 0;
}
