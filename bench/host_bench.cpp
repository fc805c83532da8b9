// nx640-host end to end on generated plants of 100, 1,000 and 10,000
// modules: per size, the wall time and the peak memory of the program's
// process for `run`, `run --json`, `run --html -`, `run --html FILE`,
// `run --save`, `run -` (the plant on standard input), `validate` and
// `validate -`; for 100 and 10,000 modules also `diff` of the plant and a
// copy of it, against `run --json` of both files (twice the one run) and the
// two files' size. Then `run` on a plant of 2,000 modules three ways: without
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/plant_file.h"
#include "bench/process_cost.h"

namespace {

// Modules of the plant that --write-config writes when given no count.
constexpr int kModules = 1000;

using nx640bench::Faults;

bool WriteConfig(const std::string& file, int modules, Faults faults = Faults::kNone) {
    return nx640bench::WritePlant(file, modules, nx640bench::PlantLayout::kStandard, faults);
}

using nx640bench::Cost;

// Runs nx640-host with arguments, output to /dev/null and standard input
// from the file input (if named), and waits for it.
Cost RunProgram(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::vector<std::string> command{NX640_HOST_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return nx640bench::RunProcess(command, "/dev/null", input);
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

// The second side of a diff: the same plant in a file of its own.
std::string CopyFile(int modules) { return PlantFile(modules) + ".copy.json"; }

enum class Command {
    kRun,
    kRunJson,
    kRunHtml,
    kRunHtmlFile,
    kRunSave,
    kRunInput,
    kValidate,
    kValidateInput,
    kDiff
};
constexpr Command kCommands[] = {Command::kRun,         Command::kRunJson,       Command::kRunHtml,
                                 Command::kRunHtmlFile, Command::kRunSave,       Command::kRunInput,
                                 Command::kValidate,    Command::kValidateInput, Command::kDiff};

struct CommandNames {
    const char* shown;  // in the table
    const char* label;  // in the benchmark's name
};

CommandNames NamesOf(Command command) {
    switch (command) {
        case Command::kRun:
            return {"run", "run"};
        case Command::kRunJson:
            return {"run --json", "run_json"};
        case Command::kRunHtml:
            return {"run --html -", "run_html"};
        case Command::kRunHtmlFile:
            return {"run --html F", "run_html_file"};
        case Command::kRunSave:
            return {"run --save", "run_save"};
        case Command::kRunInput:
            return {"run - <file", "run_stdin"};
        case Command::kValidate:
            return {"validate", "validate"};
        case Command::kValidateInput:
            return {"validate -", "validate_stdin"};
        case Command::kDiff:
            return {"diff", "diff"};
    }
    return {"", ""};
}

// The command's arguments for the plant in file; the plant goes to standard
// input where they read "-". written is the file a command writes.
std::vector<std::string> Arguments(Command command, int modules, const std::string& file,
                                   const std::string& written) {
    const std::string module = ModuleFile();
    switch (command) {
        case Command::kRun:
            return {"run", "--module", module, file};
        case Command::kRunJson:
            return {"run", "--json", "--module", module, file};
        case Command::kRunHtml:
            return {"run", "--html", "-", "--module", module, file};
        case Command::kRunHtmlFile:
            return {"run", "--html", written, "--module", module, file};
        case Command::kRunSave:
            return {"run", "--module", module, "--save", written, file};
        case Command::kRunInput:
            return {"run", "--module", module, "-"};
        case Command::kValidate:
            return {"validate", file};
        case Command::kValidateInput:
            return {"validate", "-"};
        case Command::kDiff:
            return {"diff", "--module", module, file, CopyFile(modules)};
    }
    return {};
}

// The plant sizes that diff runs on.
bool DiffSize(int modules) { return modules == 100 || modules == 10000; }

bool ReadsStandardInput(Command command) {
    return command == Command::kRunInput || command == Command::kValidateInput;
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
    const std::string saved = file + ".written";
    const std::vector<std::string> arguments = Arguments(command, modules, file, saved);
    const std::string input = ReadsStandardInput(command) ? file : "";
    Figures& figures = Table()[{modules, command}];
    // A diff reads both files: its peak is measured against the two.
    figures.fileBytes =
        FileSize(file) + (command == Command::kDiff ? FileSize(CopyFile(modules)) : 0);
    for (auto _ : state) {
        const Cost cost = RunProgram(arguments, input);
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
    std::printf("\n%-8s %-14s %9s %12s %9s %10s %11s\n", "modules", "command", "file MB",
                "ms/module", "MB/s", "peak MB", "peak/file");
    for (int modules : sizes) {
        for (Command command : kCommands) {
            auto found = Table().find({modules, command});
            if (found == Table().end() || found->second.seconds == 0) continue;
            const Figures& f = found->second;
            std::printf("%-8d %-14s %9.1f %12.3f %9.1f %10.1f %11.2f\n", modules,
                        NamesOf(command).shown, f.fileBytes / 1e6, f.seconds * 1e3 / modules,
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
        const Figures& diff = Table()[{modules, Command::kDiff}];
        if (diff.seconds > 0 && json.seconds > 0) {
            std::printf("%-8d diff / run --json of both files %.2f, diff peak / both files %.2f\n",
                        modules, diff.seconds / (2 * json.seconds),
                        diff.peakBytes / diff.fileBytes);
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
        if (DiffSize(modules) && !WriteConfig(CopyFile(modules), modules)) {
            std::fprintf(stderr, "nx640_host_bench: cannot write %s\n", CopyFile(modules).c_str());
            return 1;
        }
        for (Command command : kCommands) {
            if (command == Command::kDiff && !DiffSize(modules)) continue;
            const std::string name =
                std::string("host/") + NamesOf(command).label + "/" + std::to_string(modules);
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
        for (int modules : sizes) {
            std::remove(PlantFile(modules).c_str());
            std::remove(CopyFile(modules).c_str());
        }
        for (Faults faults : plans) std::remove(FaultPlantFile(faults).c_str());
    }
    return 0;
}
