// Paths of values in a JSON document, as messages name them: "$",
// "$.modules[0].name", "$.faults[2][\"odd key\"]".
#pragma once

#include <cstddef>
#include <string>

namespace host {

std::string MemberPath(const std::string& object, const std::string& key);
std::string ElementPath(const std::string& array, size_t index);

}  // namespace host
