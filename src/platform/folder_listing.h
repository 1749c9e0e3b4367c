#pragma once
// The names of one folder split into folders and files, for browsing: no short
// names, attributes or sizes are worked out, so a folder of many thousand files
// is read with one directory pass and a stat only where the directory entry
// leaves the kind open (links, file systems without entry types). Sorted by
// name as findFiles sorts; "." and ".." are never returned; dangling links are
// left out.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// The entries of a DOS folder whose long names `wanted` takes, in no particular
// order: for a folder of very many entries of which only a few matter, a name left
// out costs no sorting and no look-up. Names are matched as they are, never through
// short names. On an error `out` holds what was read before it.
std::optional<SysError> listFolderNamesWhere(const Machine& m, const std::string& dosFolder,
                                             const std::function<bool(std::string_view)>& wanted,
                                             std::vector<FolderName>& out);

}  // namespace tess::platform
