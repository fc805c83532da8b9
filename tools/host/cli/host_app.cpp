#include "tools/host/cli/host_app.h"

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/files/file_replace.h"
#include "tools/activation/activation.h"
#include "tools/host/cli/descriptor_output.h"
#include "tools/host/cli/diff/diff_command.h"
#include "tools/host/cli/output_files.h"
#include "tools/host/cli/schema_paths.h"
#include "tools/host/config/config_checks.h"
#include "tools/host/config/config_loader.h"
#include "tools/host/config/config_tree.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/report/html/report_html.h"
#include "tools/host/report/report.h"
#include "tools/host/report/report_json.h"
#include "tools/host/report/report_text.h"
#include "tools/host/run/module_runner.h"
#include "tools/host/run/memory_reserve.h"
#include "tools/host/run/module_source.h"
#include "tools/host/run/session.h"
#include "tools/register/registration_command.h"

namespace host {

namespace {

struct Options {
    std::string file;
    std::string module;
    std::string save;
    std::string html;  // "-": standard output, in place of the report
    std::string helpTopic;
    bool json = false;
    bool trace = false;
    bool strict = false;
};

constexpr const char kProgram[] = "nx640-host";
// The output file name that stands for standard output.
constexpr const char kStandardStream[] = "-";

struct CommandLine {
    const char* name;
    const char* arguments;
    const char* what;
};

// The commands, as the command list shows them.
constexpr CommandLine kCommands[] = {
    {"run", "CONFIG", "analyse, then compile every module, and report"},
    {"analyze", "CONFIG", "analyse every module, and report"},
    {"compile", "CONFIG", "compile every module, and report"},
    {"validate", "CONFIG", "check a configuration file; warn of what the plug-in will refuse"},
    {"diff", "OLD NEW", "compare two configurations or reports, unit by unit, field by field"},
    {"register", "MODULE", "register a module file (NX640.dll, NX640.so) as the component"},
    {"unregister", "", "remove the component's registration"},
    {"help", "[COMMAND]", "print this list, or a command's options"},
};

constexpr const char kExitStatuses[] =
    "exit status:\n"
    "  0  every pass closed successfully; validate: the file is good\n"
    "  1  a pass closed unsuccessfully (or run skipped a compilation);\n"
    "     validate --strict: the file has warnings\n"
    "  2  bad configuration file or bad arguments, or --save, --html or\n"
    "     standard output could not be written\n"
    "  3  the plug-in could not be loaded or activated\n"
    "  4  out of memory: the configuration and its report need more memory\n"
    "  diff: 0 the sides are the same, 1 they differ, 2 bad arguments or a bad\n"
    "  file, 3 and 4 as above\n"
    "  register and unregister: 0 done, 1 the registry was not left as asked,\n"
    "  2 bad arguments (or standard output could not be written), 3 not a\n"
    "  loadable component\n";

constexpr const char kEnvironment[] =
    "environment:\n"
#ifdef _WIN32
    "  none: activation by class id and registration use the Windows registry\n";
#else
    "  NX640_REGISTRY   the stand-in registry file that activation by class id,\n"
    "                   register and unregister use (an absolute path)\n"
    "  XDG_CONFIG_HOME  without NX640_REGISTRY: $XDG_CONFIG_HOME/nx640/registry.reg\n"
    "  HOME             without either: ~/.config/nx640/registry.reg\n"
    "  NX640_SYSTEM_REGISTRY\n"
    "                   the system-wide registry file, read after the user's (an\n"
    "                   absolute path; /etc/nx640/registry.reg when unset)\n";
#endif

std::string CommandList() {
    std::string text = std::string("usage: ") + kProgram + " COMMAND [OPTIONS] [ARGUMENTS]\n\n";
    text += "commands:\n";
    for (const CommandLine& command : kCommands) {
        std::string left = std::string(command.name) + " " + command.arguments;
        left.resize(std::max<size_t>(left.size() + 1, 22), ' ');
        text += "  " + left + command.what + "\n";
    }
    return text;
}

std::string Schemas() {
    return std::string("schemas (JSON Schema, draft-07):\n") + "  configuration file  " +
           SchemaPath(kConfigSchema) + "\n" + "  report of --json    " + SchemaPath(kReportSchema) +
           "\n" + "  diff --json         " + SchemaPath(kDiffSchema) + "\n";
}

std::string FullHelp() {
    return std::string(kProgram) +
           ": a host for the NX640 configuration plug-in. It keeps the unit tree that a "
           "configuration file\ndescribes, activates the plug-in, lets it analyse and compile "
           "every module and reports what it did.\n\n" +
           CommandList() +
           "\noptions:\n"
           "  --help, -h            print this help\n"
           "  --version             print the component's name and version\n"
           "  COMMAND --help        print a command's options\n\n" +
           kExitStatuses + "\n" + kEnvironment + "\n" + Schemas();
}

bool IsCommand(const std::string& word) {
    for (const CommandLine& command : kCommands) {
        if (word == command.name) return true;
    }
    return false;
}

// Every message on stderr is one line that starts with the program's name.
void Fail(std::ostream& err, const std::string& text) {
    err << kProgram << ": " << Printable(text) << "\n";
}

// Reads the configuration into source; its errors, or else its warnings, are
// said on err. False when it has errors.
bool ReadSource(const Options& options, std::istream& in, ModuleSource::Keep keep,
                ModuleSource* source, std::ostream& err) {
    if (!source->Read(options.file, in, keep)) {
        for (const ConfigError& error : source->errors()) {
            err << kProgram << ": " << error.Text() << "\n";
        }
        return false;
    }
    // The warnings about what the plug-in will refuse or read differently.
    for (const ConfigWarning& warning : source->warnings()) {
        err << kProgram << ": " << warning.Text(ShownName(options.file)) << "\n";
    }
    return true;
}

// The plug-in attached to the host, or nothing, with the reason said on err.
std::unique_ptr<ActivePlugin> Activate(const Options& options, unittree::TreeHost& treeHost,
                                       std::ostream& err) {
    std::string error;
    std::unique_ptr<ActivePlugin> plugin =
        ActivePlugin::Activate(options.module, treeHost.host(), &error);
    // The plug-in answers an allocation that failed with an error.
    if (plugin == nullptr) StopIfMemoryRanOut();
    if (plugin == nullptr) Fail(err, "the plug-in could not be activated: " + error);
    return plugin;
}

std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The configuration checked a module at a time, each module dropped once
// counted and checked.
int Validate(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    ModuleSource source;
    if (!ReadSource(options, in, ModuleSource::Keep::kCounts, &source, err)) return kExitBadInput;
    const UnitCounts& counts = source.counts();
    const size_t warnings = source.warnings().size();
    const std::string contents = Count(counts.modules, "module", "modules") + ", " +
                                 Count(counts.channels, "channel", "channels") + ", " +
                                 Count(counts.subUnits, "sub-unit", "sub-units") + ", " +
                                 Count(source.faults().size(), "fault", "faults");
    const std::string file = Printable(ShownName(options.file));
    if (warnings == 0) {
        out << file << ": valid: " << contents << "\n";
        return kExitSuccess;
    }
    if (options.strict) {
        out << file << ": not valid with --strict: " << Count(warnings, "warning", "warnings")
            << "\n";
        return kExitPassFailed;
    }
    out << file << ": valid, with " << Count(warnings, "warning", "warnings") << ": " << contents
        << "\n";
    return kExitSuccess;
}

// Writes the configuration that write produces where --save asks: to
// standard output ("-"), in place of the report, or to the file, replaced
// whole by the rules of platform/files/file_replace.h. False, said on err, when
// the file could not be written; standard output is checked at the end, as
// for every command.
bool Save(const std::string& save, std::ostream& out,
          const std::function<void(std::ostream&)>& write, std::ostream& err) {
    if (save == kStandardStream) {
        write(out);
        return true;
    }
    // The report first: a --save of /dev/stdout into a pipe follows it there.
    out.flush();
    std::string error;
    if (!platform::ReplaceFileContent(save, write, &error)) {
        Fail(err, "--save: " + error);
        return false;
    }
    return true;
}

// The saved file written from the source's modules, with what the passes
// left of each, once every module has run.
bool SaveModules(const std::string& save, ModuleSource* source, std::ostream& out,
                 std::ostream& err) {
    const auto write = [&](std::ostream& file) {
        ConfigWriter writer(file);
        writer.Begin(source->comment(), source->schema());
        UnitConfig module;  // reused: the modules are mostly of a few shapes
        for (size_t index = 0; index < source->size(); ++index) {
            source->Take(index, &module);
            writer.Module(module);
        }
        writer.End(source->faults());
        // The file is not replaced by one written as memory ran out.
        StopIfMemoryRanOut();
    };
    return Save(save, out, write, err);
}

// Arguments that ask for two things on standard output at once.
bool CheckStandardOutput(const Options& options, std::ostream& err) {
    if (options.html == kStandardStream && options.json) {
        Fail(err, "--html - and --json both write to standard output");
        return false;
    }
    if (options.save == kStandardStream && (options.json || options.html == kStandardStream)) {
        Fail(err, std::string("--save - and ") + (options.json ? "--json" : "--html -") +
                      " both write to standard output");
        return false;
    }
    return true;
}

// Files that --save and --html cannot write, or that are one file with
// standard output, with each other or (the page) with the configuration,
// fail the command before the passes run rather than after them; each is
// still replaced whole at the end.
bool CheckOutputs(const Options& options, std::ostream& err) {
    if (!CheckStandardOutput(options, err)) return false;
    std::string error;
    if (!CheckOutputFiles({options.save, options.html, options.file}, &error)) {
        Fail(err, error);
        return false;
    }
    return true;
}

// The page is made into the file's replacement as the passes run: the old
// page stays whole until the new one is complete.
bool RunIntoPage(const std::string& html, std::vector<ReportSink*>* sinks,
                 const std::function<void()>& runPasses, std::ostream& err) {
    const auto write = [&](std::ostream& page) {
        HtmlReportSink sink(page);
        sinks->push_back(&sink);
        runPasses();
        sinks->pop_back();
        StopIfMemoryRanOut();  // the old page stays
    };
    std::string error;
    if (!platform::ReplaceFileContent(html, write, &error)) {
        Fail(err, "--html: " + error);
        return false;
    }
    return true;
}

// The sinks of standard output: the page with --html -, else the report
// unless --save - prints there in its place.
std::vector<ReportSink*> StandardOutputSinks(const Options& options, std::ostream& out,
                                             JsonReportSink* json, TextReportSink* text,
                                             std::unique_ptr<HtmlReportSink>* page) {
    if (options.html == kStandardStream) {
        *page = std::make_unique<HtmlReportSink>(out);
        return {page->get()};
    }
    if (options.save == kStandardStream) return {};
    return {options.json ? static_cast<ReportSink*>(json) : text};
}

// Each module in turn run and handed to the sinks, with its units when a
// page shows them. False when a pass did not close successfully.
bool RunModules(Command command, ModuleRunner* runner, const ModuleSource& source,
                ActivePlugin& plugin, const ReportInput& input, std::span<ReportSink* const> sinks,
                bool withUnits) {
    bool successful = true;
    UnitConfig units;  // reused, as the modules are mostly of a few shapes
    for (size_t index = 0; index < runner->size(); ++index) {
        const std::vector<PassRun>& passes =
            runner->Run(index, command, plugin.config(), withUnits ? &units : nullptr);
        // Memory ran out inside a host call, where it could only be answered
        // with an error: the run cannot be reported as it happened.
        if (runner->host().outOfMemory()) throw std::bad_alloc();
        StopIfMemoryRanOut();
        const ModuleUnits moduleUnits{&units, index, source.FirstUnit(index)};
        const ModuleRun run(input, passes, withUnits ? &moduleUnits : nullptr);
        for (ReportSink* sink : sinks) sink->ModulePasses(run);
        successful = AllSuccessful(passes) && successful;
        runner->Finish();
    }
    return successful;
}

// The configuration is read once and checked as a whole, warnings included,
// each module packed as soon as it is read (ModuleSource); then each module
// in turn is unpacked into the tree, run, reported and released, so that no
// more than one module is held as a model and a tree at a time. Each
// module's report is made right after its passes, handed to every sink and
// dropped with the module's host calls. With --save, what the passes left of
// each module is packed too, and the file is written once every module has
// run.
int RunCommand(Command command, const std::string& name, const Options& options, std::istream& in,
               std::ostream& out, std::ostream& err) {
    if (!CheckOutputs(options, err)) return kExitBadInput;
    ModuleSource source;
    if (!ReadSource(options, in, ModuleSource::Keep::kModules, &source, err)) return kExitBadInput;
    // The host outlives the plug-in object, which borrows it.
    ModuleRunner runner(&source, !options.save.empty());
    std::unique_ptr<ActivePlugin> plugin = Activate(options, runner.host(), err);
    if (plugin == nullptr) return kExitNoPlugin;

    JsonReportSink json(out);
    TextReportSink text(out);
    std::unique_ptr<HtmlReportSink> htmlOut;
    std::vector<ReportSink*> sinks = StandardOutputSinks(options, out, &json, &text, &htmlOut);
    const Json header = ReportHeader(name, {plugin->vendor(), plugin->name(), plugin->version()},
                                     source.warnings());
    source.DropWarnings();
    ReportInput input;
    input.host = &runner.host();
    input.trace = options.trace;
    bool successful = true;
    const auto runPasses = [&] {
        for (ReportSink* sink : sinks) sink->Begin(header);
        successful =
            RunModules(command, &runner, source, *plugin, input, sinks, !options.html.empty());
        const Json footer = ReportFooter(successful);
        for (ReportSink* sink : sinks) sink->End(footer);
    };
    if (!options.html.empty() && options.html != kStandardStream) {
        if (!RunIntoPage(options.html, &sinks, runPasses, err)) return kExitBadInput;
    } else {
        runPasses();
    }
    plugin.reset();
    if (!options.save.empty() && !SaveModules(options.save, &source, out, err)) {
        return kExitBadInput;
    }
    return successful ? kExitSuccess : kExitPassFailed;
}

void AddFile(CLI::App* command, Options* options) {
    command
        ->add_option("file", options->file, "the configuration file (JSON); - reads standard input")
        ->required();
    command->footer("The configuration file's JSON Schema: " + SchemaPath(kConfigSchema));
}

// A path option given the empty text names no file; taken as absent, an empty
// --module would activate the registered class and an empty --save write
// nothing, both without a word; an empty --html would write no page.
CLI::Validator NonEmptyPath() {
    return CLI::Validator(
        [](std::string& path) { return path.empty() ? std::string("the path is empty") : ""; }, "");
}

void AddPassOptions(CLI::App* command, Options* options) {
    AddFile(command, options);
    command
        ->add_option("--module", options->module,
                     "load this module file instead of activating the registered class")
        ->check(NonEmptyPath());
    command->add_flag(
        "--json", options->json,
        "print the report as JSON (its JSON Schema: " + SchemaPath(kReportSchema) + ")");
    command->add_flag("--trace", options->trace,
                      "add every host call, with its arguments and outcome, to the report");
    command
        ->add_option("--html", options->html,
                     "also write the report as a self-contained HTML page to this file, "
                     "replaced whole (-: to standard output, in place of the report)")
        ->check(NonEmptyPath());
    command
        ->add_option("--save", options->save,
                     "write the configuration back, with the status words, unit data and "
                     "compiled data the passes left, to this file, replaced whole (-: to "
                     "standard output, in place of the report)")
        ->check(NonEmptyPath());
}

void AddDiffOptions(CLI::App* command, diff::DiffOptions* options) {
    command
        ->add_option("old", options->before,
                     "the old side: a configuration file, or a report that run --json wrote")
        ->required();
    command->add_option("new", options->after, "the new side: the same")->required();
    command
        ->add_option("--module", options->module,
                     "load this module file for both configurations instead of activating the "
                     "registered class")
        ->check(NonEmptyPath());
    command->add_option("--module-old", options->moduleOld, "the module file for OLD")
        ->check(NonEmptyPath());
    command->add_option("--module-new", options->moduleNew, "the module file for NEW")
        ->check(NonEmptyPath());
    command->add_flag("--json", options->json,
                      "print the diff as JSON (its JSON Schema: " + SchemaPath(kDiffSchema) + ")");
    command
        ->add_option("--html", options->html,
                     "also write the diff as a self-contained HTML page to this file, replaced "
                     "whole (-: to standard output, in place of the text)")
        ->check(NonEmptyPath());
    command->add_flag("--ignore-messages", options->ignoreMessages,
                      "messages added or removed do not count as a difference");
    command->add_flag("--only-data", options->onlyData,
                      "only unit data and compiled data count (not marks, messages or pass "
                      "results)");
    command->footer(
        "either side, not both, may be -: standard input, holding a configuration or a report\n"
        "exit status: 0 the same, 1 different, 2 bad arguments or a bad file, 3 and 4 as run");
}

// The first argument decides what is printed when no command runs.
enum class FirstWord { kCommand, kNone, kHelp, kVersion, kUnknown };

FirstWord Classify(int argc, const char* const* argv) {
    if (argc < 2) return FirstWord::kNone;
    const std::string word = argv[1];
    if (word == "--help" || word == "-h") return FirstWord::kHelp;
    if (word == "--version") return FirstWord::kVersion;
    if (IsCommand(word)) return FirstWord::kCommand;
    return FirstWord::kUnknown;
}

// What the first word alone answers (no command, an unknown one, --help,
// --version); nothing for a command, which the command line parses.
std::optional<int> AnswerFirstWord(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err) {
    switch (Classify(argc, argv)) {
        case FirstWord::kNone:
            Fail(err, "a command is required; the commands are:");
            out << CommandList();
            return kExitBadInput;
        case FirstWord::kUnknown:
            Fail(err, std::string(argv[1][0] == '-' ? "unknown option " : "unknown command ") +
                          Quoted(argv[1]) + "; the commands are:");
            out << CommandList();
            return kExitBadInput;
        case FirstWord::kHelp:
            out << FullHelp();
            return kExitSuccess;
        case FirstWord::kVersion:
            out << kProgram << " " << registration::ComponentIdentity() << "\n";
            return kExitSuccess;
        case FirstWord::kCommand:
            break;
    }
    return std::nullopt;
}

// help [COMMAND]: the commands, or that command's options.
int Help(CLI::App& app, const std::string& topicName, std::ostream& out, std::ostream& err) {
    if (topicName.empty() || topicName == "help") {
        out << FullHelp();
        return kExitSuccess;
    }
    CLI::App* topic = IsCommand(topicName) ? app.get_subcommand(topicName) : nullptr;
    if (topic == nullptr) {
        Fail(err, "help: unknown command " + Quoted(topicName) + "; the commands are:");
        out << CommandList();
        return kExitBadInput;
    }
    out << topic->help();
    return kExitSuccess;
}

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
    if (const std::optional<int> answered = AnswerFirstWord(argc, argv, out, err)) {
        return *answered;
    }

