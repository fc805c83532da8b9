// nx640-host end to end on generated plants of 100, 1,000 and 10,000
// modules: per size, the wall time and the peak memory of the program's
// process for `run`, `run --json`, `run --html -`, `run --save` and
// `validate`. Then `run` on a plant of 2,000 modules three ways: without
// faults, with one fault that never fires and with a fault on every unit,
// and how long the two with faults take against the one without.
//
//   nx640_host_bench [benchmark options]           all of them, then a table
//   nx640_host_bench --write-config FILE [MODULES [FAULTS]]
//                       only write a plant's file (1,000 modules by default),
//                       with FAULTS none, never_fires or every_unit
//
// Each iteration starts the nx640-host program built beside this benchmark
// with its output going to /dev/null, waits for it, and takes its peak
// resident memory from the kernel (wait4). The plants' files are written to
// NX640_HOST_BENCH_DIR (and kept) or to the working folder (and removed).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/config/config_model.h"
#include "tools/host/config/config_tree.h"

namespace {

using host::UnitConfig;

// Modules of the plant that --write-config writes when given no count.
constexpr int kModules = 1000;

// Per module: four drive channels of six drives, two special I/O channels of
// four units, a kind-3 channel and an empty drive channel. The module's
// change bit 0x0008 makes the analysis mark every unit, so the compilation
// writes every record.
constexpr int kDriveChannels = 4;
constexpr int kDrivesPerChannel = 6;
constexpr int kSpecialIOChannels = 2;
constexpr int kSpecialIOPerChannel = 4;

host::DefinitionConfig Number(int32_t index, int32_t kind, uint32_t number) {
    host::DefinitionConfig definition;
    definition.index = index;
    definition.kind = kind;
    definition.number = number;
    return definition;
}

host::DefinitionConfig ByteString(int32_t index, host::Bytes bytes) {
    host::DefinitionConfig definition;
    definition.index = index;
    definition.kind = 3;
    definition.bytes = std::move(bytes);
    return definition;
}

UnitConfig Channel(const std::string& name, uint32_t kind) {
    UnitConfig channel;
    channel.name = name;
    channel.definitions.push_back(Number(0, 1, kind));
    return channel;
}

UnitConfig Drive(const std::string& name, int position) {
    UnitConfig drive;
    drive.name = name;
    const uint8_t templateKind = position % 2 == 0 ? 1 : 2;
    drive.parameters = {host::Bytes{2},
                        host::Bytes{templateKind},
                        host::Bytes{0x20, 0x21, 0x22, 0x23},
                        host::Bytes{0x30, 0x31, 0x32, 0x33},
                        host::Bytes{0x40, 0x41, 0x42, 0x43},
                        host::Bytes{0x50, 0x51, 0x52, 0x53},
                        host::Bytes{0x11, 1, 1},
                        host::Bytes{0x12, 2, 0}};
    drive.definitions.push_back(ByteString(0, {0xA0, 0xA1, 0xA2, 0xA3}));
    drive.definitions.push_back(ByteString(1, {0xFF, 0xFF, 0x0F, 0x0F}));
    return drive;
}

UnitConfig SpecialIO(const std::string& name) {
    UnitConfig unit;
    unit.name = name;
    unit.parameters = {host::Bytes{2}, host::Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17},
                       host::Bytes{0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27},
                       host::Bytes{0x31, 1, 1}, host::Bytes{0x32, 2, 0}};
    return unit;
}

