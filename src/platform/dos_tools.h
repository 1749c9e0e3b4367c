#pragma once
// The DOS archivers the program runs, one row per executable: its name, the folder
// below the program folder where it is placed by default, whether our 16-bit build
// provides it for the rescue diskette, the archives it works on, and the switches of
// each job it does. Every user of a tool name or a switch reads it here. Plain
// constants: no host path is known here.

#include <cstddef>

namespace tess::platform {

enum class DosTool { Pkzip, Pkunzip, Lha };

// What a command line asks of a tool.
enum class ToolJob { Pack, List, Extract };

struct DosToolInfo {
    DosTool tool;
    const char* exe;         // as the command lines name it: "pkzip.exe"
    const char* folder;      // below the program folder, "" for the folder itself
    bool ours16;             // a 16-bit build of ours exists (named in capitals)
    const char* archiveExt;  // ".zip", ".lzh"
    // Switches with their leading blank; nullptr for a job the tool does not do.
    const char* pack;
    const char* list;
    const char* extract;
};

inline constexpr DosToolInfo kDosTools[] = {
    {DosTool::Pkzip, "pkzip.exe", "", false, ".zip", " -en -a -whs -P-", " -v", nullptr},
    {DosTool::Pkunzip, "pkunzip.exe", "", true, ".zip", nullptr, nullptr, " -o -Jhrs"},
    {DosTool::Lha, "lha.exe", "Lha", true, ".lzh", " a /a1", " l", " e /a1 /c1 /m1"},
};

constexpr const DosToolInfo& dosTool(DosTool t) { return kDosTools[static_cast<std::size_t>(t)]; }

// The switches of `job` for tool `t`; "" when the tool does not do it.
constexpr const char* toolSwitches(DosTool t, ToolJob job) {
    const DosToolInfo& i = dosTool(t);
    const char* s = job == ToolJob::Pack ? i.pack : job == ToolJob::List ? i.list : i.extract;
    return s ? s : "";
}

// The tool that packs and lists, and the one that extracts, archives of one kind.
constexpr DosTool packerFor(bool zip) { return zip ? DosTool::Pkzip : DosTool::Lha; }
constexpr DosTool unpackerFor(bool zip) { return zip ? DosTool::Pkunzip : DosTool::Lha; }

}  // namespace tess::platform
