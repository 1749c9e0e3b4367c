/*
 * Reads a byte range of a file of the machine through HostReadable, so a file on an image drive is
 * read from a scratch copy.
 */
#include "platform/file_head.h"

#include <fstream>

#include "platform/files.h"

namespace tess::platform {

std::string readFileBytes(const Machine& m, const std::string& dosPath, std::size_t offset, std::size_t count) {
    const HostReadable file(m, dosPath);
    if (!file.path()) return {};
    std::ifstream in(*file.path(), std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return {};
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // Shrinks to what was actually read; asking 8 bytes at offset 2 of a 6-byte file gives 4.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace tess::platform
