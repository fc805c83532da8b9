/*
 * Parses the command line, carries out one subcommand and turns the outcome into an exit status.
 * For the pass commands, RunCommand loads the configuration, fills the unit tree, activates the
 * plug-in and then runs and reports module by module, before it writes the configuration back if
 * asked. Messages about failures go to err, while the report goes to out, to an HTML page or to
 * both. RunHost encloses all of this, so that running out of memory at any step ends in a status
 * of its own.
 */
#include "tools/host/host_app.h"

#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/host/activation.h"
#include "tools/host/atomic_file.h"
#include "tools/host/config_loader.h"
#include "tools/host/config_tree.h"
#include "tools/host/report.h"
#include "tools/host/report_html.h"
#include "tools/host/report_json.h"
#include "tools/host/report_text.h"
#include "tools/host/session.h"
#include "tools/register/registration_command.h"

namespace host {

namespace {

// One set of values for all subcommands, which works because a command line holds just one of
// them.
struct Options {
    std::string file;
    // The plug-in file to load for the pass commands, empty for the registered class; for
    // register, the file to register.
    std::string module;
    std::string save;
    std::string html;  // "-": standard output, in place of the report
    bool json = false;
    bool trace = false;
};

constexpr const char kProgram[] = "nx640-host";

void PrintErrors(const LoadResult& loaded, std::ostream& err) {
    for (const ConfigError& error : loaded.errors) err << kProgram << ": " << error.Text() << "\n";
}

// The depth is the index into counts: 0 for modules, 1 for channels, 2 for sub-units. The units
// must therefore be nested no more than three levels deep.
void CountUnits(const UnitConfig& unit, int depth, size_t counts[3]) {
    ++counts[depth];
    for (const UnitConfig& child : unit.children) CountUnits(child, depth + 1, counts);
}

// Loads and counts only; no tree is built and no plug-in is activated.
int Validate(const Options& options, std::ostream& out, std::ostream& err) {
    const LoadResult loaded = LoadConfigFile(options.file);
    if (!loaded.ok()) {
        PrintErrors(loaded, err);
        return kExitBadInput;
    }
    size_t counts[3] = {0, 0, 0};
    for (const UnitConfig& module : loaded.config.modules) CountUnits(module, 0, counts);
    out << options.file << ": valid: " << counts[0] << (counts[0] == 1 ? " module, " : " modules, ")
        << counts[1] << (counts[1] == 1 ? " channel, " : " channels, ") << counts[2]
        << (counts[2] == 1 ? " sub-unit, " : " sub-units, ") << loaded.config.faults.size()
        << (loaded.config.faults.size() == 1 ? " fault" : " faults") << "\n";
    return kExitSuccess;
}

int RunCommand(Command command, const std::string& name, const Options& options, std::ostream& out,
               std::ostream& err) {
    // Tested before anything is loaded. The two together would mix two documents in one stream;
    // --json with an HTML page in a file is fine.
    if (options.html == "-" && options.json) {
        err << kProgram << ": --html - and --json both write to standard output\n";
        return kExitBadInput;
    }
    LoadResult loaded = LoadConfigFile(options.file);
    if (!loaded.ok()) {
        PrintErrors(loaded, err);
        return kExitBadInput;
    }
    // The host outlives the plug-in object, which borrows it.
    unittree::UnitTree tree;
    unittree::TreeHost treeHost(tree);
    // The HTML page names units from the configuration and --save writes it
    // back; otherwise the tree takes it over, module by module.
    if (options.save.empty() && options.html.empty()) {
        // From here on loaded.config is moved from and must not be read. The code below that reads
        // it, the HTML sinks and --save, is reached only when one of the two options is set, which
        // leads to the other branch.
        MoveIntoTree(std::move(loaded.config), &tree, &treeHost);
    } else {
        BuildTree(loaded.config, &tree, &treeHost);
    }

    std::string error;
    std::unique_ptr<ActivePlugin> plugin =
        ActivePlugin::Activate(options.module, treeHost.host(), &error);
    if (plugin == nullptr) {
        err << kProgram << ": the plug-in could not be activated: " << error << "\n";
        return kExitNoPlugin;
    }

    // Binary, so that the page holds "\n" line ends on every system.
    std::ofstream page;
    // Opened before the first pass, so that a path that can't be written ends the run early.
    // Opening also empties a page that is already there.
    if (!options.html.empty() && options.html != "-") {
        page.open(options.html, std::ios::binary | std::ios::trunc);
        if (!page) {
            err << kProgram << ": --html: cannot write " << options.html << "\n";
            return kExitBadInput;
        }
    }

    // Each module's report is made right after its passes, handed to every
    // sink and dropped with the module's host calls.
    JsonReportSink json(out);
    TextReportSink text(out);
    std::unique_ptr<HtmlReportSink> htmlOut;
    std::unique_ptr<HtmlReportSink> htmlPage;
    // Borrowed pointers to the sinks declared above. Exactly one of them writes to out; a page in
    // a file adds a second.
    std::vector<ReportSink*> sinks;
    if (options.html == "-") {
        htmlOut = std::make_unique<HtmlReportSink>(out, loaded.config);
        sinks.push_back(htmlOut.get());
    } else if (options.json) {
        sinks.push_back(&json);
    } else {
        sinks.push_back(&text);
    }
    if (page.is_open()) {
        htmlPage = std::make_unique<HtmlReportSink>(page, loaded.config);
        sinks.push_back(htmlPage.get());
    }
    const Json header = ReportHeader(name, {plugin->vendor(), plugin->name(), plugin->version()});
    for (ReportSink* sink : sinks) sink->Begin(header);
    ReportInput input;
    input.host = &treeHost;
    input.trace = options.trace;
    bool successful = true;
    // A failed module does not stop the loop: the remaining ones are still run and reported.
    for (UnitId module : tree.Roots()) {
        const std::vector<PassRun> passes = RunModule(command, module, plugin->config(), &treeHost);
        // Memory ran out inside a host call, where it could only be answered
        // with an error: the run cannot be reported as it happened.
        if (treeHost.outOfMemory()) throw std::bad_alloc();
        // Has to come before ClearLog, since a PassRun refers to its host calls by their index in
        // the host's log.
        const Json report = ModuleReport(input, passes);
        for (ReportSink* sink : sinks) sink->Module(report);
        // Once false it stays false, so one failed pass in any module decides the exit status.
        successful = successful && AllSuccessful(passes);
        treeHost.ClearLog();
    }
    const Json footer = ReportFooter(successful);
    for (ReportSink* sink : sinks) sink->End(footer);
    if (page.is_open()) {
        // Closing writes out what the stream still buffers, so a full disk may show only here. An
        // earlier failed write is caught as well, because the stream stays failed.
        page.close();
        if (!page) {
            err << kProgram << ": --html: cannot write " << options.html << "\n";
            return kExitBadInput;
        }
    }
    // The plug-in is let go before the tree is read for --save. On the early returns above, the
    // reverse order of destruction does the same for the host it borrows.
    plugin.reset();

    // Done after unsuccessful passes too, so the file then holds what they left. If saving fails,
    // kExitBadInput is returned in place of the passes' own result.
    if (!options.save.empty()) {
        UpdateConfig(&loaded.config, tree);
        const auto write = [&](std::ostream& file) { WriteConfigJson(loaded.config, file); };
        if (!WriteFileAtomically(options.save, write, &error)) {
            err << kProgram << ": --save: " << error << "\n";
            return kExitBadInput;
        }
    }
    return successful ? kExitSuccess : kExitPassFailed;
}

// The parser keeps references to the fields of options and fills them during parse, so options has
// to live at least that long.
void AddPassOptions(CLI::App* command, Options* options) {
    command->add_option("file", options->file, "the configuration file (JSON)")->required();
    command->add_option("--module", options->module,
                        "load this module file instead of activating the registered class");
    command->add_flag("--json", options->json, "print the report as JSON");
    command->add_flag("--trace", options->trace,
                      "add every host call, with its arguments and outcome, to the report");
    command->add_option("--html", options->html,
                        "also write the report as a self-contained HTML page to this file "
                        "(-: to standard output, in place of the report)");
    command->add_option("--save", options->save,
                        "write the configuration back, with the status words, unit data and "
                        "compiled data the passes left, to this file");
}

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "nx640-host: a host for the NX640 configuration plug-in. It keeps the unit "
        "tree that a configuration file describes, activates the plug-in, lets it "
        "analyse and compile every module and reports what it did.",
        kProgram};
    // Paths such as /work/config.json are files, not Windows-style /options.
    app.allow_windows_style_options(false);
    // Exactly one subcommand has to be given; the choice at the end of this function relies on it.
    app.require_subcommand(1);
    Options options;
    CLI::App* run = app.add_subcommand("run", "analyse, then compile every module");
    CLI::App* analyze = app.add_subcommand("analyze", "analyse every module");
    CLI::App* compile = app.add_subcommand("compile", "compile every module");
    CLI::App* validate = app.add_subcommand("validate", "check a configuration file");
    CLI::App* registerModule =
        app.add_subcommand("register", "register a module file as the NX640 component");
    CLI::App* unregisterModule =
        app.add_subcommand("unregister", "remove the NX640 component's registration");
    for (CLI::App* command : {run, analyze, compile}) AddPassOptions(command, &options);
    validate->add_option("file", options.file, "the configuration file (JSON)")->required();
    registerModule->add_option("module", options.module, "the module file (NX640.dll, NX640.so)")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help arrives as a ParseError too, with code 0, and counts as success. The
        // library's various other codes all become kExitBadInput.
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitSuccess : kExitBadInput;
    }
    if (validate->parsed()) return Validate(options, out, err);
    // The registration command's own exit statuses: 0 done, 1 the registry
    // was not left as asked, 2 bad arguments, 3 not a loadable component.
    if (registerModule->parsed()) return registration::RegisterModule(options.module, out, err);
    if (unregisterModule->parsed()) return registration::UnregisterModule(out, err);
    if (analyze->parsed()) return RunCommand(Command::kAnalyze, "analyze", options, out, err);
    if (compile->parsed()) return RunCommand(Command::kCompile, "compile", options, out, err);
    // Only run is left, as each other subcommand was tested above.
    return RunCommand(Command::kRun, "run", options, out, err);
}

}  // namespace

// Catches std::bad_alloc only, including the one RunCommand throws when memory ran out inside a
// host call; other exceptions pass on to the caller.
int RunHost(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        return Run(argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        // Whatever ran out has been released on the way here; the message is
        // written from literals, so it needs no more memory.
        out.flush();
        err << kProgram
            << ": out of memory: the configuration and its report need more "
               "memory than this process can have\n";
        return kExitOutOfMemory;
    }
}

}  // namespace host
