// StartUp options, the StartUp shortcut and the due test of a StartUp run.

#include "options/startup_options.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/shortcuts.h"
#include "settings/fixture.h"
#include "settings/settings_store.h"

namespace tess {
namespace {

// Registry key tail for the four StartUp values this file seeds and checks.
constexpr const char* kTail = "Tessaron\\CurrentVersion";
// Reference time, 9:30 on a Monday; the due test and the weekly interval count whole days from it.
const DateTime kMonday = DateTime::fromFields(2024, 1, 1, 9, 30);  // a Monday

class StartUpOptionsTest : public test::SettingsTest {
protected:
    StartUpOptionsTest() {
        // A DOS path on drive C, which maps to `tm.drive('C')`/STARTUP, so link() and the loading
        // code share one entry file.
        st->shortcuts.startUpShortcut = "C:\\STARTUP\\Tessaron Backup.desktop";
    }
    void reg(const char* name, const std::string& v) { Reg_WriteString(*st, kTail, name, v); }
    // Writes the StartUp entry through MakeLink, which is the same path the loading code reads.
    void link(const std::string& args) { MakeLink(*st, st->shortcuts.startUpShortcut, kStartUpShortcutName, "/opt/t/tessaron", args); }
    // A used backup in `slot` made `daysAgo` days before kMonday.
    void backup(int slot, int daysAgo, bool sys, bool cust) {
        // Slot 1 is used for the system part and slot 2 for the custom part; `order` lists the
        // slots that are in use.
        BackupRecord& r = st->cat.records[slot];
        r.Used = true;
        r.NewCust = true;
        r.SysFiles = sys;
        r.CustDrives = cust ? "C" : "";
        // For example, daysAgo 2 gives Saturday 10:30. A negative value dates the backup in the
        // future.
        r.Date.seconds = kMonday.seconds - std::int64_t{daysAgo} * 86400 + 3600;
        st->cat.order.push_back(slot);
    }
};

TEST_F(StartUpOptionsTest, RegistryValuesAreCheckedAndDefaulted) {
    // Worked rows: empty values give 3, 30, 2 and "D" with interval 3 (D uses StartXDays). 0 rises
    // to 1, 25 falls to 10, 5000 falls to 999 and -3 rises to 0. Non-numbers such as "abc", "x"
    // and "7.5" fall back to the default, while " 12 " is accepted. Unknown options "Z" and "Q"
    // become "A" (interval 0); "b" is interval 1.
    struct Case {
        const char *xdays, *delay, *wday, *opt;
        int wantXDays, wantDelay, wantWDay;
        const char* wantOpt;
        int wantInterval;
    } cases[] = {
        {"", "", "", "", 3, 30, 2, "D", 3},
        {"0", "abc", "x", "D", 1, 30, 2, "D", 1},
        {"25", "5000", "7", "d", 10, 999, 7, "d", 10},
        {"4", "-3", "1", "A", 4, 0, 1, "A", 0},
        {"4", "12", "1", "b", 4, 12, 1, "b", 1},
        {"4", " 12 ", "1", "Z", 4, 12, 1, "A", 0},
        {"3x", "7.5", "2", "Q", 3, 30, 2, "A", 0},
    };
    // Every pass rewrites all four values, so nothing carries over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdays) + "|" + c.delay + "|" + c.wday + "|" + c.opt);
        reg("StartXDays", c.xdays);
        reg("StartDelay", c.delay);
        reg("StartWDay", c.wday);
        reg("StartOpt", c.opt);
        LoadStartUpOptions(*st, kMonday);
        const auto& o = st->startOpts;
        EXPECT_EQ(o.StartXDays, c.wantXDays);
        EXPECT_EQ(o.StartDelay, c.wantDelay);
        EXPECT_EQ(o.StartWDay, c.wantWDay);
        EXPECT_EQ(o.StartOpt, c.wantOpt);
        EXPECT_EQ(o.interval, c.wantInterval);
        // The fixture's shortcut file was never created, so there is no entry to rewrite.
        EXPECT_FALSE(o.rewriteShortcut) << "no shortcut exists";
        // Loading mirrors the checked values into the Info diagnostics, not the raw registry
        // strings.
        EXPECT_EQ(value("Info", "StartXDays"), std::to_string(c.wantXDays));
        EXPECT_EQ(value("Info", "StartDelay"), std::to_string(c.wantDelay));
        EXPECT_EQ(value("Info", "StartWeekDay"), std::to_string(c.wantWDay));
        EXPECT_EQ(value("Info", "StartOpt"), c.wantOpt);
    }
}

TEST_F(StartUpOptionsTest, WeeklyIntervalCountsDaysSinceTheChosenWeekday) {
    // Weekdays run from 1 (Sunday) to 7 (Saturday). The interval is the days since the chosen
    // weekday plus one: for a Wednesday with Monday chosen, that is 2 + 1 = 3, and the chosen day
    // itself gives 1.
    struct Case {
        int wday;
        DateTime today;
        int interval;
    } cases[] = {
        {2, kMonday, 1},
        {2, DateTime::fromFields(2023, 12, 31), 7},  // Sunday
        {2, DateTime::fromFields(2024, 1, 3), 3},    // Wednesday
        {7, DateTime::fromFields(2024, 1, 6), 1},    // Saturday on Saturday
        {1, DateTime::fromFields(2024, 1, 6), 7},    // Sunday, asked on Saturday
    };
    // "C" is the weekly choice.
    reg("StartOpt", "C");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.format() + " wday " + std::to_string(c.wday));
        reg("StartWDay", std::to_string(c.wday));
        LoadStartUpOptions(*st, c.today);
        EXPECT_EQ(st->startOpts.interval, c.interval);
    }
}

