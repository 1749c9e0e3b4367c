#pragma once
// All program-wide data in one object passed by reference, so that a test can
// build as many independent programs as it needs.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "settings/catalogue.h"
#include "settings/options.h"
#include "util/ini.h"
#include "util/ui.h"

namespace tess {

constexpr const char* kVersionText = "5.01";
constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 1;

// Environment values established at start-up. Folders are DOS paths ending in "\".
struct Environment {
    std::string programFolder;  // on the host: settings, registry file, log
    // The program folder on the machine: defaults of the backup and tool folders.
    // Empty in a state built without initEnvironment: machineFolderOf gives programFolder.
    std::string machineFolder;
    std::string windowsFolder;
    std::string bootFolder;
    std::string tempFolder;
    bool isNT = false;
    std::string settingsFile;  // program folder + "Tessaron.ini"
    std::string helpFile;      // program folder + "Tessaron.hlp"
    std::string versionText = kVersionText;
    float versionNumber = 5.01f;
};

// One slot of the system-file table: folder (with "\"), file name, staging name.
struct SystemFile {
    std::string folder;
    std::string name;
    std::string stagingName;
};

// One entry of the rescue file table: a file the rescue diskette holds and the
// folder (with "\") it comes from. Entries 1..kRescueBootFiles are the boot files
// the format puts on the diskette, the rest the DOS tools the program copies.
struct RescueFile {
    std::string name;
    std::string folder;
};
constexpr int kRescueBootFiles = 4;
constexpr int kRescueFiles = 6;

// The restore choice: a system-file slot 1..kRecordEntries, or one of these.
constexpr int kRestoreBySwitches = 0;                     // as the restore side's switches say
constexpr int kRestoreSystemFiles = kRecordEntries + 1;   // every system file
constexpr int kRestoreFurtherFiles = kRecordEntries + 2;  // every further file of an older record

// Restore options chosen in the group editor for one custom restore; they take
// the place of the saved ones while that restore runs.
struct CustomRestoreOverride {
    bool active = false;
    bool useStoredDir = true;
    std::int16_t overwrite = OverwriteAsk;  // an OverwriteRule
    bool useAlt = false;
    std::string pathAlt;
};

// How the window of a DOS program would be shown. There are no DOS windows on the
// host; the value is accepted and passed over.
enum class WindowStyle { Hidden = 0, Normal = 1 };

// What the main window holds that the operations read and change.
struct MainState {
    std::string bakDesc = "Backup00";  // the "Next Backup" name box
    std::string defaultName = "Backup00";  // New_Name's default name
    std::string archiveName = "Backup00.lzh";  // default name + archive extension
    std::int16_t groupChoice = kAllGroups;  // kAllGroups, kGroupsMarkedUse, or a group number
    bool includeSystem = false;    // UserSelected and CommandLineGroups: the system files take part
    ListFilter listFilter = ListFilter::All;
    int selectedSlot = 0;          // catalogue slot of the selected backup, 0 none
    bool nothingToDoReport = true;
    bool busy = false;             // a BusyScope is held (Disable_Stuff .. Clean_Up)
    std::string caption = "Tessaron";

    // From the command line.
    WindowStyle compressorWindow = WindowStyle::Hidden;  // Normal with /v, /vo
    bool viaInterpreter = true;      // false with /vo
    bool commandLineBackup = false;  // a backup was requested
    BackupKind commandLineKind = BackupKind::None;
    std::vector<int> commandLineGroups;
    bool countdown = false;
    int countdownSeconds = 0;
    BackupKind scheduledKind = BackupKind::SystemFiles;  // SchedBak noted when the command line was read

