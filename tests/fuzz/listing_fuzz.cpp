// The archive listing the backup checks a new archive with: the names between the two
// "-----" lines of the compressor's listing (PKZIP: last word; LHA: first word).

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_machine.h"
#include "operations/system_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string listing(tess::fuzz::bytes(data, size));
    for (bool lastWord : {true, false}) {
        for (const std::string& name : tess::listingEntries(listing, lastWord)) {
            if (name.empty()) tess::fuzz::fail("empty name in a listing");
            if (name.find_first_of(" \t") != std::string::npos) tess::fuzz::fail("name with a blank");
        }
    }
    return 0;
}
