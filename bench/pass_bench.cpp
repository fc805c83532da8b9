// Analysis and compilation of large modules through the built module, against
// a replay of the same host calls without the plug-in. Prints the usual table
// of runs, then the ratio plug-in run / replay for every case.
//
//   build/bin/nx640_bench [--benchmark_repetitions=5] [--benchmark_filter=Compile]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/plugin_session.h"
#include "bench/replay.h"
#include "bench/shapes.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

using nx640bench::Marking;
using nx640bench::Shape;
using unittree::HostCall;
using unittree::HostOp;

enum class Pass { Analyze, Compile };

const char* PassName(Pass pass) { return pass == Pass::Analyze ? "Analyze" : "Compile"; }

// A set NX640_MODULE wins over the path fixed at build time, and it is used as found, even when it
// is empty.
std::string ModuleFile() {
    const char* file = std::getenv("NX640_MODULE");
    return file != nullptr ? file : NX640_MODULE_FILE;
}

// One module in its own tree and host, a plug-in attached to that host, and
// the host calls of one pass as the plug-in made them.
struct Case {
    Pass pass;
    Shape shape;
    Marking marking;
    // Members are built in this order and destroyed in the reverse one: the host needs the tree at
    // construction, and the session goes before the host it is attached to.
    unittree::UnitTree tree;
    unittree::TreeHost host{tree};
    UnitId module = 0;
    nx640bench::ModuleCounts counts;
    std::unique_ptr<nx640bench::PluginSession> session;
    std::unique_ptr<nx640bench::HostCallScript> script;
    std::string error;

    std::string Name() const {
        return std::string(PassName(pass)) + "/" + nx640bench::ShapeName(shape) + "/" +
               nx640bench::MarkingName(marking);
    }

    HRESULT Run(int32_t* result) const {
        return pass == Pass::Analyze ? session->config()->Analyze(module, 0, result)
                                     : session->config()->Compile(module, 0, result);
    }

    // Builds the module, attaches the plug-in, then runs the pass once to capture its host calls
    // as the replay script. After a failed attachment script stays null, so error has to be tested
    // before script is used.
    void Prepare() {
        module = nx640bench::AddModule(tree, shape, marking, "M", &counts);
        session = std::make_unique<nx640bench::PluginSession>(ModuleFile(), host.host());
        if (!session->ok()) {
            error = session->error();
            return;
        }
        // Recorded once; the measured runs keep recording off, as a host
        // application does.
        host.SetRecording(true);
        host.ClearLog();
        int32_t result = -1;
        // The return value and result are left unread; Check judges the run by the calls the host
        // recorded.
        Run(&result);
        Check(host.calls());
        script = std::make_unique<nx640bench::HostCallScript>(host.calls());
        host.SetRecording(false);
        host.ClearLog();
    }

    // A unit with parent 0 fails the last line's first test, its child fails the second because
    // the parent's own parent is 0, and a grandchild passes. Contains comes first so that at(id)
    // is asked only for a unit the tree holds.
    bool IsSubUnit(UnitId id) const {
        if (!tree.Contains(id)) return false;
        const UnitId parent = tree.at(id).parent;
        return parent != 0 && tree.at(parent).parent != 0;
    }

    // The recorded run must have done what the case is about.
    void Check(const std::vector<HostCall>& calls) {
        uint32_t marks = 0;
        uint32_t records = 0;
        bool succeeded = false;
        for (const HostCall& call : calls) {
            const bool subUnit = IsSubUnit(call.unit);
            if (call.op == HostOp::SetUnitStatus && call.number == 2 && subUnit) ++marks;
            if (call.op == HostOp::SetCompiledData && subUnit) ++records;
            // The spaces matter: "unsuccessful" has no space before "successful" and does not
            // match.
            if (call.op == HostOp::ReportInfo && call.unit == module &&
                call.text.find(" successful ") != std::string::npos) {
                succeeded = true;
            }
            // One error or warning fails the case even if it closes successfully; with several,
            // the last text stays. The tests below fill error only when it is empty, so a reported
            // message is not overwritten.
            if (call.op == HostOp::ReportError || call.op == HostOp::ReportWarning) {
                error = "the pass reported: " + call.text;
            }
        }
        // Both ways the count must match exactly: with nothing marked, one stray mark or record
        // already fails the case.
        const uint32_t expected = marking == Marking::Everything ? counts.subUnits() : 0;
        const uint32_t done = pass == Pass::Analyze ? marks : records;
        if (!succeeded && error.empty()) error = "the pass did not close successfully";
        if (done != expected && error.empty()) {
            error = "expected " + std::to_string(expected) + " sub-units marked or written, saw " +
                    std::to_string(done);
        }
    }
};

