#pragma once
// What the host says of a folder before the program relies on it: whether a
// drive's folder is there, and whether the program folder can be written.

#include <filesystem>
#include <optional>

#include "platform/files.h"

namespace tess::platform {

enum class FolderState { Folder, Missing, NotAFolder };

FolderState hostFolderState(const std::filesystem::path& folder);

// Creates and removes a file in the folder; the error when that cannot be done.
std::optional<SysError> folderWritable(const std::filesystem::path& folder);

}  // namespace tess::platform
