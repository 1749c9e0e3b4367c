#pragma once
// The backup catalogue: numbered slots (sections BackupNN of the settings file)
// and the order list of used slots, newest first.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/options.h"
#include "util/date_time.h"

namespace tess {

constexpr int kRecordEntries = 18;   // 8 system files + 10 further files (older format)
constexpr int kMaxFurtherFiles = 10;

struct BackupRecord {
    bool Used = false;
    std::string Name;
    std::string Desc;
    DateTime Date;
    std::int16_t CustNum = 0;
    bool Lock = false;
    bool LockCust = false;
    bool NewCust = false;
    bool SysFiles = true;
    std::string CustDrives;
    std::array<bool, kRecordEntries + 1> FileUse{};            // 1..18
    std::array<std::int32_t, kRecordEntries + 1> FileSize{};   // 1..18
    std::array<std::string, kMaxFurtherFiles + 1> CustName{};  // 1..10
    std::array<std::string, kMaxFurtherFiles + 1> ZipName{};   // 1..10

    bool hasSystemPart() const { return SysFiles || !NewCust; }
    bool hasCustomPart() const { return !CustDrives.empty(); }
};

struct Catalogue {
    std::array<BackupRecord, kMaxSlots + 1> records{};  // slots 1..total
    std::vector<int> order;  // used slots, newest first (position 1 is order[0])
    int systemCount = 0;     // recounted when the backup list is filled
    int customCount = 0;
};

}  // namespace tess
