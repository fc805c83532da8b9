// nx640-host run inside the test's process, as its main function runs it, so
// that a test sees its exit status and both outputs without a child process.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tools/host/cli/diff/growing_output.h"
#include "tools/host/cli/host_app.h"

namespace testsupport {

struct HostOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// nx640-host with these arguments; input is its standard input.
inline HostOutcome RunHostCommand(const std::vector<std::string>& arguments,
                                  const std::string& input = "") {
    std::vector<const char*> argv = {"nx640-host"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::istringstream in(input);
    // Memory that runs out as the in-memory standard output grows is the
    // bad_alloc it is, as in the program, whose standard output needs none.
    host::GrowingStringOutput out;
    std::ostringstream err;
    HostOutcome outcome;
    outcome.status = host::RunHost(static_cast<int>(argv.size()), argv.data(), in, out, err);
    outcome.out = std::move(out.text());
    outcome.err = err.str();
    return outcome;
}

// The built module, as the tests name it to --module.
inline std::string ModulePath() { return ProgramFolder() + NX640_MODULE_FILE; }

}  // namespace testsupport