// Module number m of a plant.
UnitConfig PlantModule(int m) {
    const std::string prefix = "M" + std::to_string(m);
    UnitConfig module;
    module.name = prefix;
    module.kind0 = 0x0008;
    const int32_t kinds[7] = {1, 1, 1, 0, 1, 0, 1};
    for (int32_t index = 0; index < 7; ++index) {
        module.definitions.push_back(
            Number(index, kinds[index], kinds[index] == 0 ? 0x40u + index : 0x100u + index));
    }
    int c = 0;
    for (int i = 0; i < kDriveChannels; ++i, ++c) {
        UnitConfig channel = Channel(prefix + ".C" + std::to_string(c), 0);
        for (int d = 0; d < kDrivesPerChannel; ++d) {
            channel.children.push_back(Drive(channel.name + ".D" + std::to_string(d), d));
        }
        module.children.push_back(std::move(channel));
    }
    for (int i = 0; i < kSpecialIOChannels; ++i, ++c) {
        UnitConfig channel = Channel(prefix + ".C" + std::to_string(c), 1);
        for (int u = 0; u < kSpecialIOPerChannel; ++u) {
            channel.children.push_back(SpecialIO(channel.name + ".S" + std::to_string(u)));
        }
        module.children.push_back(std::move(channel));
    }
    UnitConfig plain = Channel(prefix + ".C" + std::to_string(c++), 3);
    plain.parameters = {host::Bytes{9, 8, 7, 6}};
    module.children.push_back(std::move(plain));
    module.children.push_back(Channel(prefix + ".C" + std::to_string(c++), 0));
    return module;
}

// The faults a plant's file holds.
enum class Faults {
    kNone,
    // One fault, on a call that the run never makes.
    kNeverFires,
    // One per unit: its first location read answers with status 0 and
    // delivers nothing. It fires on every module and sub-unit and on the
    // empty channel (whose message reads its location) and leaves every
    // pass successful.
    kEveryUnit,
};

host::FaultConfig LocationFault(const std::string& unit, uint32_t call) {
    host::FaultConfig fault;
    fault.operation = unittree::HostOp::GetUnitLocation;
    fault.unit = unit;
    fault.call = call;
    return fault;
}

void AddUnitFaults(const UnitConfig& unit, std::vector<host::FaultConfig>* faults) {
    faults->push_back(LocationFault(unit.name, 1));
    for (const UnitConfig& child : unit.children) AddUnitFaults(child, faults);
}

// A plant of that many modules, written a module at a time.
bool WriteConfig(const std::string& file, int modules, Faults faults = Faults::kNone) {
    std::ofstream out(file, std::ios::binary);
    host::ConfigWriter writer(out);
    writer.Begin("Generated by nx640_host_bench: " + std::to_string(modules) +
                 " NX640 modules, everything marked.");
    std::vector<host::FaultConfig> faultList;
    for (int m = 0; m < modules; ++m) {
        const UnitConfig module = PlantModule(m);
        if (faults == Faults::kEveryUnit) AddUnitFaults(module, &faultList);
        writer.Module(module);
    }
    // A module's location is read twice per run, by the closing messages.
    if (faults == Faults::kNeverFires) faultList.push_back(LocationFault("M0", 1000));
    writer.End(faultList);
    return static_cast<bool>(out);
}

// What one run of the program cost: wall time, and the peak resident memory
// of its process.
struct Cost {
    double seconds = 0;
    double peakBytes = 0;
    bool ok = false;
};

// Runs nx640-host with arguments, output to /dev/null, and waits for it.
Cost RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = NX640_HOST_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Cost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return cost;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

std::string ModuleFile() {
    const char* moduleFile = std::getenv("NX640_MODULE");
    return moduleFile != nullptr ? moduleFile : NX640_MODULE_FILE;
}

std::string PlantFile(int modules) {
    const char* folder = std::getenv("NX640_HOST_BENCH_DIR");
    return std::string(folder != nullptr ? folder : ".") + "/nx640_host_bench_plant_" +
           std::to_string(modules) + ".json";
}

double FileSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    return static_cast<double>(in.tellg());
}

enum class Command { kRun, kRunJson, kRunHtml, kRunSave, kValidate };

const char* CommandName(Command command) {
    return command == Command::kRun       ? "run"
           : command == Command::kRunJson ? "run --json"
           : command == Command::kRunHtml ? "run --html -"
           : command == Command::kRunSave ? "run --save"
                                          : "validate";
}