TEST_F(StartUpOptionsTest, DelayOfTheStartUpShortcutWinsOverTheRegistry) {
    // Only a "/b" entry's /d value is taken, and 0 is valid. A missing /d, a different switch or
    // an out-of-range delay keeps or clamps the delay and marks the entry for rewriting.
    struct Case {
        const char* args;
        int delay;
        bool rewrite;
    } cases[] = {
        {"/b /d45", 45, false},
        {"/b /d0", 0, false},
        {"/b", 30, true},
        {"/s /d10", 30, true},
        {"/b /d5000", 999, true},
    };
    reg("StartDelay", "30");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Each row overwrites the same entry file.
        link(c.args);
        LoadStartUpOptions(*st, kMonday);
        EXPECT_EQ(st->startOpts.StartDelay, c.delay);
        EXPECT_EQ(st->startOpts.rewriteShortcut, c.rewrite);
    }
}

// With the conversion flag set, weekly becomes every 7 days and is written back to the registry.
// Clearing the flag means a later load does not convert again.
TEST_F(StartUpOptionsTest, WeeklyConversionRewritesTheRegistryOnce) {
    reg("StartOpt", "C");
    st->weeklyConversion = true;
    LoadStartUpOptions(*st, kMonday);
    EXPECT_EQ(st->startOpts.StartOpt, "D");
    EXPECT_EQ(st->startOpts.interval, 7);
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartOpt"), "D");
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartXDays"), "7");
    EXPECT_FALSE(st->weeklyConversion);
}

TEST_F(StartUpOptionsTest, SaveWritesTheFourValues) {
    st->startOpts.StartOpt = "B";
    st->startOpts.StartXDays = 4;
    st->startOpts.StartDelay = 120;
    st->startOpts.StartWDay = 5;
    SaveStartUpOptions(*st);
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartOpt"), "B");
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartXDays"), "4");
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartDelay"), "120");
    EXPECT_EQ(Reg_ReadString(*st, kTail, "StartWDay"), "5");
}

