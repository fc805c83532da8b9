// nx640-host: the project's host application.
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tools/host/cli/descriptor_output.h"
#include "tools/host/cli/host_app.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    // "\n" stays "\n", so that reports are the same bytes on every system,
    // and a configuration read from standard input has the columns it has
    // in its file.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const bool terminal = _isatty(_fileno(stdout)) != 0;
#else
    const bool terminal = isatty(STDOUT_FILENO) != 0;
#endif
    // Our own buffer, so that a report that cannot be written is noticed,
    // with the system's reason (RunHost reports it).
    host::DescriptorOutput buffer(1);
    std::ostream out(&buffer);
    // On a terminal every line shows as it is written, in order with the
    // messages on standard error.
    if (terminal) out.setf(std::ios::unitbuf);
    // Each message one write, so that runs that share a log never tear a
    // line apart.
    host::DescriptorOutput errorBuffer(2, host::DescriptorOutput::Flushing::kLines);
    std::ostream err(&errorBuffer);
    return host::RunHost(argc, argv, std::cin, out, err);
}
