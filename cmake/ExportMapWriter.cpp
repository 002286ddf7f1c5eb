// Build tool: writes the version scripts of kovrelcore (also used by
// kovrelcore_dbg), kovrelease and kovreltext from the export lists of
// Deliverables/ExportLists.h into the directory given on the command line.
// Each script exports its list and hides everything else:
//
//   { global:
//     Kovrel_Initialize;
//     ...
//   local: *; };
#include <cstdio>
#include <string>

#include "Deliverables/ExportLists.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    for (const Kovrel::Exports::ExportList& list : Kovrel::Exports::kLists) {
        const std::string path = std::string(argv[1]) + "/" + list.library + ".map";
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        std::fputs("{ global:\n", file);
        for (size_t i = 0; i < list.count; ++i) std::fprintf(file, "  %s;\n", list.names[i]);
        std::fputs("local: *; };\n", file);
        if (std::fclose(file) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