// The vector holds pointers, so a Case keeps its address while the vector grows; the registered
// benchmarks keep such addresses.
std::vector<std::unique_ptr<Case>>& Cases() {
    static std::vector<std::unique_ptr<Case>> cases;
    return cases;
}

// Prepares on first use, so cases left out by the filter cost nothing, and the plug-in and replay
// benchmarks share one recording. A session that failed is still non-null, so it is not tried
// again.
Case& Prepared(Case& c) {
    if (!c.session) c.Prepare();
    return c;
}

void SetCounters(benchmark::State& state, const Case& c) {
    state.counters["subunits"] = c.counts.subUnits();
    // Time per sub-unit: the rate multiplies by the iterations and divides by the time, and the
    // inversion turns that over. For 100 sub-units, 1000 iterations and 0.01 s the rate is 1e7 per
    // second, shown as 100 ns.
    state.counters["per_subunit"] =
        benchmark::Counter(c.counts.subUnits(), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void PluginRun(benchmark::State& state, Case* c) {
    Prepared(*c);
    if (!c->error.empty()) {
        state.SkipWithError(c->error.c_str());
        return;
    }
    for (auto _ : state) {
        int32_t result = 0;
        benchmark::DoNotOptimize(c->Run(&result));
        benchmark::DoNotOptimize(result);
        // The log keeps every message; both loops empty it alike.
        c->host.ClearLog();
    }
    SetCounters(state, *c);
}

void ReplayRun(benchmark::State& state, Case* c) {
    Prepared(*c);
    if (!c->error.empty()) {
        state.SkipWithError(c->error.c_str());
        return;
    }
    IPhUnitTree* tree = &c->host;
    IPhMessageLog* log = &c->host;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c->script->Replay(tree, log));
        c->host.ClearLog();
    }
    SetCounters(state, *c);
}

// The console table, then per case the fastest repetition of each side and
// their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Leaves out aggregates such as mean and median, failed runs, and runs without
            // iterations, which would divide by zero below.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            // "Compile/x/y/replay" splits at its last slash into the key "Compile/x/y", shared by
            // both sides, and the side itself. Any other ending counts as the plug-in.
            const size_t slash = name.rfind('/');
            const std::string key = name.substr(0, slash);
            const bool replay = name.substr(slash + 1) == "replay";
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            // The reference stays valid when times_ is indexed again below, since a map does not
            // move its entries. 0 means no time yet, so the first run is taken and later ones only
            // when faster.
            double& best = replay ? times_[key].replay : times_[key].plugin;
            if (best == 0 || seconds < best) best = seconds;
            auto subunits = run.counters.find("subunits");
            if (subunits != run.counters.end()) times_[key].subunits = subunits->second.value;
            // The map sorts by name; this list keeps the order in which cases were first reported.
            if (std::find(order_.begin(), order_.end(), key) == order_.end()) order_.push_back(key);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        std::fprintf(out, "\n%-32s %14s %14s %8s\n", "case (fastest repetition)", "plug-in ns/su",
                     "replay ns/su", "ratio");
        for (const std::string& key : order_) {
            const Times& t = times_[key];
            if (t.plugin == 0 || t.replay == 0 || t.subunits == 0) continue;
            // Seconds per pass become nanoseconds per sub-unit: 0.0002 s over 100 sub-units prints
            // 2000.0. The ratio needs no such scaling.
            std::fprintf(out, "%-32s %14.1f %14.1f %8.2f\n", key.c_str(),
                         t.plugin * 1e9 / t.subunits, t.replay * 1e9 / t.subunits,
                         t.plugin / t.replay);
        }
    }

  private:
    struct Times {
        double plugin = 0;
        double replay = 0;
        double subunits = 0;
    };
    std::map<std::string, Times> times_;
    std::vector<std::string> order_;
};

void RegisterCases() {
    for (Pass pass : {Pass::Compile, Pass::Analyze}) {
        for (Shape shape : {Shape::Drives, Shape::SpecialIO, Shape::Mixed}) {
            for (Marking marking : {Marking::Everything, Marking::Nothing}) {
                auto c = std::make_unique<Case>();
                c->pass = pass;
                c->shape = shape;
                c->marking = marking;
                // Taken before the move, which leaves c empty.
                Case* raw = c.get();
                Cases().push_back(std::move(c));
                benchmark::RegisterBenchmark((raw->Name() + "/plugin").c_str(), PluginRun, raw)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark((raw->Name() + "/replay").c_str(), ReplayRun, raw)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterCases();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
