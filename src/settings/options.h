#pragma once
// The program options record: the in-memory copy of the settings file, and the
// kinds its values stand for (backup kinds, compressor, list tab, file sides and
// groups).

#include <array>
#include <cstdint>
#include <string>

#include "settings/custom_group.h"
#include "settings/overwrite_choice.h"

namespace tess {

constexpr int kMaxBakCeiling = 20;
constexpr int kMaxBakCustCeiling = 50;
constexpr int kMaxSlots = kMaxBakCeiling + kMaxBakCustCeiling;

// Index of the paths table (1-based as the program numbers them).
enum PathIndex { PathBak = 1, PathZip = 2, PathAlt = 3, PathLha = 4, PathCust = 5 };

// What a backup takes. All, SystemFiles and CustomFiles are also the choices of the
// scheduled kind, stored by these numbers as "SchedBak".
enum class BackupKind : std::int32_t {
    None = 0,               // no backup asked for (a command line without one)
    All = 1,                // system files and all custom groups
    SystemFiles = 2,        // system files only
    CustomFiles = 3,        // all groups, or the one group chosen in the drop-down menu
    Scheduled = 4,          // the scheduled kind, replaced by it before anything else
    UserSelected = 5,       // the selection dialog decides system files and groups
    CommandLineGroups = 6,  // the groups named on the command line, with or without system files
};

// The compressor of the system part, stored by these numbers as "CompType".
enum class CompressionType : std::int16_t { Lha = 0, Pkzip = 1 };

// The tab of the main window's backup list: the backups it shows and the part of
// them its commands act on. Stored by these numbers as "MainList".
enum class ListFilter : std::int32_t { All = 1, System = 2, Custom = 3 };

// The default selection of a backup, and of a restore.
enum class FileSide { Backup = 1, Restore = 2 };
constexpr FileSide kFileSides[] = {FileSide::Backup, FileSide::Restore};

// One value per side.
template <class T>
struct PerSide {
    T backup{};
    T restore{};
    T& operator[](FileSide side) { return side == FileSide::Restore ? restore : backup; }
    const T& operator[](FileSide side) const { return side == FileSide::Restore ? restore : backup; }
};

// The file groups: the three ranges of the system-file table, then the custom files.
// Numbered as the settings keys "UseGroup1".."UseGroup4" and used as indexes.
enum FileGroup : int { RegistryFiles = 1, WinFiles = 2, DosFiles = 3, CustomFiles = 4 };
constexpr int kFirstSystemGroup = RegistryFiles;
constexpr int kLastSystemGroup = DosFiles;
constexpr int kFileGroups = CustomFiles;

// The fixed slots of the system-file table, 1..8.
constexpr int kSystemFiles = 8;

struct ViewState {
    std::int32_t mainLVSort = 2;
    bool sortAsc = false;
    bool viewToolbar = true;
    bool toolbarText = true;
    bool viewStatusBar = true;
};

struct OptionsRecord {
    float storedVersion = 0;  // "Version" as read
    std::string versionText;  // running version, "5.01"
    std::string settingsFile;
    std::string programFolder;

    std::array<std::string, 6> paths;  // 1..5

    std::int16_t maxBak = 5;
    std::int16_t maxBakCust = 5;
    std::int16_t totalSlots = 10;
    std::int16_t usedBak = 0;
    std::int16_t nextBak = 0;
    CompressionType compType = CompressionType::Lha;
    BackupKind schedBak = BackupKind::SystemFiles;  // All, SystemFiles or CustomFiles

    bool useAlt = false;
    bool rescue = false;
    bool showSplash = true;
    bool userDefaultSys = false;
    bool saveOnExit = true;
    bool flatButtons = true;
    bool showNetDirs = false;
    bool showIcons = true;
    bool showFolders = true;
    bool custRestAll = false;
    bool sync2Bak = true;
    bool sync2BakMax = true;
    bool savePswd = true;
    bool useStoredDir = true;

    ListFilter mainList = ListFilter::All;
    std::int16_t overwrite = OverwriteAsk;  // an OverwriteRule
    std::int16_t compression = 6;
    std::string password;  // plain text, in memory only

    // Per side, by file group 1..4 and by system file 1..8 (index 0 unused).
    PerSide<std::array<bool, kFileGroups + 1>> useGroup;
    PerSide<std::array<bool, kSystemFiles + 1>> useFile;

    ViewState view;
    colCustom groups;
    std::string defaultGroupName = "Custom Files";

    // Set by the conversions for the main window.
    bool rescueCheckAtStart = false;
    bool offerRescueUpdate = false;
    bool rewriteRescueBatch = false;
};

}  // namespace tess
