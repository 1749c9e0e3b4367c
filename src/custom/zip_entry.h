#pragma once
// What a ZIP entry says of itself, as DOS sees it.

#include <zip.h>

#include <cstdint>

namespace tess {

// DOS attributes of an entry: the low byte of the external attributes, read-only
// and folder also from the permission bits of an archive made on a Unix host.
std::uint32_t zipEntryAttributes(zip_t* z, zip_uint64_t index);

}  // namespace tess
