// nx640-host: the project's host application.
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/host/host_app.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    // "\n" stays "\n", so that reports are the same bytes on every system,
    // and a configuration read from standard input has the columns it has
    // in its file.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const int status = host::RunHost(argc, argv, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