    CLI::App app{"", kProgram};
    // Paths such as /work/config.json are files, not Windows-style /options.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    Options options;
    CLI::App* run = app.add_subcommand("run", "analyse, then compile every module");
    CLI::App* analyze = app.add_subcommand("analyze", "analyse every module");
    CLI::App* compile = app.add_subcommand("compile", "compile every module");
    CLI::App* validate = app.add_subcommand("validate", "check a configuration file");
    CLI::App* diffCommand =
        app.add_subcommand("diff", "compare two configurations or reports unit by unit");
    diff::DiffOptions diffOptions;
    AddDiffOptions(diffCommand, &diffOptions);
    CLI::App* registerModule =
        app.add_subcommand("register", "register a module file as the NX640 component");
    CLI::App* unregisterModule =
        app.add_subcommand("unregister", "remove the NX640 component's registration");
    CLI::App* help = app.add_subcommand("help", "print the commands, or a command's options");
    for (CLI::App* command : {run, analyze, compile}) AddPassOptions(command, &options);
    AddFile(validate, &options);
    validate->add_flag("--strict", options.strict,
                       "exit with status 1 when there are warnings about what the plug-in will "
                       "refuse or read differently");
    registerModule->add_option("module", options.module, "the module file (NX640.dll, NX640.so)")
        ->required();
    help->add_option("command", options.helpTopic, "the command whose options to print");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // COMMAND --help: that command's options.
        app.exit(e, out, err);
        return kExitSuccess;
    } catch (const CLI::ParseError& e) {
        std::string command;
        for (const CLI::App* parsed : app.get_subcommands()) command = parsed->get_name();
        Fail(err, (command.empty() ? "" : command + ": ") + e.what() + " (" + kProgram + " " +
                      command + " --help lists the options)");
        return kExitBadInput;
    }
    if (help->parsed()) return Help(app, options.helpTopic, out, err);
    if (validate->parsed()) return Validate(options, in, out, err);
    if (diffCommand->parsed()) return diff::RunDiff(diffOptions, in, out, err);
    // The registration command's own exit statuses: 0 done, 1 the registry
    // was not left as asked, 2 bad arguments, 3 not a loadable component.
    if (registerModule->parsed()) {
        return registration::RegisterModule(kProgram, options.module, out, err);
    }
    if (unregisterModule->parsed()) return registration::UnregisterModule(kProgram, out, err);
    if (analyze->parsed()) return RunCommand(Command::kAnalyze, "analyze", options, in, out, err);
    if (compile->parsed()) return RunCommand(Command::kCompile, "compile", options, in, out, err);
    return RunCommand(Command::kRun, "run", options, in, out, err);
}