// Fastest time and highest peak per command and plant size, for the table.
struct Figures {
    double seconds = 0;
    double peakBytes = 0;
    double fileBytes = 0;
};
std::map<std::pair<int, Command>, Figures>& Table() {
    static std::map<std::pair<int, Command>, Figures> table;
    return table;
}

void Program(benchmark::State& state, Command command, int modules) {
    const std::string file = PlantFile(modules);
    const std::string saved = file + ".saved";
    std::vector<std::string> arguments;
    if (command == Command::kValidate) {
        arguments = {"validate", file};
    } else if (command == Command::kRun) {
        arguments = {"run", "--module", ModuleFile(), file};
    } else if (command == Command::kRunJson) {
        arguments = {"run", "--json", "--module", ModuleFile(), file};
    } else if (command == Command::kRunHtml) {
        arguments = {"run", "--html", "-", "--module", ModuleFile(), file};
    } else {
        arguments = {"run", "--module", ModuleFile(), "--save", saved, file};
    }
    Figures& figures = Table()[{modules, command}];
    figures.fileBytes = FileSize(file);
    for (auto _ : state) {
        const Cost cost = RunProgram(arguments);
        if (!cost.ok) {
            state.SkipWithError("nx640-host did not succeed");
            return;
        }
        state.SetIterationTime(cost.seconds);
        if (figures.seconds == 0 || cost.seconds < figures.seconds) figures.seconds = cost.seconds;
        figures.peakBytes = std::max(figures.peakBytes, cost.peakBytes);
    }
    std::remove(saved.c_str());
    state.counters["ms_per_module"] = figures.seconds * 1e3 / modules;
    state.counters["peak_MB"] = figures.peakBytes / 1e6;
    state.counters["peak_per_file"] = figures.peakBytes / figures.fileBytes;
    state.counters["MB_per_s"] = figures.fileBytes / figures.seconds / 1e6;
}

// Modules of the plant that the fault cases run.
constexpr int kFaultModules = 2000;

const char* FaultsName(Faults faults) {
    return faults == Faults::kNone         ? "none"
           : faults == Faults::kNeverFires ? "never_fires"
                                           : "every_unit";
}

std::string FaultPlantFile(Faults faults) {
    const char* folder = std::getenv("NX640_HOST_BENCH_DIR");
    return std::string(folder != nullptr ? folder : ".") + "/nx640_host_bench_faults_" +
           FaultsName(faults) + ".json";
}

// Fastest `run` per fault plan.
std::map<Faults, double>& FaultTable() {
    static std::map<Faults, double> table;
    return table;
}

void FaultRun(benchmark::State& state, Faults faults) {
    const std::vector<std::string> arguments = {"run", "--module", ModuleFile(),
                                                FaultPlantFile(faults)};
    double& fastest = FaultTable()[faults];
    for (auto _ : state) {
        const Cost cost = RunProgram(arguments);
        if (!cost.ok) {
            state.SkipWithError("nx640-host did not succeed");
            return;
        }
        state.SetIterationTime(cost.seconds);
        if (fastest == 0 || cost.seconds < fastest) fastest = cost.seconds;
    }
    state.counters["ms_per_module"] = fastest * 1e3 / kFaultModules;
}

void PrintFaultTable() {
    const double none = FaultTable()[Faults::kNone];
    if (none == 0) return;
    std::printf("\n%d modules, run: no faults %.3f s", kFaultModules, none);
    for (Faults faults : {Faults::kNeverFires, Faults::kEveryUnit}) {
        const double seconds = FaultTable()[faults];
        if (seconds > 0) {
            std::printf(", %s %.3f s (%.2f times)", FaultsName(faults), seconds, seconds / none);
        }
    }
    std::printf("\n");
}

