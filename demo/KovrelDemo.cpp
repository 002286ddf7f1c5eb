// The demo: loads all four deliverables as a host would, initialises them and
// shows what they do.
#include <cstdio>
#include <exception>
#include <set>
#include <string>

#include "demo/Demo.h"
#include "refhost/ReferenceHost.h"

// Loads the libraries before the first section runs, so a load that throws is reported at once. An
// exception in one section skips those after it and makes the process return 1.
int main() {
    try {
        for (const char* name : {"kovrelcore", "kovrelcore_dbg", "kovreltext", "kovrelease"}) {
            const auto& library = refhost::Deliverable::Load(name);
            // The log can hold a name more than once; the set counts it once.
            const std::set<std::string> distinct(library.resolvedNames().begin(), library.resolvedNames().end());
            std::printf("loaded %-16s its modules asked the resolver %3zu times for %2zu host functions\n", name,
                        library.resolvedNames().size(), distinct.size());
        }
        demo::ShowEasing();
        demo::ShowMotionScene();
        demo::ShowPunchShake();
        demo::ShowStrings();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
