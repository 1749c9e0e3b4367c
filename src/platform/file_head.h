#pragma once
// A few bytes of a file of the machine, for telling kinds of files apart by their
// header without reading the whole file.

#include <cstddef>
#include <string>

#include "platform/machine.h"

namespace tess::platform {

// Up to `count` bytes from `offset`; empty when the file cannot be read there.
std::string readFileBytes(const Machine& m, const std::string& dosPath, std::size_t offset, std::size_t count);

}  // namespace tess::platform
