// A child process run to its end, timed, with the peak resident memory that
// wait4 reports for it alone: how the benchmarks of the host application
// measure whole commands.
#pragma once

#include <string>
#include <vector>

namespace nx640bench {

// What one run of a child process cost.
struct Cost {
    double seconds = 0;
    double peakBytes = 0;
    bool ok = false;  // it ran and exited with status 0
};

// Runs command (the program, found on PATH where it has no folder, then its
// arguments) with its standard output going to output, and its standard
// input read from the file input when one is named, and waits for it.
Cost RunProcess(const std::vector<std::string>& command, const std::string& output,
                const std::string& input = "");

}  // namespace nx640bench
