/*
 * Works out where the StartUp and Desktop shortcuts live and what they are called, makes and reads
 * those shortcuts, loads the four StartUp options from the registry and decides whether a StartUp
 * backup is due. Shortcut folders come from the registry's "Shell Folders" values, else the host's
 * XDG folders, else defaults under the Windows folder. ComputeShortcutPaths fills st.shortcuts,
 * which LoadStartUpOptions then reads so that an existing StartUp shortcut's delay can override
 * the registry's. IsBackupDue reloads the options for its own date and mirrors them, with the
 * backup dates, into the ini's "Info" section.
 */
#include "options/startup_options.h"

#include <algorithm>
#include <cctype>

#include "platform/shortcuts.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/text.h"

namespace tess {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRegTail = "Tessaron\\CurrentVersion";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Clamps before narrowing, so an out-of-range registry value lands on a bound instead of wrapping:
// 40000 with hi 10 gives 10.
std::int16_t clampTo(long v, long lo, long hi) { return static_cast<std::int16_t>(std::clamp(v, lo, hi)); }

std::string withExtension(const std::string& file) {
    const std::string ext = platform::kShortcutExt;
    // Case-insensitive, so a name that already ends in the extension in another case is kept as
    // given; any other name gets the extension appended.
    if (file.size() >= ext.size() && iequals(file.substr(file.size() - ext.size()), ext)) return file;
    return file + ext;
}

std::string dayText(DateTime d) { return d.format() + " (" + std::to_string(dayNumber(d)) + ")"; }

// Shortcuts were once named alike for every program folder. One of this folder's
// under that name takes this folder's own name; another folder's is left alone.
void adoptSharedName(ProgramState& st, const std::string& shared, const std::string& own) {
    // Does nothing when either name cannot be mapped to the host, when the new name already exists
    // (nothing is overwritten), or when the old name is not a regular file.
    auto from = st.machine.toHost(shared);
    auto to = st.machine.toHost(own);
    std::error_code ec;
    if (!from || !to || fs::exists(*to, ec) || !fs::is_regular_file(*from, ec)) return;
    auto info = platform::getLinkInfo(*from);
    if (!info || !platform::sameProgramFolder(info->programFolder, st.machine.programFolderHost())) return;
    fs::rename(*from, *to, ec);
}

}  // namespace

long dayNumber(DateTime d) {
    std::int64_t s = d.seconds;
    // Floor division, so any moment before the epoch counts toward the earlier day: -1 s gives day
    // -1, which becomes 25568. The epoch itself gives 25569.
    std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    return static_cast<long>(days + 25569);
}

