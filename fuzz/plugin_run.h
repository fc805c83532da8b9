// One run of the plug-in against a fuzzed host: the plug-in object is made as
// a host makes it (DllGetClassObject, CreateInstance), attached, and asked to
// analyse and then compile one module, whose id comes from the input.
#pragma once

#include "fuzz/fuzz_host.h"

namespace fuzzhost {

// What a pass stores as its result while it has not written one.
inline constexpr int32_t kUnwrittenResult = 0x5EED5EED;

// Runs both passes; every broken rule goes to the host's violation handler.
void RunPlugin(FuzzHost& host);

}  // namespace fuzzhost
