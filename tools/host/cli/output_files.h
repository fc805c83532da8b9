// The files that a pass command writes beside standard output (--save,
// --html), checked before the passes run against each other, against standard
// output and against the configuration being read: an output that is one file
// with another would destroy it when it is replaced. A character device or a
// pipe (/dev/null, /dev/stdout of a program whose output is piped) is written
// in place and destroys nothing, so it may be shared.
#pragma once

#include <string>

namespace host {

struct OutputFiles {
    std::string save;    // empty: none; "-": standard output
    std::string html;    // the same
    std::string config;  // "-": standard input
};

// Whether each output may be written (platform::CheckReplaceable) and is no
// file that another output or the configuration is. False with *error naming
// the option and what it would destroy.
bool CheckOutputFiles(const OutputFiles& files, std::string* error);

}  // namespace host
