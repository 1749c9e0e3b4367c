#pragma once
// The program options record: the in-memory copy of the settings file.

#include <array>
#include <cstdint>
#include <string>

#include "settings/custom_group.h"

namespace tess {

constexpr int kMaxBakCeiling = 20;
constexpr int kMaxBakCustCeiling = 50;
constexpr int kMaxSlots = kMaxBakCeiling + kMaxBakCustCeiling;

// Index of the paths table (1-based as the program numbers them).
enum PathIndex { PathBak = 1, PathZip = 2, PathAlt = 3, PathLha = 4, PathCust = 5 };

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
    std::int16_t compType = 0;  // 0 LHA, 1 PKZIP
    std::int32_t schedBak = 2;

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

    std::int32_t mainList = 1;
    std::int16_t overwrite = 0;
    std::int16_t compression = 6;
    std::string password;  // plain text, in memory only

    // [1..2][1..4] and [1..2][1..8]; index 1 backup, 2 restore.
    bool useGroup[3][5] = {};
    bool useFile[3][9] = {};

    ViewState view;
    colCustom groups;
    std::string defaultGroupName = "Custom Files";

    // Set by the conversions for the main window.
    bool rescueCheckAtStart = false;
    bool offerRescueUpdate = false;
    bool rewriteRescueBatch = false;
};

}  // namespace tess
