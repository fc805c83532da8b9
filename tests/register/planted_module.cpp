// A module that must never be loaded: on loading it leaves the file
// "planted-module-ran" in the current folder, and it makes no class object.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace {

__attribute__((constructor)) void LeaveMark() {
    const int fd = open("planted-module-ran", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllGetClassObject(const void*,
                                                                            const void*, void**) {
    return static_cast<int32_t>(0x80004005u);  // E_FAIL
}