TEST_F(StartUpOptionsTest, DueTestByStartOptAndKind) {
    constexpr BackupKind All = BackupKind::All, Sys = BackupKind::SystemFiles, Cust = BackupKind::CustomFiles,
                         Sched = BackupKind::Scheduled;
    // The due rule compares the days since the last backup with the interval: B is 1 and D is 3
    // here. For the all kind, if only one part is due the kind narrows to that part. The scheduled
    // kind keeps its value and tests only the part named by schedBak.
    struct Case {
        const char* opt;
        int sysAgo, custAgo;  // -1: no such backup; below: in the future
        BackupKind kind, schedBak;
        bool due;
        BackupKind kindAfter;
    } cases[] = {
        {"A", 0, 0, Sys, Sys, true, Sys},        // every time
        {"B", 0, 0, Sys, Sys, false, Sys},       // daily, made today
        {"B", 1, 1, Sys, Sys, true, Sys},        // daily, made yesterday
        {"D", 2, 2, Sys, Sys, false, Sys},       // every 3 days
        {"D", 3, 3, Cust, Sys, true, Cust},
        {"B", 0, 1, All, Sys, true, Cust},       // all: only the custom part is due
        {"B", 1, 0, All, Sys, true, Sys},        // all: only the system part is due
        {"B", 1, 1, All, Sys, true, All},
        {"B", 0, 0, All, Sys, false, All},
        {"B", 0, 5, Sched, Sys, false, Sched},   // scheduled kind is system only
        {"B", 0, 5, Sched, Cust, true, Sched},   // scheduled kind is custom only
        {"B", -1, -1, Sys, Sys, true, Sys},      // no backup yet
        {"C", 0, 0, Sys, Sys, false, Sys},       // weekly on Monday, asked on Monday, made today
        {"D", -2, 5, Sys, Sys, true, Sys},       // dated in the future (a wrong clock): due
        {"B", -30, 0, All, Sys, true, Sys},      // all: the future-dated system part is due
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.opt) + " sys " + std::to_string(c.sysAgo) + " cust " +
                     std::to_string(c.custAgo) + " kind " + std::to_string(static_cast<int>(c.kind)));
        // A fresh catalogue per row, so backups from the row before cannot make a part look
        // recent.
        st->cat = Catalogue{};
        if (c.sysAgo != -1) backup(1, c.sysAgo, true, false);
        if (c.custAgo != -1) backup(2, c.custAgo, false, true);
        reg("StartOpt", c.opt);
        reg("StartXDays", "3");
        reg("StartWDay", "2");
        st->opt.schedBak = c.schedBak;
        BackupKind kind = c.kind;
        // `kind` is passed by reference and may be narrowed.
        EXPECT_EQ(IsBackupDue(*st, kind, kMonday), c.due);
        EXPECT_EQ(kind, c.kindAfter);
    }
}

TEST_F(StartUpOptionsTest, DueTestWritesItsDiagnostics) {
    // The system part is 2 days old and the custom part 5; with StartXDays 4 only the custom part
    // is due (5 ≥ 4), so the kind narrows to custom files.
    backup(1, 2, true, false);
    backup(2, 5, false, true);
    reg("StartOpt", "D");
    reg("StartXDays", "4");
    BackupKind kind = BackupKind::All;
    EXPECT_TRUE(IsBackupDue(*st, kind, kMonday));
    EXPECT_EQ(kind, BackupKind::CustomFiles);
    const long today = dayNumber(kMonday);
    EXPECT_EQ(today, 45292);  // 1 Jan 2024 counted from 30 Dec 1899
    // Diagnostics show dates at midnight with their day numbers: 45292 − 2 = 45290 and 45292 − 5 =
    // 45287. NumDays gives the interval and then the system/custom ages.
    EXPECT_EQ(value("Info", "Now"), "01-Jan-2024 00:00:00 (45292)");
    EXPECT_EQ(value("Info", "LastBakSys"), "30-Dec-2023 00:00:00 (45290)");
    EXPECT_EQ(value("Info", "LastBakCust"), "27-Dec-2023 00:00:00 (45287)");
    EXPECT_EQ(value("Info", "NumDays"), "4 (2/5)");
}

TEST_F(StartUpOptionsTest, ShortcutsRoundTripAsDesktopEntries) {
    // No extension is given; MakeLink adds ".desktop".
    const std::string file = "C:\\STARTUP\\Tessaron Backup";  // extension added
    MakeLink(*st, file, kStartUpShortcutName, "/opt/my progs/tessaron", "/b /d30");
    auto host = tm.drive('C') / "STARTUP" / "Tessaron Backup.desktop";
    std::string text = test::readHostFile(host);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    // The entry runs the target through /usr/bin/env to set the program folder variable, quoting
    // the target because it contains a space.
    EXPECT_NE(text.find("Exec=/usr/bin/env \"TESSARON_HOME=" + tm.program().string() +
                        "\" \"/opt/my progs/tessaron\" /b /d30\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Name=Tessaron Backup\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=tessaron\n"), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat(host.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0700, 0700u) << "desktops run only executable launchers";
    std::string target, args;
    ASSERT_TRUE(ReadLink(*st, file, target, args));
    EXPECT_EQ(target, "/opt/my progs/tessaron");
    EXPECT_EQ(args, "/b /d30");

    // Quotes, a dollar sign, backslashes, percent signs and spaces in every field must all come
    // back unchanged through the Exec and Name quoting.
    platform::LinkInfo odd{"/x/a\"b$c\\d 100%", "N\\ame", "", "/srv/50% \"off\""};
    ASSERT_TRUE(platform::createLink(host, odd));
    auto back = platform::getLinkInfo(host);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->target, odd.target);
    EXPECT_EQ(back->description, odd.description);
    EXPECT_EQ(back->arguments, "");
    EXPECT_EQ(back->programFolder, odd.programFolder);
    // An entry of another program that runs through env is read as well.
    tm.write("c/STARTUP/env.desktop", "[Desktop Entry]\nType=Application\nExec=env LANG=C /opt/t/tessaron /b /d5\n");
    ASSERT_TRUE(ReadLink(*st, "C:\\STARTUP\\env.desktop", target, args));
    EXPECT_EQ(target, "/opt/t/tessaron");
    EXPECT_EQ(args, "/b /d5");
}

