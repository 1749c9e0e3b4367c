#pragma once
// Whether a copy is complete: two files of the machine compared byte for byte.

#include <string>

#include "platform/machine.h"

namespace tess::platform {

// True when both files exist and hold the same bytes.
bool sameContents(const Machine& m, const std::string& dosA, const std::string& dosB);

}  // namespace tess::platform
