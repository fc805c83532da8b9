// Where the JSON Schemas of the configuration file and of the JSON report
// are, as the help names them: installed in share/nx640/ of the install
// folder, found from the program's own file.
#pragma once

#include <string>

namespace host {

constexpr const char kConfigSchema[] = "config.schema.json";
constexpr const char kReportSchema[] = "report.schema.json";
constexpr const char kDiffSchema[] = "diff.schema.json";

// The full path of the schema file `name` where this program's install (or
// build) put it; when it is in neither place, its path relative to the
// install folder, said so.
std::string SchemaPath(const std::string& name);

}  // namespace host
