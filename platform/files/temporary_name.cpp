// Making and recognising the writers' temporary file names.
#include "platform/files/temporary_name.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kAlphabetSize = sizeof kAlphabet - 1;
constexpr size_t kRandomLength = 6;

// A seed from the system's random source; where it has none, from the clock.
// The name need not be secret: it is created exclusively, so a name taken in
// advance only makes the writer draw another.
uint64_t Seed() {
    try {
        std::random_device device;
        return (uint64_t{device()} << 32) ^ device();
    } catch (...) {
        return static_cast<uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
    }
}

}  // namespace

std::string TemporaryNamePrefix(const std::string& name) { return "." + name + ".nx640-"; }

std::string NewTemporaryName(const std::string& name) {
    std::mt19937_64 random(Seed());
    std::uniform_int_distribution<size_t> pick(0, kAlphabetSize - 1);
    std::string result = TemporaryNamePrefix(name);
    for (size_t i = 0; i < kRandomLength; ++i) result += kAlphabet[pick(random)];
    return result;
}

std::string TemporaryNamePattern(const std::string& name) {
    return TemporaryNamePrefix(name) + std::string(kRandomLength, 'X');
}

bool IsTemporaryNameOf(const std::string& candidate, const std::string& name) {
    const std::string prefix = TemporaryNamePrefix(name);
    if (candidate.size() != prefix.size() + kRandomLength) return false;
    if (candidate.compare(0, prefix.size(), prefix) != 0) return false;
    return candidate.find_first_not_of(kAlphabet, prefix.size()) == std::string::npos;
}

}  // namespace platform
