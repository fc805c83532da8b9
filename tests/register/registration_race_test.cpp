// Registration commands at once, and killed at any moment: the registration
// is whole or absent after each, never a part of it, and what each command
// says of what it did is what it did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kClassId = "{6FBF3F0D-6D1B-4C2D-A55D-8EB36EB2A274}";
const std::string kClassKey = "CLSID\\" + kClassId;
const std::string kIndependent = "ProtocolHandler.PhNX640RK";
const std::string kDependent = "ProtocolHandler.PhNX640RK.2010-05-14, 5.1.0003.0";

enum class State { kWhole, kAbsent, kPartial };

// The nine keys with their values, none of the three trees, or anything else.
State RegistrationState(const std::string& module) {
    const std::vector<std::pair<std::string, std::string>> keys = {
        {kClassKey, "PhNX640RK"},
        {kClassKey + "\\InprocServer32", module},
        {kClassKey + "\\ProgID", kDependent},
        {kClassKey + "\\VersionIndependentProgID", kIndependent},
        {kIndependent, "PhNX640RK"},
        {kIndependent + "\\CLSID", kClassId},
        {kIndependent + "\\CurVer", kDependent},
        {kDependent, "PhNX640RK"},
        {kDependent + "\\CLSID", kClassId},
    };
    size_t present = 0;
    for (const auto& [key, value] : keys) {
        if (testsupport::DefaultValue(key) == value + '\0') ++present;
    }
    if (present == keys.size()) return State::kWhole;
    const bool anyTree = testsupport::KeyExists(kClassKey) ||
                         testsupport::KeyExists(kIndependent) || testsupport::KeyExists(kDependent);
    return present == 0 && !anyTree ? State::kAbsent : State::kPartial;
}

// One nx640-register process, its output in a file of its own.
struct Started {
    pid_t pid = -1;
    std::string output;
};

Started Start(const std::vector<std::string>& arguments, const std::string& output) {
    const std::string program = testsupport::ProgramFolder() + "nx640-register";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Started started;
    started.output = output;
    if (posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        started.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// The exit status, or -1 for a process that did not exit by itself.
int Wait(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string Output(const Started& started) {
    std::ifstream file(started.output);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class RegistrationRaceTest : public ::testing::Test {
  protected:
    testsupport::RegistrySandbox sandbox_;
    testsupport::LoadedModule built_;
};

// 20 rounds of 20 commands at once: all registering, all removing, or both
// mixed. Each command exits 0; after each round the registration is whole
// (after registering only) or absent (after removing only), and of the
// removals in a round exactly one says it removed a registration when the
// round began with one.
TEST_F(RegistrationRaceTest, ConcurrentCommandsLeaveTheWholeRegistrationOrNone) {
    constexpr int kRounds = 20;
    constexpr int kCommands = 20;
    State before = RegistrationState(built_.path());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int kind = round % 3;  // 0 register, 1 unregister, 2 both
        std::vector<Started> commands;
        std::vector<bool> registering;
        for (int i = 0; i < kCommands; ++i) {
            const bool registers = kind == 0 || (kind == 2 && i % 2 == 0);
            registering.push_back(registers);
            commands.push_back(
                Start(registers ? std::vector<std::string>{built_.path()}
                                : std::vector<std::string>{"--unregister"},
                      testsupport::ScratchFolder() + "/command-" + std::to_string(i) + ".txt"));
        }
        int removed = 0;
        for (int i = 0; i < kCommands; ++i) {
            const int status = Wait(commands[i].pid);
            const std::string output = Output(commands[i]);
            EXPECT_EQ(status, 0) << output;
            if (!registering[i] && output.find("removed " + kClassId) != std::string::npos) {
                ++removed;
            }
            if (registering[i]) {
                EXPECT_NE(output.find("registered " + kClassId), std::string::npos) << output;
            }
        }
        const State after = RegistrationState(built_.path());
        EXPECT_NE(after, State::kPartial);
        if (kind == 0) {
            EXPECT_EQ(after, State::kWhole);
        }
        if (kind == 1) {
            EXPECT_EQ(after, State::kAbsent);
            EXPECT_EQ(removed, before == State::kWhole ? 1 : 0);
        }
        before = after;
    }
}

// 200 commands killed at random moments of their run: after each the
// registration is whole or absent; a command that ran to its end exited 0 and
// left what it was asked for.
TEST_F(RegistrationRaceTest, ACommandKilledAtAnyMomentLeavesTheWholeRegistrationOrNone) {
    constexpr int kKills = 200;
    // A command runs for some milliseconds, many more in a sanitizer build or
    // on a loaded machine: the moments spread over twice the longest of a few
    // runs to their end, so that about as many commands end as are killed
    // however fast the machine is.
    auto longest = std::chrono::microseconds(0);
    for (int run = 0; run < 4; ++run) {
        const auto started = std::chrono::steady_clock::now();
        const Started command = Start(run % 2 == 0 ? std::vector<std::string>{built_.path()}
                                                   : std::vector<std::string>{"--unregister"},
                                      testsupport::ScratchFolder() + "/timed.txt");
        ASSERT_GT(command.pid, 0);
        ASSERT_EQ(Wait(command.pid), 0) << Output(command);
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - started));
    }
    std::mt19937 random(640);
    std::uniform_int_distribution<int> moment(0, static_cast<int>(2 * longest.count()));
    int finished = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const bool registers = kill % 2 == 0;
        const int delay = moment(random);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay) + " us");
        const Started command = Start(registers ? std::vector<std::string>{built_.path()}
                                                : std::vector<std::string>{"--unregister"},
                                      testsupport::ScratchFolder() + "/killed.txt");
        ASSERT_GT(command.pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(command.pid, SIGKILL);
        const int status = Wait(command.pid);
        const State state = RegistrationState(built_.path());
        EXPECT_NE(state, State::kPartial);
        if (status != -1) {
            ++finished;
            EXPECT_EQ(status, 0) << Output(command);
            EXPECT_EQ(state, registers ? State::kWhole : State::kAbsent);
        }
    }
    // Both kinds of moment were met: some commands were killed, some ended.
    EXPECT_GT(finished, 0);
    EXPECT_LT(finished, kKills);
}

}  // namespace