std::string ShellFolder(ProgramState& st, const std::string& valueName, const std::string& def,
                        bool allUsers) {
    std::string key = std::string(allUsers ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + kShellFolders;
    std::string v = st.registry.readString(key, valueName).value_or("");
    // Stops at an embedded NUL, so only the text before it is used.
    if (auto zero = v.find('\0'); zero != std::string::npos) v.resize(zero);
    if (!v.empty()) return v;
    // "Desktop" and "Common Desktop" fall back to the host desktop folder; every other value name
    // falls back to the autostart folder. The fallback is used only when that folder maps to a DOS
    // path.
    bool desktop = valueName.find("Desktop") != std::string::npos;
    std::filesystem::path host = desktop ? platform::xdgDesktopFolder() : platform::xdgAutostartFolder();
    if (!host.empty())
        if (auto dos = st.machine.toDos(host)) return *dos;
    return def;
}

void ComputeShortcutPaths(ProgramState& st, bool allUsersStartUp, bool allUsersDesktop) {
    const std::string& win = st.env.windowsFolder;
    auto& sc = st.shortcuts;
    sc.startUpFolder = addBackslash(
        allUsersStartUp ? ShellFolder(st, "Common StartUp", win + "All Users\\Start Menu\\Programs\\StartUp", true)
                        : ShellFolder(st, "StartUp", win + "Start Menu\\Programs\\StartUp", false));
    sc.desktopFolder = addBackslash(allUsersDesktop
                                        ? ShellFolder(st, "Common Desktop", win + "All Users\\Desktop", true)
                                        : ShellFolder(st, "Desktop", win + "Desktop", false));
    sc.startUpShortcut = sc.startUpFolder + ShortcutFileName(st, kStartUpShortcutName);
    sc.desktopShortcut = sc.desktopFolder + ShortcutFileName(st, kDesktopShortcutName);
    // Filled in only when empty, so a target set earlier is kept.
    if (sc.target.empty()) sc.target = st.machine.programFolderHost() / platform::kProgramFile;
    // Runs after the new names are known, so an entry of this program folder under the shared name
    // can be moved to its own name.
    adoptSharedName(st, sc.startUpFolder + kStartUpShortcutName + platform::kShortcutExt, sc.startUpShortcut);
    adoptSharedName(st, sc.desktopFolder + kDesktopShortcutName + platform::kShortcutExt, sc.desktopShortcut);
}

std::string ShortcutFileName(ProgramState& st, const std::string& name) {
    return name + " " + platform::folderId(st.machine.programFolderHost()) + platform::kShortcutExt;
}

bool MakeLink(ProgramState& st, const std::string& file, const std::string& name, const std::string& target,
              const std::string& arguments, std::string* error) {
    auto host = st.machine.toHost(withExtension(file));
    if (!host) {
        if (error) *error = "The system cannot find the path specified.";
        return false;
    }
    platform::LinkInfo link;
    link.target = target;
    link.description = name;
    link.arguments = arguments;
    link.programFolder = st.machine.programFolderHost().string();
    return platform::createLink(*host, link, error);
}

std::optional<std::string> ForeignLinkFolder(ProgramState& st, const std::string& file) {
    auto host = st.machine.toHost(withExtension(file));
    if (!host) return std::nullopt;
    auto info = platform::getLinkInfo(*host);
    // Returns nothing both when there is no readable shortcut and when the shortcut belongs to
    // this program folder.
    if (!info || platform::sameProgramFolder(info->programFolder, st.machine.programFolderHost()))
        return std::nullopt;
    return info->programFolder;
}

bool OwnLink(ProgramState& st, const std::string& file) {
    auto host = st.machine.toHost(withExtension(file));
    if (!host) return false;
    auto info = platform::getLinkInfo(*host);
    return info && platform::sameProgramFolder(info->programFolder, st.machine.programFolderHost());
}

bool ReadLink(ProgramState& st, const std::string& file, std::string& target, std::string& arguments) {
    auto host = st.machine.toHost(withExtension(file));
    if (!host) return false;
    auto info = platform::getLinkInfo(*host);
    if (!info) return false;
    target = info->target;
    arguments = info->arguments;
    return true;
}

std::int16_t StartUpInterval(const StartUpOptions& o, DateTime today) {
    std::string opt = toUpper(o.StartOpt);
    if (opt == "B") return 1;
    if (opt == "C") {
        // Example: weekday 4 with StartWDay 2 gives 3. Weekday 1 with StartWDay 2 gives 0, which
        // becomes 7.
        int days = today.weekday() - o.StartWDay + 1;
        if (days < 1) days += 7;
        return static_cast<std::int16_t>(days);
    }
    if (opt == "D") return o.StartXDays;
    return 0;
}

void LoadStartUpOptions(ProgramState& st, DateTime today) {
    auto& o = st.startOpts;
    auto reg = [&](const char* name, const char* def) {
        // An empty registry value is treated like a missing one and takes the default.
        std::string v = Reg_ReadString(st, kRegTail, name);
        return v.empty() ? std::string(def) : v;
    };

    // "15" becomes 10, and text that is not a whole number becomes 3.
    o.StartXDays = clampTo(wholeNumber(reg("StartXDays", "3")).value_or(3), 1, 10);
    long delay = wholeNumber(reg("StartDelay", "30")).value_or(30);
    o.StartWDay = clampTo(wholeNumber(reg("StartWDay", "2")).value_or(2), 1, 7);

    o.rewriteShortcut = false;
    std::string target, args;
    if (!st.shortcuts.startUpShortcut.empty() && OwnLink(st, st.shortcuts.startUpShortcut) &&
        ReadLink(st, st.shortcuts.startUpShortcut, target, args)) {
        // The delay is the number after "/b /d". A value outside 0..999, or arguments in any other
        // form, sets rewriteShortcut; in the second case the registry's delay stays in effect.
        if (args.rfind("/b /d", 0) == 0) {
            double d = valOf(args.substr(5));
            if (d < 0 || d > 999) o.rewriteShortcut = true;
            delay = static_cast<long>(std::clamp(d, -1.0, 1000.0));
        } else {
            o.rewriteShortcut = true;
        }
    }
    // A delay of -1 or 1000 from the shortcut ends up as 0 or 999 here.
    o.StartDelay = clampTo(delay, 0, 999);

    o.StartOpt = reg("StartOpt", "D");
    std::string opt = toUpper(o.StartOpt);
    // The letter is checked without regard to case but stored as read; only an unknown letter is
    // replaced, by "A".
    if (opt != "A" && opt != "B" && opt != "C" && opt != "D") o.StartOpt = "A";
    o.interval = StartUpInterval(o, today);

    // One-time conversion of a weekly schedule into "every 7 days". It is saved to the registry
    // and the flag is cleared so it does not run again.
    if (st.weeklyConversion && opt == "C") {
        st.weeklyConversion = false;
        o.StartOpt = "D";
        o.StartXDays = 7;
        o.interval = 7;
        SaveStartUpOptions(st);
    }

    platform::ProfileFiles::Batch batch(st.profiles);
    st.ini.write("Info", "StartOpt", o.StartOpt);
    st.ini.write("Info", "StartXDays", int{o.StartXDays});
    st.ini.write("Info", "StartDelay", int{o.StartDelay});
    st.ini.write("Info", "StartWeekDay", int{o.StartWDay});
}

void SaveStartUpOptions(ProgramState& st) {
    const auto& o = st.startOpts;
    Reg_WriteString(st, kRegTail, "StartOpt", o.StartOpt);
    Reg_WriteString(st, kRegTail, "StartXDays", std::to_string(o.StartXDays));
    Reg_WriteString(st, kRegTail, "StartDelay", std::to_string(o.StartDelay));
    Reg_WriteString(st, kRegTail, "StartWDay", std::to_string(o.StartWDay));
}

bool IsBackupDue(ProgramState& st, BackupKind& kind, DateTime now) {
    const BackupRecord* lastSysRec = nullptr;
    const BackupRecord* lastCustRec = nullptr;
    // Takes the first used record in st.cat.order that has a system part, and separately the first
    // that has a custom part.
    for (int slot : st.cat.order) {
        const BackupRecord& r = st.cat.records[static_cast<std::size_t>(slot)];
        if (!r.Used) continue;
        if (!lastSysRec && r.hasSystemPart()) lastSysRec = &r;
        if (!lastCustRec && r.hasCustomPart()) lastCustRec = &r;
    }
    DateTime never;
    // A kind with no backup counts from day 0, so the number of days since it is large and that
    // kind is due.
    never.seconds = -25569LL * 86400;  // day number 0
    DateTime sysDate = lastSysRec ? lastSysRec->Date.dateOnly() : never;
    DateTime custDate = lastCustRec ? lastCustRec->Date.dateOnly() : never;
    DateTime today = now.dateOnly();
    const long lastSys = dayNumber(sysDate), lastCust = dayNumber(custDate), day = dayNumber(today);

    // Reloads the options for `now`, so the interval reflects today's weekday.
    LoadStartUpOptions(st, now);
    const int interval = st.startOpts.interval;
    {
        platform::ProfileFiles::Batch batch(st.profiles);
        st.ini.write("Info", "LastBakSys", dayText(sysDate));
        st.ini.write("Info", "LastBakCust", dayText(custDate));
        st.ini.write("Info", "Now", dayText(today));
        st.ini.write("Info", "NumDays", std::to_string(interval) + " (" + std::to_string(day - lastSys) + "/" +
                                            std::to_string(day - lastCust) + ")");
    }

    // Scheduled stands for whatever st.opt.schedBak names.
    const BackupKind effective = kind == BackupKind::Scheduled ? st.opt.schedBak : kind;
    bool wantSys = effective == BackupKind::All || effective == BackupKind::SystemFiles;
    bool wantCust = effective == BackupKind::All || effective == BackupKind::CustomFiles;
    // A last backup dated after today (a clock that was wrong) would otherwise hold
    // every later run back until that date; it counts as due.
    bool sysDue = wantSys && (day < lastSys || interval <= day - lastSys);
    // With interval 3 and the last backup on day 100, day 102 is not due and day 103 is. Interval
    // 0 is due on every run.
    bool custDue = wantCust && (day < lastCust || interval <= day - lastCust);
    // When both parts are due, or neither is, kind stays All.
    if (effective == BackupKind::All && sysDue != custDue)
        kind = sysDue ? BackupKind::SystemFiles : BackupKind::CustomFiles;
    return sysDue || custDue;
}

}  // namespace tess
