// The speed and footprint goals of nx640-host, each as a ratio measured side
// by side in one run. Per plant file, one repetition times a bare parse of
// the file (rapidjson's SAX reader with a handler that does nothing, and
// simdjson's DOM parser where it was built in) and then, as whole processes of the
// nx640-host program built beside it with their output going to /dev/null,
// `validate`, `run --json`, `run`, `run --save` and `run --html -`. The
// repetitions take turns, so every ratio pairs figures taken a moment apart
// on the same loaded machine; the table gives each ratio's median and range
// over the repetitions, next to its goal, and each command's peak resident
// memory (the child's ru_maxrss, from wait4) as a multiple of the file and
// per module.
//
//   nx640_goals_bench [--runs N] [--large] [--smoke]
//
// The bare parses run as processes of this program (--parse PARSER FILE).
// The plants: 10,000 modules of the standard layout, indented and compact,
// and 2,000 modules of the wide layout (bench/plant_file.h), indented and
// compact. --large (or NX640_GOALS_LARGE=1) adds 100 and 50,000 modules of
// the standard layout, for the memory per module; with NX640_WINE_HOST set
// to nx640-host.exe and NX640_WINE_MODULE to NX640.dll it also runs the
// commands that print a report on the 50,000-module plant under Wine and
// compares their reports with the native ones byte for byte. --smoke runs
// plants of a few modules once, to show that the benchmark works. The files
// go to NX640_GOALS_DIR (kept) or to the working folder (removed);
// NX640_HOST and NX640_MODULE name another program and module to time. It is a
// benchmark: the exit status says only whether every command ran.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#ifdef NX640_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include "bench/plant_file.h"
#include "bench/process_cost.h"