// Whether what was written to out reached it. A stream whose exceptions are
// set throws from flush() when it is already bad, as after a write that ran
// out of memory: here that is the answer "no", not an exception.
bool Flushed(std::ostream& out) {
    try {
        return static_cast<bool>(out.flush());
    } catch (const std::exception&) {
        return false;
    }
}

// A report, page or list that did not reach standard output is a failure
// like a --save that could not be written: status 2 for a run that would
// have ended with 0 or 1. A status already above keeps its own meaning.
int CheckOutput(int status, std::ostream& out, std::ostream& err) {
    if (Flushed(out)) return status;
    err << kProgram << ": cannot write to standard output" << WriteFailureReason(out)
        << "; the output is incomplete\n";
    return status == kExitSuccess || status == kExitPassFailed ? kExitBadInput : status;
}

}  // namespace

int RunHost(int argc, const char* const* argv, std::istream& in, std::ostream& out,
            std::ostream& err) {
    // The reserve that code which cannot throw (a JSON value's destructor)
    // allocates from when memory runs out.
    constexpr size_t kReserveBytes = size_t{256} * 1024;
    int status = kExitSuccess;
    try {
        const MemoryReserve reserve(kReserveBytes);
        status = Run(argc, argv, in, out, err);
        StopIfMemoryRanOut();
    } catch (const std::bad_alloc&) {
        // Whatever ran out has been released on the way here; the message is
        // written from literals, so it needs no more memory. What reached
        // standard output goes out first; a stream made bad by the failed
        // write has nothing more to give.
        Flushed(out);
        err << kProgram
            << ": out of memory: the configuration and its report need more "
               "memory than this process can have\n";
        return kExitOutOfMemory;
    }
    return CheckOutput(status, out, err);
}

}  // namespace host
