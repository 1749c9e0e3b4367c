/*
 * Builds the warning about backup and tool folders placed on drives that only the host has. It
 * names each such folder once and ends with advice that names the machine folder.
 */
#include "options/host_drives.h"

#include <cctype>

#include "settings/environment.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

std::string hostOnlyWarning(const ProgramState& st, const std::vector<std::string>& folders) {
    if (st.env.isNT) return {};
    std::string text;
    std::vector<std::string> named;
    for (const std::string& f : folders) {
        // Empty paths are skipped, and paths already named are compared case-insensitively, so two
        // paths that differ only in case give one entry.
        if (f.empty() || !st.machine.onHostOnlyDrive(f)) continue;
        bool seen = false;
        for (const auto& n : named) seen = seen || iequals(n, f);
        if (seen) continue;
        named.push_back(f);
        const std::string letter(1, static_cast<char>(std::toupper(static_cast<unsigned char>(f[0]))));
        text += Res(st.ui, sid::HostDrivePath, {{"|1", f}, {"|2", letter}}) + "\n\n";
    }
    if (text.empty()) return {};
    return text + Res(st.ui, sid::HostDriveChoose, {{"|1", machineFolderOf(st.env)}});
}

std::string hostOnlyWarning(const ProgramState& st) {
    const auto& p = st.opt.paths;
    return hostOnlyWarning(st, {p[PathBak], p[PathZip], p[PathLha]});
}

}  // namespace tess