namespace {

using nx640bench::PlantLayout;

// One plant file and how it was made.
struct Plant {
    std::string label;
    std::string file;
    int modules = 0;
    bool compact = false;
    double fileBytes = 0;
};

using nx640bench::Cost;
using nx640bench::RunProcess;

struct NullHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NullHandler> {
    size_t events = 0;
    bool Default() {
        ++events;
        return true;
    }
};

// The bare parse with the program's settings (UTF-8 validated, numbers
// handed over as their text) over a plain stream of 64 KiB parts. Not the
// program's own part stream: that keeps the bytes read since the token an
// error would name, which nothing here marks, so it would keep the file.
Cost RapidjsonParse(const std::string& file) {
    Cost cost;
    const auto start = std::chrono::steady_clock::now();
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return cost;
    std::vector<char> buffer(size_t{1} << 16);
    rapidjson::FileReadStream stream(in, buffer.data(), buffer.size());
    NullHandler handler;
    rapidjson::Reader reader;
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    cost.ok = !reader.Parse<kFlags>(stream, handler).IsError() && handler.events > 0;
    std::fclose(in);
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return cost;
}

#ifdef NX640_HAVE_SIMDJSON
Cost SimdjsonParse(const std::string& file) {
    Cost cost;
    const auto start = std::chrono::steady_clock::now();
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    cost.ok = parser.load(file).get(root) == simdjson::SUCCESS;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return cost;
}
#endif

enum Measure {
    kRapidjson,
    kSimdjson,
    kValidate,
    kRunJson,
    kRun,
    kRunSave,
    kRunHtml,
    kMeasures,
};

const char* MeasureName(int measure) {
    static const char* const kNames[kMeasures] = {"rapidjson SAX", "simdjson DOM", "validate",
                                                  "run --json",    "run",          "run --save",
                                                  "run --html -"};
    return kNames[measure];
}

bool HaveSimdjson() {
#ifdef NX640_HAVE_SIMDJSON
    return true;
#else
    return false;
#endif
}

std::string HostProgram() {
    const char* program = std::getenv("NX640_HOST");
    return program != nullptr ? program : NX640_HOST_PROGRAM;
}

std::string ModuleFile() {
    const char* moduleFile = std::getenv("NX640_MODULE");
    return moduleFile != nullptr ? moduleFile : NX640_MODULE_FILE;
}

// The arguments of a command of the program on a plant.
std::vector<std::string> CommandArguments(int measure, const std::string& plant,
                                          const std::string& module, const std::string& saved) {
    switch (measure) {
        case kValidate:
            return {"validate", plant};
        case kRunJson:
            return {"run", "--json", "--module", module, plant};
        case kRun:
            return {"run", "--module", module, plant};
        case kRunSave:
            return {"run", "--module", module, "--save", saved, plant};
        default:
            return {"run", "--html", "-", "--module", module, plant};
    }
}

// Every repetition's figures of one plant.
struct PlantFigures {
    std::vector<double> seconds[kMeasures];
    double peakBytes[kMeasures] = {};
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The ratios of two measures, repetition by repetition.
std::vector<double> Ratios(const PlantFigures& figures, int over, int under) {
    std::vector<double> ratios;
    const size_t n = std::min(figures.seconds[over].size(), figures.seconds[under].size());
    for (size_t i = 0; i < n; ++i) {
        ratios.push_back(figures.seconds[over][i] / figures.seconds[under][i]);
    }
    return ratios;
}

std::string RatioText(const std::vector<double>& ratios) {
    if (ratios.empty()) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", Median(ratios),
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    return text;
}

// A bare parse as a process of its own, as the commands are: this program
// with --parse. In this process it would also raise the peak memory that
// the kernel reports for every child started after it (a child begins in
// its parent's memory, and its peak survives the exec).
Cost ParseProcess(const char* parser, const std::string& file) {
    return RunProcess({"/proc/self/exe", "--parse", parser, file}, "/dev/null");
}

// One repetition over one plant: the bare parses, then the commands.
bool Repeat(const Plant& plant, PlantFigures* figures) {
    const std::string program = HostProgram();
    const std::string saved = plant.file + ".saved";
    const Cost rapidjson = ParseProcess("rapidjson", plant.file);
    if (!rapidjson.ok) return false;
    figures->seconds[kRapidjson].push_back(rapidjson.seconds);
    figures->peakBytes[kRapidjson] = std::max(figures->peakBytes[kRapidjson], rapidjson.peakBytes);
#ifdef NX640_HAVE_SIMDJSON
    const Cost simdjson = ParseProcess("simdjson", plant.file);
    if (!simdjson.ok) return false;
    figures->seconds[kSimdjson].push_back(simdjson.seconds);
    figures->peakBytes[kSimdjson] = std::max(figures->peakBytes[kSimdjson], simdjson.peakBytes);
#endif
    for (int measure = kValidate; measure < kMeasures; ++measure) {
        std::vector<std::string> command = {program};
        for (std::string& argument : CommandArguments(measure, plant.file, ModuleFile(), saved)) {
            command.push_back(std::move(argument));
        }
        const Cost cost = RunProcess(command, "/dev/null");
        if (!cost.ok) {
            std::fprintf(stderr, "nx640_goals_bench: %s failed on %s\n", MeasureName(measure),
                         plant.file.c_str());
            return false;
        }
        figures->seconds[measure].push_back(cost.seconds);
        figures->peakBytes[measure] = std::max(figures->peakBytes[measure], cost.peakBytes);
    }
    std::remove(saved.c_str());
    return true;
}

void PrintPlant(const Plant& plant, const PlantFigures& figures) {
    std::printf("\n%s: %d modules, %.1f MB, %zu runs\n", plant.label.c_str(), plant.modules,
                plant.fileBytes / 1e6, figures.seconds[kRapidjson].size());
    std::printf("  %-14s %9s  %-22s %-22s %-8s %9s %8s %10s\n", "measure", "median s",
                "x rapidjson", "x simdjson", "goal", "peak MB", "x file", "KB/module");
    const char* validateGoal = plant.compact ? "<= 2.5" : "<= 2.0";
    const char* goals[kMeasures] = {"", "", validateGoal, "<= 3.0", "<= 3.5", "", ""};
    for (int measure = 0; measure < kMeasures; ++measure) {
        if (figures.seconds[measure].empty()) continue;
        const double peak = figures.peakBytes[measure];
        std::printf("  %-14s %9.3f  %-22s %-22s %-8s", MeasureName(measure),
                    Median(figures.seconds[measure]),
                    RatioText(Ratios(figures, measure, kRapidjson)).c_str(),
                    HaveSimdjson() ? RatioText(Ratios(figures, measure, kSimdjson)).c_str() : "-",
                    goals[measure]);
        if (peak > 0) {
            std::printf(" %9.1f %8.2f %10.1f", peak / 1e6, peak / plant.fileBytes,
                        peak / 1e3 / plant.modules);
        }
        std::printf("\n");
    }
    std::printf("  run --save / run       %-22s goal <= 1.2\n",
                RatioText(Ratios(figures, kRunSave, kRun)).c_str());
    std::printf("  run --html / run --json %-21s goal <= 1.5\n",
                RatioText(Ratios(figures, kRunHtml, kRunJson)).c_str());
    double highest = 0;
    for (int measure = kValidate; measure < kMeasures; ++measure) {
        highest = std::max(highest, figures.peakBytes[measure]);
    }
    std::printf("  highest command peak / file %-16.2f goal <= 1.0\n", highest / plant.fileBytes);
}

double FileSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    return static_cast<double>(in.tellg());
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    return first && second &&
           std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// The commands that print a report, natively and as nx640-host.exe under
// Wine, once each, with their reports compared.
bool RunUnderWine(const Plant& plant, const std::string& wineHost, const std::string& wineModule) {
    std::printf("\n%s under Wine (%s), once each:\n", plant.label.c_str(), wineHost.c_str());
    std::printf("  %-14s %10s %10s %8s %14s %14s  %s\n", "command", "native s", "Wine s",
                "x native", "native peak MB", "Wine peak MB", "report");
    bool allSame = true;
    for (int measure : {kValidate, kRunJson, kRun, kRunHtml}) {
        const std::string nativeOut = plant.file + ".native.out";
        const std::string wineOut = plant.file + ".wine.out";
        std::vector<std::string> native = {HostProgram()};
        std::vector<std::string> wine = {"wine", wineHost};
        for (const std::string& argument :
             CommandArguments(measure, plant.file, ModuleFile(), "")) {
            native.push_back(argument);
        }
        for (const std::string& argument : CommandArguments(measure, plant.file, wineModule, "")) {
            wine.push_back(argument);
        }
        const Cost nativeCost = RunProcess(native, nativeOut);
        const Cost wineCost = RunProcess(wine, wineOut);
        const bool same = nativeCost.ok && wineCost.ok && SameBytes(nativeOut, wineOut);
        allSame = allSame && same;
        // Wine's peak is that of its loader process, the program's own.
        std::printf("  %-14s %10.3f %10.3f %8.2f %14.1f %14.1f  %s\n", MeasureName(measure),
                    nativeCost.seconds, wineCost.seconds, wineCost.seconds / nativeCost.seconds,
                    nativeCost.peakBytes / 1e6, wineCost.peakBytes / 1e6,
                    !wineCost.ok ? "Wine run failed"
                    : same       ? "identical"
                                 : "DIFFERENT");
        std::remove(nativeOut.c_str());
        std::remove(wineOut.c_str());
    }
    return allSame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--parse") {
        const std::string parser = argv[2];
#ifdef NX640_HAVE_SIMDJSON
        if (parser == "simdjson") return SimdjsonParse(argv[3]).ok ? 0 : 1;
#endif
        return parser == "rapidjson" && RapidjsonParse(argv[3]).ok ? 0 : 1;
    }
    int runs = 3;
    const char* largeSetting = std::getenv("NX640_GOALS_LARGE");
    bool large = largeSetting != nullptr && std::strcmp(largeSetting, "1") == 0;
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--large") {
            large = true;
        } else if (argument == "--smoke") {
            smoke = true;
        } else {
            std::fprintf(stderr, "usage: nx640_goals_bench [--runs N] [--large] [--smoke]\n");
            return 2;
        }
    }
    const char* folderSetting = std::getenv("NX640_GOALS_DIR");
    const std::string folder = folderSetting != nullptr ? folderSetting : ".";
    const int standard = smoke ? 4 : 10000;
    const int wide = smoke ? 2 : 2000;
    std::vector<std::pair<Plant, PlantLayout>> plants = {
        {{"standard, indented", "", standard, false}, PlantLayout::kStandard},
        {{"standard, compact", "", standard, true}, PlantLayout::kStandard},
        {{"wide, indented", "", wide, false}, PlantLayout::kWide},
        {{"wide, compact", "", wide, true}, PlantLayout::kWide},
    };
    if (large && !smoke) {
        plants.push_back({{"standard, indented", "", 100, false}, PlantLayout::kStandard});
        plants.push_back({{"standard, indented", "", 50000, false}, PlantLayout::kStandard});
    }
    for (auto& [plant, layout] : plants) {
        const std::string stem = folder + "/nx640_goals_" +
                                 (layout == PlantLayout::kWide ? "wide_" : "standard_") +
                                 std::to_string(plant.modules);
        plant.file = stem + (plant.compact ? "_compact.json" : ".json");
        const std::string indented = stem + ".json";
        const bool written = plant.compact
                                 ? nx640bench::WriteCompact(indented, plant.file)
                                 : nx640bench::WritePlant(plant.file, plant.modules, layout);
        if (!written) {
            std::fprintf(stderr, "nx640_goals_bench: cannot write %s\n", plant.file.c_str());
            return 1;
        }
        plant.fileBytes = FileSize(plant.file);
    }
    std::printf("nx640-host: %s\nmodule: %s\nbare parse: rapidjson%s\n", HostProgram().c_str(),
                ModuleFile().c_str(), HaveSimdjson() ? ", simdjson" : "");
    bool ok = true;
    std::vector<PlantFigures> figures(plants.size());
    for (int run = 0; run < (smoke ? 1 : runs) && ok; ++run) {
        for (size_t p = 0; p < plants.size() && ok; ++p) {
            ok = Repeat(plants[p].first, &figures[p]);
        }
    }
    for (size_t p = 0; p < plants.size(); ++p) PrintPlant(plants[p].first, figures[p]);
    const char* wineHost = std::getenv("NX640_WINE_HOST");
    const char* wineModule = std::getenv("NX640_WINE_MODULE");
    if (ok && large && !smoke && wineHost != nullptr && wineModule != nullptr) {
        ok = RunUnderWine(plants.back().first, wineHost, wineModule);
    }
    if (folderSetting == nullptr) {
        for (const auto& [plant, layout] : plants) std::remove(plant.file.c_str());
    }
    return ok ? 0 : 1;
}
