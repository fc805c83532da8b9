// The fields of the configuration object, the file's top level.
#pragma once

#include <string>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/reader/config_parts.h"
#include "tools/host/config/reader/json_follower.h"

namespace host {

const ObjectKeys& RootKeys();

// A member of the configuration object: the comment and the schema are
// kept; the modules and the faults open their arrays.
Opened RootMember(int field, const ReadValue& value, Config* config, std::string* error);

// The configuration object ends, which started at `at`.
void CloseRoot(const JsonTrail& trail, const TextPlace& at, std::vector<ReadError>* errors);

}  // namespace host
