#pragma once
// The icon a Windows program carries: its first icon group, read from the
// resources of its PE header, as the bytes of an .ico file (every size the group
// holds). Empty when the file is no PE program or carries no icon; a damaged
// header gives empty, never a read outside what the file holds.

#include <string>

namespace tess {

struct ProgramState;

std::string programIconFile(const ProgramState& st, const std::string& dosPath);

}  // namespace tess
