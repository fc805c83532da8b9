// nx640-register: registers the NX640 component for hosts to find, or removes it.
#include <iostream>

#include "tools/register/registration_command.h"

int main(int argc, char** argv) {
    return registration::RunRegistrationCommand("nx640-register", argc - 1, argv + 1, std::cout,
                                                std::cerr);
}
