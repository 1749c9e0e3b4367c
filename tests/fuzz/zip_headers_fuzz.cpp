// ZIP archives as the PKZIP/PKUNZIP stand-ins read them: the end record and the central
// directory, the decoding of every entry found, and an update that keeps them all.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/zip_format.h"
#include "fuzz_machine.h"

using namespace tess;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::fs::path file = fuzz::root() / "FUZZ.ZIP";
    static const fuzz::fs::path copy = fuzz::root() / "COPY.ZIP";
    fuzz::writeFile(file, fuzz::bytes(data, size));

    dos::zip::Reader reader;
    if (!reader.open(file)) return 0;
    for (const dos::zip::Entry& e : reader.entries()) {
        if (e.localOffset >= size) fuzz::fail("an entry outside the archive");
        // Decoding checks sizes and CRC; a damaged entry is an error, never a crash.
        std::uint64_t total = 0;
        const std::string bad = reader.read(e, "secret", [&](const char*, std::size_t n) {
            total += n;
            return true;
        });
        if (bad.empty() && total != e.size) fuzz::fail("an entry read whole at another size than declared");
    }
    // Kept entries are copied as they are, so the copy reads back with as many entries.
    if (dos::zip::writeArchive(copy, &reader, {}, {}, dos::zip::kDeflated, 6).ok) {
        dos::zip::Reader again;
        if (!again.open(copy) || again.entries().size() != reader.entries().size())
            fuzz::fail("an archive kept whole that does not read back");
    }
    return 0;
}
