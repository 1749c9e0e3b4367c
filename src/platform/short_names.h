#pragma once
// Generated 8.3 names (internal to the platform layer).

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tess::platform::detail {

// The name is a valid 8.3 name as it stands (its short name is its upper case
// unless a case variant sorted before it took that).
bool fits83(std::string_view name);

// Entry names of a host folder without "." and "..", sorted case-insensitively,
// then bytewise. ok is false when the folder cannot be read.
std::vector<std::string> listFolder(const std::filesystem::path& folder, bool& ok);

// The short name of every name of a folder listing sorted as listFolder sorts,
// index for index.
std::vector<std::string> shortNames(const std::vector<std::string>& sortedNames);

}  // namespace tess::platform::detail
