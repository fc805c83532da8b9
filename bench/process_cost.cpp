/*
 * Starts one child process with its output redirected, waits for it, and returns the wall time,
 * peak memory and success of that run. When spawning or waiting fails, the returned Cost keeps its
 * zeros and ok stays false.
 */
#include "bench/process_cost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include <chrono>

namespace nx640bench {

Cost RunProcess(const std::vector<std::string>& command, const std::string& output,
                const std::string& input) {
    // posix_spawnp takes non-const char pointers ending in a null one; the copies provide them and
    // must outlive the call.
    std::vector<std::string> copies = command;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    Cost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, copies.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return cost;
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in units of 1024 bytes: 2048 becomes 2097152.
    cost.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

}  // namespace nx640bench
