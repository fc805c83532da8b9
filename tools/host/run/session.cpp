/*
 * Runs one module's passes through the plug-in and judges each by the messages it left at the
 * host, not by the value it returned. RunModule picks the passes that the command asks for.
 * RunPass brackets each plug-in call with the host's call count, then scans the calls in between
 * for the message that closed the pass. In a full run the analysis comes first, because its
 * closing message decides whether the compilation is run or only noted as skipped.
 */
#include "tools/host/run/session.h"

#include "tools/unittree/message_catalog.h"

namespace host {

namespace {

using unittree::HostCall;
using unittree::HostOp;

PassRun RunPass(PassKind kind, UnitId module, IPhConfigRK* config, unittree::TreeHost* host) {
    PassRun pass;
    pass.kind = kind;
    pass.module = module;
    pass.firstCall = host->calls().size();
    pass.result = 0;
    pass.returned = kind == PassKind::kAnalyze ? config->Analyze(module, 0, &pass.result)
                                               : config->Compile(module, 0, &pass.result);
    pass.endCall = host->calls().size();
    // The range is half-open and the last match wins: with 10 calls before the pass and 14 after
    // it, calls 10 to 13 are scanned.
    for (size_t i = pass.firstCall; i < pass.endCall; ++i) {
        const HostCall& call = host->calls()[i];
        if (call.op != HostOp::ReportInfo && call.op != HostOp::ReportWarning &&
            call.op != HostOp::ReportError) {
            continue;
        }
        if (call.unit != module) continue;
        const std::optional<int> number = unittree::MessageNumber(call.text);
        if (!number) continue;
        const bool closing =
            kind == PassKind::kAnalyze
                ? (*number == unittree::kAnalyzeSucceeded || *number == unittree::kAnalyzeFailed)
                : (*number == unittree::kCompileSucceeded || *number == unittree::kCompileFailed);
        if (closing) pass.closingMessage = *number;
    }
    return pass;
}

}  // namespace

std::vector<PassRun> RunModule(Command command, UnitId module, IPhConfigRK* config,
                               unittree::TreeHost* host) {
    std::vector<PassRun> passes;
    if (command == Command::kCompile) {
        passes.push_back(RunPass(PassKind::kCompile, module, config, host));
        return passes;
    }
    passes.push_back(RunPass(PassKind::kAnalyze, module, config, host));
    if (command == Command::kAnalyze) return passes;
    if (passes.back().successful()) {
        passes.push_back(RunPass(PassKind::kCompile, module, config, host));
    } else {
        // A skipped pass still gets an entry, with an empty call range at the current end, so a
        // full run yields two entries either way.
        PassRun skipped;
        skipped.kind = PassKind::kCompile;
        skipped.module = module;
        skipped.skipped = true;
        skipped.firstCall = skipped.endCall = host->calls().size();
        passes.push_back(skipped);
    }
    return passes;
}

}  // namespace host
