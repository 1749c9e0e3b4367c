// One executable for the DOS archivers the program calls; the name it is started under
// (pkzip.exe, pkunzip.exe, lha.exe) says which one it is.

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "dos/dos_args.h"
#include "dos/image_files.h"
#include "dos/lha_tool.h"
#include "dos/zip_tool.h"
#include "platform/lookup_cache.h"
#include "platform/local_time.h"

int main(int argc, char** argv) {
    tess::platform::pinLocalTimeZone();
    using namespace tess::dos;
    const std::string argv0 = argc > 0 && argv[0] ? argv[0] : "";
    const Personality who = personalityOf(argv0);
    if (who == Personality::Unknown) {
        std::cerr << "Start this program as pkzip.exe, pkunzip.exe or lha.exe\n";
        return 2;
    }
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    try {
        auto ctx = loadContext(who, argv0, std::cout, std::cerr);
        if (!ctx) return 2;
        HostFiles files(ctx->machine);
        ctx->files = &files;
        // One run is one operation: what its lookups learn of a folder holds for all of it.
        const tess::platform::LookupCacheScope lookups;
        int rc = 0;
        switch (who) {
        case Personality::PkZip: rc = runPkZip(*ctx, args); break;
        case Personality::PkUnzip: rc = runPkUnzip(*ctx, args); break;
        case Personality::Lha: rc = runLha(*ctx, args); break;
        case Personality::Unknown: break;
        }
        std::cout.flush();
        return rc;
    } catch (const std::bad_alloc&) {
        std::cerr << "Not enough memory\n";
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << "\n";
    }
    return 2;
}
