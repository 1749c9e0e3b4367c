// LZH archives as the LHA stand-in reads them: every header level, and the decoding of
// the entries found.

#include <cstddef>
#include <cstdint>
#include <sstream>

#include "dos/lzh_archive.h"
#include "fuzz_machine.h"

using namespace tess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::fs::path file = fuzz::root() / "FUZZ.LZH";
    fuzz::writeFile(file, fuzz::bytes(data, size));

    lzh::ArchiveReader reader;
    if (!reader.open(file)) return 0;
    for (const lzh::Entry& e : reader.entries()) {
        if (e.headerOffset >= size || e.dataOffset > size || e.packedSize > size - e.dataOffset)
            fuzz::fail("an entry outside the archive");
        (void)lzh::isSafeName(e.name);
        // Decoding checks the CRC; a damaged entry is an error, never a crash.
        (void)reader.test(e);
    }
    return 0;
}
