// The value type of the host application's JSON: reports, saved
// configurations and the messages that quote a value. Ordered, so that
// objects print their members in the order they were made.
#pragma once

#include <nlohmann/json.hpp>

namespace host {

using Json = nlohmann::ordered_json;

}  // namespace host
