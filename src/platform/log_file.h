#pragma once
// An append-only text log on the host, kept small: a file that would grow past
// its limit is moved to "<name>.1" (replacing an older one) and started anew.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"

namespace tess::platform {

// Appends text (which should end with a line end) to the log file.
std::optional<SysError> appendLog(const std::filesystem::path& file, const std::string& text,
                                  std::uintmax_t maxBytes);

}  // namespace tess::platform