void PrintTable(const std::vector<int>& sizes) {
    std::printf("\n%-8s %-13s %9s %12s %9s %10s %11s\n", "modules", "command", "file MB",
                "ms/module", "MB/s", "peak MB", "peak/file");
    for (int modules : sizes) {
        for (Command command : {Command::kRun, Command::kRunJson, Command::kRunHtml,
                                Command::kRunSave, Command::kValidate}) {
            auto found = Table().find({modules, command});
            if (found == Table().end() || found->second.seconds == 0) continue;
            const Figures& f = found->second;
            std::printf("%-8d %-13s %9.1f %12.3f %9.1f %10.1f %11.2f\n", modules,
                        CommandName(command), f.fileBytes / 1e6, f.seconds * 1e3 / modules,
                        f.fileBytes / f.seconds / 1e6, f.peakBytes / 1e6,
                        f.peakBytes / f.fileBytes);
        }
        const Figures& run = Table()[{modules, Command::kRun}];
        const Figures& json = Table()[{modules, Command::kRunJson}];
        const Figures& save = Table()[{modules, Command::kRunSave}];
        const Figures& validate = Table()[{modules, Command::kValidate}];
        if (run.seconds > 0 && json.seconds > 0 && validate.seconds > 0 && save.seconds > 0) {
            std::printf("%-8d run --json / validate %.2f, run --save / run %.2f\n", modules,
                        json.seconds / validate.seconds, save.seconds / run.seconds);
        }
    }
    const Figures& small = Table()[{sizes.front(), Command::kRunJson}];
    const Figures& large = Table()[{sizes.back(), Command::kRunJson}];
    if (small.seconds > 0 && large.seconds > 0) {
        std::printf("run --json time per module, %d against %d modules: %.2f\n", sizes.back(),
                    sizes.front(),
                    (large.seconds / sizes.back()) / (small.seconds / sizes.front()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && argc <= 5 && std::string(argv[1]) == "--write-config") {
        Faults faults = Faults::kNone;
        if (argc == 5) {
            const std::string name = argv[4];
            if (name == FaultsName(Faults::kNeverFires)) {
                faults = Faults::kNeverFires;
            } else if (name == FaultsName(Faults::kEveryUnit)) {
                faults = Faults::kEveryUnit;
            } else if (name != FaultsName(Faults::kNone)) {
                std::fprintf(stderr, "nx640_host_bench: unknown faults %s\n", argv[4]);
                return 2;
            }
        }
        return WriteConfig(argv[2], argc >= 4 ? std::atoi(argv[3]) : kModules, faults) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::vector<int> sizes = {100, 1000, 10000};
    for (int modules : sizes) {
        if (!WriteConfig(PlantFile(modules), modules)) {
            std::fprintf(stderr, "nx640_host_bench: cannot write %s\n", PlantFile(modules).c_str());
            return 1;
        }
        for (Command command : {Command::kRun, Command::kRunJson, Command::kRunHtml,
                                Command::kRunSave, Command::kValidate}) {
            const std::string name = std::string("host/") +
                                     (command == Command::kRun       ? "run"
                                      : command == Command::kRunJson ? "run_json"
                                      : command == Command::kRunHtml ? "run_html"
                                      : command == Command::kRunSave ? "run_save"
                                                                     : "validate") +
                                     "/" + std::to_string(modules);
            benchmark::RegisterBenchmark(name.c_str(), Program, command, modules)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    const Faults plans[] = {Faults::kNone, Faults::kNeverFires, Faults::kEveryUnit};
    for (Faults faults : plans) {
        if (!WriteConfig(FaultPlantFile(faults), kFaultModules, faults)) {
            std::fprintf(stderr, "nx640_host_bench: cannot write %s\n",
                         FaultPlantFile(faults).c_str());
            return 1;
        }
        const std::string name = std::string("host/run_faults_") + FaultsName(faults) + "/" +
                                 std::to_string(kFaultModules);
        benchmark::RegisterBenchmark(name.c_str(), FaultRun, faults)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    PrintTable(sizes);
    PrintFaultTable();
    benchmark::Shutdown();
    if (std::getenv("NX640_HOST_BENCH_DIR") == nullptr) {
        for (int modules : sizes) std::remove(PlantFile(modules).c_str());
        for (Faults faults : plans) std::remove(FaultPlantFile(faults).c_str());
    }
    return 0;
}
