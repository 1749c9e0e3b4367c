#pragma once
// The names of one folder split into folders and files, for browsing: no short
// names, attributes or sizes are worked out, so a folder of many thousand files
// is read with one directory pass and a stat only where the directory entry
// leaves the kind open (links, file systems without entry types). Sorted by
// name as findFiles sorts; "." and ".." are never returned; dangling links are
// left out.

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"

namespace tess::platform {

struct FolderName {
    std::string name;
    bool folder = false;
};

// The entries of a DOS folder ("C:\WINDOWS" or "C:\WINDOWS\"). On an error `out`
// holds what was read before it.
std::optional<SysError> listFolderNames(const Machine& m, const std::string& dosFolder, std::vector<FolderName>& out);

}  // namespace tess::platform
