// Runs one pass once over one large module through the built module, for
// scripts/callgrind.sh, and prints how many sub-units the module holds.
//
//   nx640_profile analyze|compile drives|specialio|mixed everything|nothing
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/plugin_session.h"
#include "bench/shapes.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: nx640_profile analyze|compile drives|specialio|mixed "
                 "everything|nothing\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using nx640bench::Marking;
    using nx640bench::Shape;
    // The program name and three words; a wrong count or an unknown word exits with status 2
    // before the module is loaded.
    if (argc != 4) return Usage();
    const std::string pass = argv[1];
    const std::string shapeName = argv[2];
    const std::string markingName = argv[3];
    if (pass != "analyze" && pass != "compile") return Usage();
    // Kept when the word is drives; the chain below turns away a word that is none of the three.
    Shape shape = Shape::Drives;
    if (shapeName == "specialio") {
        shape = Shape::SpecialIO;
    } else if (shapeName == "mixed") {
        shape = Shape::Mixed;
    } else if (shapeName != "drives") {
        return Usage();
    }
    if (markingName != "everything" && markingName != "nothing") return Usage();
    const Marking marking = markingName == "everything" ? Marking::Everything : Marking::Nothing;

    unittree::UnitTree tree;
    unittree::TreeHost host(tree);
    // Keeps the recording of host calls out of the profile. Messages are still kept, and the
    // outcome below is read from them.
    host.SetRecording(false);
    nx640bench::ModuleCounts counts;
    const UnitId module = nx640bench::AddModule(tree, shape, marking, "M", &counts);
    const char* moduleFile = std::getenv("NX640_MODULE");
    // Declared after the tree and the host, so it is destroyed before them.
    nx640bench::PluginSession session(moduleFile != nullptr ? moduleFile : NX640_MODULE_FILE,
                                      host.host());
    if (!session.ok()) {
        std::fprintf(stderr, "nx640_profile: %s\n", session.error().c_str());
        return 1;
    }
    int32_t result = -1;
    if (pass == "analyze") {
        session.config()->Analyze(module, 0, &result);
    } else {
        session.config()->Compile(module, 0, &result);
    }
    // The closing message has to be the last one. The emptiness test comes first because back()
    // needs an element, and the spaces around the word keep "unsuccessful" from matching. The
    // result value is not consulted.
    const bool succeeded = !host.messages().empty() &&
                           host.messages().back().op == unittree::HostOp::ReportInfo &&
                           host.messages().back().text.find(" successful ") != std::string::npos;
    std::printf("channels=%u drives=%u specialio=%u subunits=%u closing=%s\n", counts.channels,
                counts.drives, counts.specialIOUnits, counts.subUnits(),
                succeeded ? "successful" : "unsuccessful");
    // An unsuccessful pass gives status 1, as a failed load does, but only after the counts are
    // printed.
    return succeeded ? 0 : 1;
}
