/*
 * Compares two files of the machine byte for byte, reading each through HostReadable so that files
 * on image drives are compared through scratch copies.
 */
#include "platform/file_compare.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/files.h"

namespace tess::platform {

bool sameContents(const Machine& m, const std::string& dosA, const std::string& dosB) {
    const HostReadable ra(m, dosA), rb(m, dosB);
    if (!ra.path() || !rb.path()) return false;
    std::ifstream fa(*ra.path(), std::ios::binary), fb(*rb.path(), std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const std::streamsize n = fa.gcount();
        if (n != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(n)) != 0) return false;
        // A short read leaves a stream failed, so the files are equal only if both reached end of
        // file together; two 100000-byte files are read as 65536 and then 34464 bytes each.
        if (!fa || !fb) return fa.eof() && fb.eof();
    }
}

}  // namespace tess::platform