TEST_F(StartUpOptionsTest, UnreadableShortcutsAreNotRead) {
    std::string target, args;
    // Each of these must fail: a missing file, a Type=Link entry, an Exec with an unclosed quote,
    // and a file with no Desktop Entry group.
    EXPECT_FALSE(ReadLink(*st, "C:\\STARTUP\\none.desktop", target, args));
    tm.write("c/STARTUP/link.desktop", "[Desktop Entry]\nType=Link\nURL=http://x\n");
    EXPECT_FALSE(ReadLink(*st, "C:\\STARTUP\\link.desktop", target, args));
    tm.write("c/STARTUP/open.desktop", "[Desktop Entry]\nType=Application\nExec=\"/no/end /b\n");
    EXPECT_FALSE(ReadLink(*st, "C:\\STARTUP\\open.desktop", target, args));
    tm.write("c/STARTUP/other.desktop", "[Other]\nExec=/x /b\n");
    EXPECT_FALSE(ReadLink(*st, "C:\\STARTUP\\other.desktop", target, args));
}

TEST_F(StartUpOptionsTest, ShortcutFoldersComeFromTheRegistryElseTheHostFolders) {
    st->env.windowsFolder = "C:\\WINDOWS\\";
    const std::string key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    st->registry.writeString(key, "StartUp", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp");
    st->registry.writeString(key, "Desktop", "C:\\WINDOWS\\Desktop\\");
    ComputeShortcutPaths(*st, false, false);
    // A trailing backslash is added when the registry value lacks one.
    EXPECT_EQ(st->shortcuts.startUpFolder, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\");
    // Each program folder has its own entries: the file names carry the folder's id.
    const std::string id = platform::folderId(st->machine.programFolderHost());
    // The id is 8 characters long, is the same for a path with a trailing separator, and differs
    // for another folder.
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id, platform::folderId(tm.program() / "")) << "one folder, one id";
    EXPECT_NE(id, platform::folderId(tm.root() / "other"));
    EXPECT_EQ(st->shortcuts.startUpShortcut,
              "C:\\WINDOWS\\Start Menu\\Programs\\StartUp\\Tessaron Backup " + id + ".desktop");
    EXPECT_EQ(st->shortcuts.desktopShortcut, "C:\\WINDOWS\\Desktop\\Tessaron " + id + ".desktop");

    // Without registry values: the XDG folders, as DOS paths through Z:.
    std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // The variable is saved and restored after the call so it does not leak into other tests.
    bool had = std::getenv("XDG_CONFIG_HOME") != nullptr;
    ::setenv("XDG_CONFIG_HOME", (tm.root() / "config").c_str(), 1);
    ::setenv("XDG_DESKTOP_DIR", (tm.drive('C') / "DESK").c_str(), 1);
    st->registry.deleteValue(key, "StartUp");
    st->registry.deleteValue(key, "Desktop");
    ComputeShortcutPaths(*st, false, false);
    if (had) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DESKTOP_DIR");
    EXPECT_EQ(st->shortcuts.desktopFolder, "C:\\DESK\\");
    // The StartUp folder is mapped back to a host path and compared in canonical form, since its
    // DOS spelling depends on the drive mapping.
    auto host = st->machine.toHost(st->shortcuts.startUpFolder);
    ASSERT_TRUE(host);
    EXPECT_EQ(std::filesystem::weakly_canonical(*host), std::filesystem::weakly_canonical(tm.root() / "config" / "autostart"));
}

}  // namespace
}  // namespace tess