    // Restore.
    int restoreChoice = kRestoreBySwitches;  // a slot, or kRestoreSystemFiles or kRestoreFurtherFiles
    bool restoreSomeFiles = false;
    std::vector<std::string> custRestoreList;  // file patterns inside the drives' archives
    CustomRestoreOverride custOverride;
};

// What the backup and restore know of the system-file slots while they run: per
// side, slots 1..18.
struct SystemFileWork {
    using Row = std::array<bool, kRecordEntries + 1>;
    PerSide<Row> configured;
    PerSide<Row> exists;
    PerSide<std::array<std::int32_t, kRecordEntries + 1>> size;
    PerSide<std::array<float, kRecordEntries + 1>> share;
    Row selected{};  // the working selection of the running operation
    Row missing{};   // not found in the new archive by the listing check
    bool registrySelected = false;  // slot 1 or 2 takes part
    bool customOnly = false;        // a restore of the custom part alone
    bool closeRequested = false;    // the user accepted a restart: the main window closes
};

// What the last backup or restore did not do of what it was asked, so that an
// unattended run can say so in its exit status.
struct RunReport {
    int systemRestored = 0;    // system files put in place (or left unpacked in the temporary folder)
    int systemFailed = 0;      // selected system files that were not put in place
    long customRestored = 0;   // custom files written
    long customFailed = 0;     // custom files or archives that could not be restored
    bool customPartFailed = false;  // a backup asked for custom files and wrote none
    void clear() { *this = RunReport{}; }
};

// The StartUp-run options (registry values) and what a StartUp run derives.
struct StartUpOptions {
    std::string StartOpt = "D";  // "A" every time, "B" daily, "C" weekly, "D" every N days
    std::int16_t StartXDays = 3;
    std::int16_t interval = 3;   // days that must have passed since the last backup
    std::int16_t StartDelay = 30;
    std::int16_t StartWDay = 2;  // 1 Sunday .. 7 Saturday
    bool rewriteShortcut = false;
    bool changed = false;
};

// Shortcut folders and files (DOS paths) and the program a shortcut starts (host path).
struct ShortcutPaths {
    std::string startUpFolder;
    std::string desktopFolder;
    std::string startUpShortcut;
    std::string desktopShortcut;
    std::filesystem::path target;
};

// The System Agent task record: days "A" Sunday .. "G" Saturday, start time, and
// a further value kept for the task as it always was (not used on this host).
struct SageTask {
    std::string days = "ABCDEFG";
    std::int16_t hour = 8;
    std::int16_t minute = 0;
    std::int16_t third = 120;
    bool changed = false;  // the user changed days or time
};

// What the options dialog found when it opened, so that its OK changes only what
// the user changed and its Cancel can put the edited records back.
struct ScheduleOpening {
    bool startUp = false;         // the StartUp shortcut existed
    bool desktop = false;         // the Desktop shortcut existed
    bool task = false;            // our crontab line existed
    bool agentAvailable = false;  // crontab can be run
    std::int16_t startDelay = 30;
    StartUpOptions startOpts;
    SageTask sage;
};

struct ProgramState {
    ProgramState(platform::Machine& machine, Ui& ui);

    platform::Machine& machine;
    Ui& ui;
    platform::ProfileFiles profiles;
    Ini ini;
    platform::RegistryFile registry;

    Environment env;
    OptionsRecord opt;
    Catalogue cat;
    MainState main;
    std::array<SystemFile, kRecordEntries + 1> sysFiles{};  // 1..18
    std::array<bool, kRecordEntries + 1> sysFileExists{};
    std::array<RescueFile, kRescueFiles + 1> rescueFiles{};  // 1..6
    SystemFileWork work;
    RunReport report;
    std::string commandInterpreter;  // path of command.com
    // Host executable that serves pkzip.exe, pkunzip.exe and lha.exe; empty means
    // "tessaron-dos" beside the running executable.
    std::filesystem::path dosToolPath;

    StartUpOptions startOpts;
    ShortcutPaths shortcuts;
    bool weeklyConversion = false;  // a weekly StartUp choice becomes "every 7 days" once
    SageTask sage;
    ScheduleOpening scheduleOpening;

    std::atomic<bool> mbCancel{false};
    bool mbCustCancel = false;
    bool unattended = false;
    bool copyError = false;
    std::string skippedFiles;

    // Called when an operation starts or ends, so that the window refuses commands.
    std::function<void(ProgramState&)> busyChanged;

    // Called after the catalogue changed, so that the backup list is refilled.
    std::function<void(ProgramState&)> listChanged;
};

}  // namespace tess
