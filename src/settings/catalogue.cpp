/*
 * Keeps the catalogue of backups. Each slot is an INI section named by bakSection, mirrored in
 * st.cat.records, and st.cat.order lists the used slots newest first. Bak_Info_Load fills the
 * records and the order, which slotToFree, Get_Next_Index, Bak_Record_Move and Bak_Compact then
 * use and update. Conversion routines rewrite older record layouts, locks and dates in place.
 * Archives in the backup folders and records in saved copies of the settings file are
 * cross-checked to pick free backup numbers, report unlisted archives and tell whether an archive
 * is shared; recoverRecords rebuilds the whole catalogue from a copy plus those archives.
 */
#include "settings/catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "platform/file_head.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/ini.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// Reads the keys of one section; in lenient mode a value that cannot be converted
// takes the default instead of failing the whole record.
class FieldReader {
public:
    FieldReader(ProgramState& st, int slot, bool strict, std::string file = {})
        : st_(st), section_(bakSection(slot)), strict_(strict), file_(std::move(file)) {}

    // T is the type of def, so the default chooses the conversion: get("Used", false) reads a bool
    // and get("CustNum", std::int16_t{0}) reads a 16-bit integer.
    template <typename T>
    T get(const std::string& key, T def) {
        try {
            return st_.ini.read(section_, key, def, file_);
        } catch (const IniError&) {
            // In strict mode the IniError reaches the caller. Bak_ConvertAll and splitOldLocks
            // therefore stop before saving a record built from defaults.
            if (strict_) throw;
            return def;
        }
    }

private:
    ProgramState& st_;
    std::string section_;
    bool strict_;
    std::string file_;  // empty: the settings file
};

// Key numbers have no padding, so num("FileUse", 9) is "FileUse9", whereas section names go
// through twoDigits in bakSection.
std::string num(const char* key, int n) { return key + std::to_string(n); }

int totalSlots(const ProgramState& st) {
    // Every slot loop runs from 1 to this value, so a negative or oversized stored option cannot
    // make a loop run past kMaxSlots.
    return std::clamp<int>(st.opt.totalSlots, 0, kMaxSlots);
}

// Further entry j is stored at 8 + j in FileUse and FileSize, and at j in CustName and ZipName.
// Passing from = kMaxFurtherFiles + 1 clears nothing.
void clearFurther(BackupRecord& rec, int from) {
    for (int j = from; j <= kMaxFurtherFiles; ++j) {
        rec.FileUse[8 + j] = false;
        rec.FileSize[8 + j] = 0;
        rec.CustName[j].clear();
        rec.ZipName[j].clear();
    }
}

void readFurther(FieldReader& r, BackupRecord& rec) {
    // CustNum is clamped before it bounds the loop, and the clamped value stays in rec: a stored
    // 500 reads kMaxFurtherFiles entries and a stored -3 reads none.
    rec.CustNum = std::clamp<std::int16_t>(rec.CustNum, 0, kMaxFurtherFiles);
    for (int j = 1; j <= rec.CustNum; ++j) {
        rec.FileUse[8 + j] = r.get(num("FileUse", 8 + j), false);
        rec.FileSize[8 + j] = r.get(num("FileSize", 8 + j), std::int32_t{0});
        rec.CustName[j] = r.get(num("CustName", j), std::string());
        rec.ZipName[j] = r.get(num("ZipName", j), std::string());
    }
    // Entries past CustNum are blanked so that a reused rec keeps nothing from a record read into
    // it earlier.
    clearFurther(rec, rec.CustNum + 1);
}

void writeUsedBak(ProgramState& st) { st.ini.write("General", "UsedBak", st.opt.usedBak); }

// The caller must ensure that at + 1 lies inside s. convertOldDates checks for size 5 first, and
// the archive-name parsers check the length first.
bool isTwoDigits(std::string_view s, std::size_t at) {
    return std::isdigit(static_cast<unsigned char>(s[at])) &&
           std::isdigit(static_cast<unsigned char>(s[at + 1]));
}

// The fields both record layouts share, in their reading order.
void readCommon(FieldReader& r, BackupRecord& rec) {
    rec.Name = r.get("Name", std::string());
    rec.Desc = r.get("Desc", std::string());
    // A missing Date, or in lenient mode an unreadable one, becomes the current time at the moment
    // of reading.
    rec.Date = r.get("Date", DateTime::now());
    rec.CustNum = r.get("CustNum", std::int16_t{0});
    rec.Lock = r.get("Lock", false);
    rec.LockCust = r.get("LockCust", false);
}

void loadRecord(FieldReader& r, BackupRecord& rec) {
    rec.Used = r.get("Used", false);
    // For an unused slot only Used is read; every other field keeps whatever rec already held.
    if (!rec.Used) return;
    readCommon(r, rec);
    rec.NewCust = r.get("NewCust", false);
    // SysFiles defaults to true, so a record without the key counts as including the system files.
    rec.SysFiles = r.get("SysFiles", true);
    rec.CustDrives = r.get("CustDrives", std::string());
    for (int n = 1; n <= kSystemFiles; ++n) {
        rec.FileUse[n] = r.get(num("FileUse", n), false);
        rec.FileSize[n] = r.get(num("FileSize", n), std::int32_t{0});
    }
    readFurther(r, rec);
}

// The N of a key "prefix" + N, 0 when the key is not one of them.
int keyNumber(const std::string& key, std::string_view prefix) {
    // Only one or two digits after the prefix qualify: "FileUse12" gives 12, while "FileUse",
    // "FileUse123" and "FileUseX" give 0. "FileUse0" also gives 0, which is why callers require n
    // >= 1.
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 2) return 0;
    if (!iequals(std::string_view(key).substr(0, prefix.size()), prefix)) return 0;
    const std::string digits = key.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return 0;
    return std::stoi(digits);
}

// Applies one key=value line. Booleans are true only for "True" in any case, and numbers are
// clamped to their ranges. Unknown keys and numbered keys outside 1..kRecordEntries or
// 1..kMaxFurtherFiles are ignored, and a later duplicate key overwrites an earlier one.
void salvageField(BackupRecord& rec, const std::string& key, const std::string& value) {
    const bool yes = iequals(value, "True");
    int n = 0;
    // An unparsable Date becomes a default DateTime, not the current time as in lenient reading.
    if (iequals(key, "Used")) rec.Used = yes;
    else if (iequals(key, "Name")) rec.Name = value;
    else if (iequals(key, "Desc")) rec.Desc = value;
    else if (iequals(key, "CustDrives")) rec.CustDrives = value;
    else if (iequals(key, "Date")) rec.Date = DateTime::parse(value, shortDateDayFirst()).value_or(DateTime{});
    else if (iequals(key, "Lock")) rec.Lock = yes;
    else if (iequals(key, "LockCust")) rec.LockCust = yes;
    else if (iequals(key, "NewCust")) rec.NewCust = yes;
    else if (iequals(key, "SysFiles")) rec.SysFiles = yes;
    else if (iequals(key, "CustNum"))
        rec.CustNum = static_cast<std::int16_t>(std::clamp(valOf(value), 0.0, double{kMaxFurtherFiles}));
    else if ((n = keyNumber(key, "FileUse")) >= 1 && n <= kRecordEntries) rec.FileUse[static_cast<std::size_t>(n)] = yes;
    else if ((n = keyNumber(key, "FileSize")) >= 1 && n <= kRecordEntries)
        rec.FileSize[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(std::clamp(valOf(value), 0.0, 2147483647.0));
    else if ((n = keyNumber(key, "CustName")) >= 1 && n <= kMaxFurtherFiles) rec.CustName[static_cast<std::size_t>(n)] = value;
    else if ((n = keyNumber(key, "ZipName")) >= 1 && n <= kMaxFurtherFiles) rec.ZipName[static_cast<std::size_t>(n)] = value;
}

// The records of a copy the profile reader cannot take (the damaged file a reset
// kept): its lines are made out as far as they go, so that the backups it lists
// still count and can be listed again.
void salvageRecords(ProgramState& st, const std::string& copy, std::vector<BackupRecord>& out) {
    std::vector<BackupRecord> found;
    bool inRecord = false;
    // Lines before any header, and lines in sections that are not Backup sections, are skipped.
    for (const std::string& raw : platform::salvageProfileLines(st.machine, copy)) {
        const std::string line = trimAll(raw);
        if (!line.empty() && line.front() == '[') {
            // For a header with no ']', find returns npos and the count npos - 1 takes the rest of
            // the line; "[]" gives an empty name, which is no record.
            const std::string name = trimAll(line.substr(1, line.find(']') - 1));
            // Any number of digits after "Backup" is accepted, in any case, but the number itself
            // is not kept: records are collected in file order.
            inRecord = name.size() > 6 && iequals(name.substr(0, 6), "Backup") &&
                       std::all_of(name.begin() + 6, name.end(),
                                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
            if (inRecord) found.emplace_back();
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inRecord || eq == std::string::npos) continue;
        // found.back() exists here, because inRecord becomes true only when a record has just been
        // added.
        salvageField(found.back(), trimAll(line.substr(0, eq)), trimAll(line.substr(eq + 1)));
    }
    // Only used records whose Name passes isBackupFileName are returned. Further entries past
    // CustNum are blanked because salvaged lines can set them in any order.
    for (BackupRecord& rec : found) {
        if (!rec.Used || !isBackupFileName(st.ui, rec.Name)) continue;
        clearFurther(rec, rec.CustNum + 1);
        out.push_back(std::move(rec));
    }
}

// A saved copy's record and a live one are the same backup when the copy was taken
// of it: the date, or the description (the date of a copy taken before its date
// repair is still in the old form), is the same.
bool sameBackup(const BackupRecord& a, const BackupRecord& b) {
    // Names are compared without their extensions, so Backup05.lzh and Backup05.zip count as the
    // same name.
    return iequals(nameWithoutExtension(a.Name), nameWithoutExtension(b.Name)) &&
           (a.Date == b.Date || a.Desc == b.Desc);
}

}  // namespace

std::string bakSection(int slot) { return "Backup" + twoDigits(slot); }

void Bak_Record_Load(ProgramState& st, int slot, BackupRecord& rec, bool strict) {
    // With no file argument the reader reads the settings file itself.
    FieldReader r(st, slot, strict);
    loadRecord(r, rec);
}

namespace {

void loadRecordOld(FieldReader& r, BackupRecord& rec) {
    rec.Used = r.get("Used", false);
    if (!rec.Used) return;
    readCommon(r, rec);
    // These fields did not exist in the old layout, so they get fixed values: no new custom
    // backup, system files included, and no drives.
    rec.NewCust = false;
    rec.SysFiles = true;
    rec.CustDrives.clear();
    // Seven system files then; the file that is number 3 now was added later.
    for (int key = 1; key <= kSystemFiles - 1; ++key) {
        // Old keys 1 and 2 map to entries 1 and 2, and an old key k >= 3 maps to entry k + 1. For
        // example, old FileUse5 fills entry 6, and entry 3 is then cleared.
        int entry = key < 3 ? key : key + 1;
        rec.FileUse[entry] = r.get(num("FileUse", key), false);
        rec.FileSize[entry] = r.get(num("FileSize", key), std::int32_t{0});
    }
    rec.FileUse[3] = false;
    rec.FileSize[3] = 0;
    readFurther(r, rec);
}

}  // namespace

void Bak_Record_LoadOld(ProgramState& st, int slot, BackupRecord& rec, bool strict) {
    FieldReader r(st, slot, strict);
    loadRecordOld(r, rec);
}

void Bak_Record_Save(ProgramState& st, int slot, const BackupRecord& rec) {
    platform::ProfileFiles::Batch batch(st.profiles);
    const std::string sec = bakSection(slot);
    Ini& ini = st.ini;
    ini.write(sec, "Used", rec.Used);
    // An unused record writes only Used=false. Its other keys stay in the section, and loadRecord
    // ignores them because it stops at Used.
    if (!rec.Used) return;
    ini.write(sec, "Name", rec.Name);
    ini.write(sec, "Desc", rec.Desc);
    ini.write(sec, "Date", rec.Date);
    ini.write(sec, "CustNum", rec.CustNum);
    ini.write(sec, "Lock", rec.Lock);
    ini.write(sec, "LockCust", rec.LockCust);
    ini.write(sec, "NewCust", rec.NewCust);
    ini.write(sec, "SysFiles", rec.SysFiles);
    ini.write(sec, "CustDrives", rec.CustDrives);
    for (int n = 1; n <= kSystemFiles; ++n) {
        // FileName keys come from st.sysFiles, not from rec, so every saved record carries the
        // current system file paths; none of the readers here read them back.
        ini.write(sec, num("FileName", n), st.sysFiles[n].folder + st.sysFiles[n].name);
        ini.write(sec, num("FileUse", n), rec.FileUse[n]);
        ini.write(sec, num("FileSize", n), rec.FileSize[n]);
    }
    // Names are written under keys 1..CustNum and use and size under 9..8+CustNum, the scheme
    // readFurther reads. Keys past a lowered CustNum stay in the file but are never read.
    int further = std::clamp<int>(rec.CustNum, 0, kMaxFurtherFiles);
    for (int j = 1; j <= further; ++j) {
        ini.write(sec, num("CustName", j), rec.CustName[j]);
        ini.write(sec, num("ZipName", j), rec.ZipName[j]);
        ini.write(sec, num("FileUse", 8 + j), rec.FileUse[8 + j]);
        ini.write(sec, num("FileSize", 8 + j), rec.FileSize[8 + j]);
    }
}

// One record can count toward both totals, and only slots 1..totalSlots are counted.
void countBackupParts(ProgramState& st) {
    int sys = 0, cust = 0;
    for (int s = 1; s <= totalSlots(st); ++s) {
        const BackupRecord& rec = st.cat.records[s];
        if (!rec.Used) continue;
        if (rec.hasSystemPart()) ++sys;
        if (rec.hasCustomPart()) ++cust;
    }
    st.cat.systemCount = sys;
    st.cat.customCount = cust;
}

void Bak_Info_Load(ProgramState& st) {
    const int total = totalSlots(st);
    for (int s = 1; s <= total; ++s) {
        BackupRecord& rec = st.cat.records[s];
        Bak_Record_Load(st, s, rec);
        // Only a non-empty refused name is dropped; a used record with an empty Name stays used.
        // The clearing happens in memory only.
        if (rec.Used && !rec.Name.empty() && !isBackupFileName(st.ui, rec.Name)) {
            // Left in the file for the user to see; never joined to a folder.
            noteToUser(st, Res(st.ui, sid::RecordNameRefused, {{"|1", bakSection(s)}, {"|2", rec.Name}}));
            rec.Used = false;
        }
    }

    // Insertion by date, newest first; equal dates keep the lower slot first.
    std::vector<int>& order = st.cat.order;
    order.clear();
    for (int s = 1; s <= total; ++s) {
        if (!st.cat.records[s].Used) continue;
        std::size_t at = order.size();
        while (at > 0 && st.cat.records[s].Date > st.cat.records[order[at - 1]].Date) --at;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), s);
    }
    countBackupParts(st);

    // usedBak is written only when the number of used records differs from it.
    if (static_cast<int>(order.size()) != st.opt.usedBak) {
        st.opt.usedBak = static_cast<std::int16_t>(order.size());
        writeUsedBak(st);
    }
}

// Returns 0 while the count of that part is under its maximum. Otherwise it walks order from its
// end, the oldest, and returns the first used, unlocked record holding that part, or 0 when every
// such record is locked. Lock guards the system part and LockCust the custom part, and order must
// already be filled by Bak_Info_Load.
int slotToFree(ProgramState& st, bool systemPart) {
    countBackupParts(st);
    const int count = systemPart ? st.cat.systemCount : st.cat.customCount;
    const int max = systemPart ? st.opt.maxBak : st.opt.maxBakCust;
    if (count < max) return 0;
    const std::vector<int>& order = st.cat.order;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const BackupRecord& rec = st.cat.records[*it];
        const bool has = systemPart ? rec.hasSystemPart() : rec.hasCustomPart();
        const bool locked = systemPart ? rec.Lock : rec.LockCust;
        if (rec.Used && has && !locked) return *it;
    }
    return 0;
}

int Get_Next_Index(ProgramState& st) {
    platform::ProfileFiles::Batch batch(st.profiles);
    int slot = 0;
    for (int s = 1; s <= totalSlots(st); ++s) {
        // Takes the lowest slot not marked Used, so a slot that Bak_Info_Load cleared for a
        // refused name can be reused.
        if (!st.cat.records[s].Used) {
            slot = s;
            break;
        }
    }
    // When every slot is used, a critical message is shown and 0 is returned, which is never a
    // slot number.
    if (slot == 0) {
        st.ui.message(Res(st.ui, sid::ErrorFindingEmptyBackup), Res(st.ui, sid::BackupErrorTitle),
                      Buttons::Ok, Icon::Critical);
        return 0;
    }
    auto& order = st.cat.order;
    order.erase(std::remove(order.begin(), order.end(), slot), order.end());
    // The new slot goes to the front of order as the newest, and usedBak counts it, although its
    // record stays unused until it is saved.
    order.insert(order.begin(), slot);
    st.opt.usedBak = static_cast<std::int16_t>(order.size());
    writeUsedBak(st);
    return slot;
}

void Bak_Record_Move(ProgramState& st, int from, int to) {
    // Out-of-range or identical slots leave both the file and memory untouched.
    if (from < 1 || to < 1 || from > kMaxSlots || to > kMaxSlots || from == to) return;
    platform::ProfileFiles::Batch batch(st.profiles);
    BackupRecord rec;
    Bak_Record_Load(st, from, rec);
    Bak_Record_Save(st, to, rec);
    // Used is written after the save, so the target is marked used even when the loaded record was
    // not; the source keeps its other keys and is only marked unused.
    st.ini.write(bakSection(from), "Used", false);
    st.ini.write(bakSection(to), "Used", true);
    rec.Used = true;
    st.cat.records[to] = rec;
    st.cat.records[from].Used = false;
    // The moved backup keeps its place in order, now under the new slot number.
    std::replace(st.cat.order.begin(), st.cat.order.end(), from, to);
}

// Fills each unused slot among 1..usedBak with the first used slot above usedBak. Example: with
// usedBak 3 and slots 1, 2 and 5 used, slot 5 moves to 3. A moved source is marked unused, so the
// next search skips it.
void Bak_Compact(ProgramState& st) {
    platform::ProfileFiles::Batch batch(st.profiles);
    const int total = totalSlots(st);
    const int used = std::clamp<int>(st.opt.usedBak, 0, total);
    for (int s = 1; s <= used; ++s) {
        if (st.cat.records[s].Used) continue;
        for (int t = used + 1; t <= total; ++t) {
            if (st.cat.records[t].Used) {
                Bak_Record_Move(st, t, s);
                break;
            }
        }
    }
}

bool isBackupFileName(Ui& ui, const std::string& name) {
    const std::string base = Res(ui, sid::BackupBaseName);
    // The length check guarantees that rest[0] and rest[1] exist. For a base of "Backup",
    // "backup07.ZIP" and "Backup07" pass, while "Backup7.zip" and "Backup071" fail.
    if (name.size() < base.size() + 2 || !iequals(std::string_view(name).substr(0, base.size()), base)) return false;
    const std::string_view rest = std::string_view(name).substr(base.size());
    if (!std::isdigit(static_cast<unsigned char>(rest[0])) || !std::isdigit(static_cast<unsigned char>(rest[1])))
        return false;
    const std::string_view ext = rest.substr(2);
    return ext.empty() || iequals(ext, ".lzh") || iequals(ext, ".zip");
}

// Reads up to two trailing digits of the name without its extension: "Backup07.zip" gives 7,
// "Backup123" gives 23, and "Backup" gives -1.
int backupNumberInName(const std::string& name) {
    const std::string base = nameWithoutExtension(name);
    std::size_t digits = 0;
    while (digits < 2 && digits < base.size() &&
           std::isdigit(static_cast<unsigned char>(base[base.size() - 1 - digits])))
        ++digits;
    if (digits == 0) return -1;
    return std::stoi(base.substr(base.size() - digits));
}

std::vector<BackupRecord> savedCopyRecords(ProgramState& st) {
    std::vector<BackupRecord> out;
    const std::string& settings = st.env.settingsFile;
    // Without a settings file there are no copies to look for, so the result is empty.
    if (settings.empty()) return out;
    platform::ProfileFiles::Batch batch(st.profiles);  // each copy is checked on disk once
    const std::string base = pathWithoutExtension(settings);
    const std::string folder = folderPart(base);
    for (const platform::FindEntry& e : platform::findFiles(st.machine, base + ".*")) {
        if (e.attributes & platform::AttrDirectory) continue;
        // A name without a dot yields the whole name as ext, since npos + 1 is 0.
        const std::string ext = e.name.substr(e.name.find_last_of('.') + 1);
        // Spare copies share the settings file's base name and have the extension "bak" or exactly
        // three digits, for example a .bak or a .001 next to it.
        const bool spare = iequals(ext, "bak") ||
                           (ext.size() == 3 && std::all_of(ext.begin(), ext.end(), [](char c) {
                                return std::isdigit(static_cast<unsigned char>(c)) != 0;
                            }));
        if (!spare) continue;
        const std::string copy = folder + e.name;
        const auto text = platform::checkProfileText(st.machine, copy);
        // A copy the profile reader cannot take is made out line by line instead of being skipped.
        if (text != platform::ProfileText::Readable) {
            salvageRecords(st, copy, out);
            continue;
        }
        // A copy may come from a program with other maxima: every slot is looked at.
        for (int s = 1; s <= kMaxSlots; ++s) {
            FieldReader r(st, s, false, copy);
            BackupRecord rec;
            loadRecord(r, rec);
            if (rec.Used && isBackupFileName(st.ui, rec.Name)) out.push_back(std::move(rec));
        }
        // Reading a copy is done with it; its model need not be kept.
        st.profiles.forget(copy);
    }
    return out;
}

namespace {

// "Cust" + two digits + a drive letter + ".zip": the number, else -1.
int customArchiveNumber(std::string_view name) {
    // The name must be exactly 11 characters: "Cust07C.zip" gives 7 with its drive at index 6,
    // while "Cust7C.zip" and "Cust07_.zip" give -1.
    if (name.size() != 11 || !iequals(name.substr(0, 4), "Cust") || !iequals(name.substr(7), ".zip") ||
        !isTwoDigits(name, 4) || !std::isalpha(static_cast<unsigned char>(name[6])))
        return -1;
    return (name[4] - '0') * 10 + (name[5] - '0');
}

// "Backup" + two digits + ".lzh" or ".zip" (the base name as the string table has
// it): the number, else -1.
int systemArchiveNumber(std::string_view name, std::string_view base) {
    // The length must be the base plus two digits plus a four-character extension, so
    // "Backup07.lzh" gives 7 for a base of "Backup".
    if (name.size() != base.size() + 6 || !iequals(name.substr(0, base.size()), base) ||
        !isTwoDigits(name, base.size()))
        return -1;
    const std::string_view ext = name.substr(base.size() + 2);
    if (!iequals(ext, ".lzh") && !iequals(ext, ".zip")) return -1;
    return (name[base.size()] - '0') * 10 + (name[base.size() + 1] - '0');
}

// A name that keeps a custom archive's number from being taken: "Cust", the number,
// any one character, ".zip".
int customNameNumber(std::string_view name) {
    // Unlike customArchiveNumber, any character at index 6 is accepted, so "Cust07_.zip" still
    // takes number 7.
    if (name.size() != 11 || !iequals(name.substr(0, 4), "Cust") || !iequals(name.substr(7), ".zip") ||
        !isTwoDigits(name, 4))
        return -1;
    return (name[4] - '0') * 10 + (name[5] - '0');
}

// A negative customNumber means a system archive, matched by its full name including the
// extension. Otherwise the record needs a custom part, the same trailing number, and the letter at
// name[6] among its comma-separated CustDrives; for example, "C, D" on Backup07 names Cust07D.zip.
bool namesArchive(const BackupRecord& r, const std::string& name, int customNumber) {
    if (!r.Used) return false;
    if (customNumber < 0) return r.hasSystemPart() && iequals(r.Name, name);
    if (!r.hasCustomPart() || backupNumberInName(r.Name) != customNumber) return false;
    const std::string letter(1, name[6]);
    for (const std::string& d : split(r.CustDrives, ","))
        if (iequals(trimAll(d), letter)) return true;
    return false;
}

// An archive of ours in a backup folder: BackupNN.lzh or .zip among the system
// backups, CustNNX.zip (X its drive) among the custom ones.
struct FoundArchive {
    std::string name;
    std::string path;
    int number = -1;
    char drive = 0;  // 0: a system archive
};

// The names in the backup folders that matter to the catalogue, each folder read
// once (they are often one folder, and may hold very many files of the user's):
// `system` is asked of the names in the system backup folder, `custom` of those in
// the custom one.
void scanBackupFolders(ProgramState& st, const std::function<void(const platform::FolderName&)>& system,
                       const std::function<void(const platform::FolderName&)>& custom,
                       const std::function<bool(std::string_view)>& wantedSystem,
                       const std::function<bool(std::string_view)>& wantedCustom) {
    const std::string& sysFolder = st.opt.paths[PathBak];
    const std::string& custFolder = st.opt.paths[PathCust];
    // Folders are compared as strings without regard to case.
    const bool oneFolder = iequals(sysFolder, custFolder);
    std::vector<platform::FolderName> names;
    // When both are one folder, a single listing keeps names that either predicate wants, and each
    // name then goes to every callback that wants it, so one name can reach both.
    platform::listFolderNamesWhere(
        st.machine, sysFolder,
        [&](std::string_view n) { return wantedSystem(n) || (oneFolder && wantedCustom(n)); }, names);
    for (const platform::FolderName& n : names) {
        if (wantedSystem(n.name)) system(n);
        if (oneFolder && wantedCustom(n.name)) custom(n);
    }
    if (oneFolder) return;
    platform::listFolderNamesWhere(st.machine, custFolder, wantedCustom, names);
    for (const platform::FolderName& n : names) custom(n);
}

std::vector<FoundArchive> archivesInBackupFolders(ProgramState& st) {
    std::vector<FoundArchive> out;
    const std::string base = Res(st.ui, sid::BackupBaseName);
    scanBackupFolders(
        st,
        [&](const platform::FolderName& n) {
            // Entries that are folders are skipped even when their names match; the custom drive
            // letter is upper-cased, so "Cust07c.zip" gets the drive 'C'.
            if (!n.folder) out.push_back({n.name, st.opt.paths[PathBak] + n.name, systemArchiveNumber(n.name, base)});
        },
        [&](const platform::FolderName& n) {
            if (!n.folder)
                out.push_back({n.name, st.opt.paths[PathCust] + n.name, customArchiveNumber(n.name),
                               static_cast<char>(std::toupper(static_cast<unsigned char>(n.name[6])))});
        },
        [&](std::string_view n) { return systemArchiveNumber(n, base) >= 0; },
        [](std::string_view n) { return customArchiveNumber(n) >= 0; });
    return out;
}

// The numbers that archives in the backup folders keep from being taken: a system
// archive's file, or any entry named like a custom archive of that number.
std::array<bool, 100> numbersInBackupFolders(ProgramState& st) {
    std::array<bool, 100> taken{};
    const std::string base = Res(st.ui, sid::BackupBaseName);
    scanBackupFolders(
        st, [&](const platform::FolderName& n) { taken[systemArchiveNumber(n.name, base)] |= !n.folder; },
        [&](const platform::FolderName& n) { taken[customNameNumber(n.name)] = true; },
        [&](std::string_view n) { return systemArchiveNumber(n, base) >= 0; },
        [](std::string_view n) { return customNameNumber(n) >= 0; });
    return taken;
}

bool namesArchive(const BackupRecord& r, const FoundArchive& f) {
    // A drive of 0 marks a system archive, which is matched by its full name.
    return namesArchive(r, f.name, f.drive ? f.number : -1);
}

}  // namespace

int freeBackupNumber(ProgramState& st, int from) {
    // The saved copies and the folders are read once, before the search loop.
    const std::vector<BackupRecord> saved = savedCopyRecords(st);
    const std::array<bool, 100> inFolders = numbersInBackupFolders(st);
    const std::string base = Res(st.ui, sid::BackupBaseName);
    auto inUse = [&](int number) {
        if (inFolders[static_cast<std::size_t>(number)]) return true;
        const std::string name = base + twoDigits(number);
        // Names are compared without their extensions, so a record named Backup07.lzh or Backup07
        // takes number 7.
        auto names = [&](const BackupRecord& r) { return r.Used && iequals(nameWithoutExtension(r.Name), name); };
        for (int s = 1; s <= totalSlots(st); ++s)
            if (names(st.cat.records[s])) return true;
        return std::any_of(saved.begin(), saved.end(), names);
    };
    // The search starts at the clamped `from` and wraps from 99 to 0. Example: starting at 98 with
    // 98 and 99 taken, it tries 0 next. It returns -1 once all 100 numbers are in use.
    int number = std::clamp(from, 0, 99);
    for (int tries = 0; tries < 100; ++tries) {
        if (!inUse(number)) return number;
        number = number >= 99 ? 0 : number + 1;
    }
    return -1;
}

std::vector<std::string> unlistedArchives(ProgramState& st) {
    std::vector<FoundArchive> found = archivesInBackupFolders(st);
    // The live list first: the saved copies are read only for what it does not name.
    std::erase_if(found, [&](const FoundArchive& f) {
        for (int s = 1; s <= totalSlots(st); ++s)
            if (namesArchive(st.cat.records[s], f)) return true;
        return false;
    });
    std::vector<std::string> out;
    if (found.empty()) return out;
    const std::vector<BackupRecord> saved = savedCopyRecords(st);
    for (const FoundArchive& f : found)
        if (std::none_of(saved.begin(), saved.end(), [&](const BackupRecord& r) { return namesArchive(r, f); }))
            out.push_back(f.path);
    // The same path can only be reported once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void noteUnlistedArchives(ProgramState& st) {
    const std::vector<std::string> unlisted = unlistedArchives(st);
    // Section "Kept": one key per archive already told of (its file name), the value
    // its folder. Archives that went or joined the list are forgotten, so that a
    // new one of the same name is told of again.
    const std::string section = "Kept";
    const std::string& file = st.env.settingsFile;
    // Not through Ini: a folder may be longer than its read buffer.
    auto toldFolder = [&](const std::string& key) { return st.profiles.getString(file, section, key, "", 4096); };
    std::string news;
    platform::ProfileFiles::Batch batch(st.profiles);
    // Keys whose archive is no longer unlisted in the same folder are deleted first, so a later
    // archive of that name is reported again.
    for (const std::string& key : st.profiles.keys(file, section)) {
        const bool still = std::any_of(unlisted.begin(), unlisted.end(), [&](const std::string& p) {
            return iequals(namePart(p), key) && iequals(folderPart(p), toldFolder(key));
        });
        if (!still) st.profiles.deleteKey(file, section, key);
    }
    for (const std::string& p : unlisted) {
        // An archive already reported for the same folder is skipped; a different folder
        // overwrites the key and is reported.
        if (iequals(toldFolder(namePart(p)), folderPart(p))) continue;
        news += "\n" + p;
        st.ini.write(section, namePart(p), folderPart(p));
    }
    batch.commit();
    if (!news.empty()) noteToUser(st, Res(st.ui, sid::ArchivesNotInList, {{"|1", news}}));
}

bool archiveSharedByOtherBackup(ProgramState& st, int slot, bool systemPart) {
    // A slot outside 1..totalSlots shares nothing.
    if (slot < 1 || slot > totalSlots(st)) return false;
    const BackupRecord& rec = st.cat.records[slot];
    const int number = backupNumberInName(rec.Name);
    // For the system part, another record shares when it has a system part and the same Name
    // including the extension. For the custom part, the trailing number alone decides and drives
    // are not compared; a name without a number never shares.
    auto sharesWith = [&](const BackupRecord& other) {
        if (!other.Used) return false;
        if (systemPart) return other.hasSystemPart() && iequals(other.Name, rec.Name);
        return other.hasCustomPart() && number >= 0 && backupNumberInName(other.Name) == number;
    };
    for (int s = 1; s <= totalSlots(st); ++s)
        if (s != slot && sharesWith(st.cat.records[s])) return true;
    for (const BackupRecord& saved : savedCopyRecords(st))
        if (sharesWith(saved) && !sameBackup(saved, rec)) return true;
    return false;
}

// Rewrites every slot from the old layout to the current one. Reading is strict, so an unreadable
// value throws out of the loop at that slot, and an unused slot writes only Used=false.
void Bak_ConvertAll(ProgramState& st) {
    platform::ProfileFiles::Batch batch(st.profiles);
    for (int s = 1; s <= totalSlots(st); ++s) {
        BackupRecord rec;
        Bak_Record_LoadOld(st, s, rec, true);
        Bak_Record_Save(st, s, rec);
    }
}

void splitOldLocks(ProgramState& st) {
    platform::ProfileFiles::Batch batch(st.profiles);
    st.opt.custRestAll = false;
    st.ini.write("Restore", "CustRestAll", false);
    // The scheduled backup becomes All when custom files are in the backup groups, and SystemFiles
    // otherwise.
    st.opt.schedBak = st.opt.useGroup[FileSide::Backup][CustomFiles] ? BackupKind::All : BackupKind::SystemFiles;
    for (int s = 1; s <= totalSlots(st); ++s) {
        BackupRecord rec;
        Bak_Record_Load(st, s, rec, true);
        // A record locked in the old single-lock form also locks its custom part, but only when it
        // has one.
        if (rec.Used && rec.Lock && rec.hasCustomPart()) rec.LockCust = true;
        Bak_Record_Save(st, s, rec);
    }
}

void convertOldDates(ProgramState& st) {
    platform::ProfileFiles::Batch batch(st.profiles);
    // Checks whether the short-date setting reads day first by parsing a fixed sample and
    // comparing the result with the fields it should give.
    const bool dayFirst = DateTime::parse("1/2/97", shortDateDayFirst()) == DateTime::fromFields(1997, 2, 1);
    for (int s = 1; s <= totalSlots(st); ++s) {
        const std::string sec = bakSection(s);
        if (!st.ini.read(sec, "Used", false)) continue;
        std::string text = st.ini.read(sec, "Date", std::string("00/00"));
        // Only a five-character "NN/NN" text whose first part is 1..31 and second part 1..12 is
        // swapped, so "13/04" becomes "04/13". The "00/00" default is not swapped and then has to
        // parse.
        if (dayFirst && text.size() == 5 && text[2] == '/' && isTwoDigits(text, 0) && isTwoDigits(text, 3)) {
            int first = std::stoi(text.substr(0, 2));
            int second = std::stoi(text.substr(3, 2));
            if (first >= 1 && first <= 31 && second >= 1 && second <= 12)
                text = text.substr(3, 2) + "/" + text.substr(0, 2);
        }
        auto date = DateTime::parse(text, shortDateDayFirst());
        // A text the parser rejects throws the same IniError type that strict reads throw, so
        // later slots stay unconverted.
        if (!date) throw IniError("Type mismatch reading \"Date\"");
        st.ini.write(sec, "Date", *date);
    }
}

namespace {

// Little-endian unsigned value of `bytes` bytes (1 to 4) starting at `at`: the bytes 0x34 0x12
// give 0x1234. The caller must keep at + bytes within b.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

struct ArchiveEntry {
    std::string name;  // without a folder
    std::uint32_t size = 0;
};

// LZH level-2 names also separate their folders with 0xFF.
std::string lastComponent(const std::string& name) { return std::string(afterLast(name, "\\/\xFF")); }

// ZIP: the central directory that the end record (the last 22 bytes plus at most a
// 64 KiB comment) points to; each header "PK\1\2" holds the uncompressed size at
// 24, the name, extra and comment lengths at 28, 30, 32 and the name at 46.
std::vector<ArchiveEntry> zipEntries(const platform::Machine& m, const std::string& path, std::int64_t fileSize) {
    std::vector<ArchiveEntry> out;
    // tail never exceeds fileSize, so the read starts at offset 0 or later.
    const std::size_t tail = static_cast<std::size_t>(std::min<std::int64_t>(fileSize, 22 + 65535));
    const std::string end = platform::readFileBytes(m, path, static_cast<std::size_t>(fileSize) - tail, tail);
    // rfind takes the last end signature in the tail; a tail under 22 bytes finds none.
    const std::size_t at = end.size() >= 22 ? end.rfind(std::string("PK\5\6", 4)) : std::string::npos;
    if (at == std::string::npos || at + 22 > end.size()) return out;
    const std::uint32_t cdSize = le(end, at + 12, 4), cdOffset = le(end, at + 16, 4);
    // A central directory extending past the end of the file yields no entries.
    if (static_cast<std::int64_t>(cdOffset) + cdSize > fileSize) return out;
    const std::string cd = platform::readFileBytes(m, path, cdOffset, cdSize);
    // The walk stops at the first position without a header signature or with fewer than 46 bytes
    // left.
    for (std::size_t p = 0; p + 46 <= cd.size() && cd.compare(p, 4, std::string("PK\1\2", 4)) == 0;) {
        const std::size_t nameLen = le(cd, p + 28, 2), extra = le(cd, p + 30, 2), comment = le(cd, p + 32, 2);
        // A name that runs past the directory ends the walk, keeping the entries found so far.
        if (p + 46 + nameLen > cd.size()) break;
        out.push_back({lastComponent(cd.substr(p + 46, nameLen)), le(cd, p + 24, 4)});
        p += 46 + nameLen + extra + comment;
    }
    return out;
}

// LZH, header levels 0 and 1: byte 0 the header size (0 ends the archive), the
// packed size at 7, the original size at 11, the level at 20, the name length at 21
// and the name at 22; the next header follows the header, its two leading bytes
// and the packed data (which for level 1 counts the extended headers).
std::vector<ArchiveEntry> lzhEntries(const platform::Machine& m, const std::string& path, std::int64_t fileSize) {
    std::vector<ArchiveEntry> out;
    std::int64_t pos = 0;
    // guard caps the walk at 1000 headers, and a header must fit 22 bytes before the end of the
    // file.
    for (int guard = 0; guard < 1000 && pos + 22 <= fileSize; ++guard) {
        const std::string h = platform::readFileBytes(m, path, static_cast<std::size_t>(pos), 22 + 255);
        if (h.size() < 22 || h[0] == 0) break;
        const int level = static_cast<unsigned char>(h[20]);
        const std::size_t nameLen = static_cast<unsigned char>(h[21]);
        // The walk stops at level 2 or higher, at a header without "-lh" at offset 2, or at a name
        // longer than the bytes read.
        if (level > 1 || h.compare(2, 3, "-lh") != 0 || 22 + nameLen > h.size()) break;
        out.push_back({lastComponent(h.substr(22, nameLen)), le(h, 11, 4)});
        // Example: a header size of 30 and a packed size of 1000 at pos 0 put the next header at 0
        // + 30 + 2 + 1000 = 1032.
        pos += static_cast<unsigned char>(h[0]) + 2 + static_cast<std::int64_t>(le(h, 7, 4));
    }
    return out;
}

// The record of a system or custom archive no record names: what the archive
// holds of the system files, its drives, and the time it was written.
BackupRecord recordOfArchives(ProgramState& st, int number, const platform::FindEntry* system,
                              const std::string& drives, std::int64_t custTime) {
    BackupRecord rec;
    rec.Used = true;
    const std::string base = Res(st.ui, sid::BackupBaseName) + twoDigits(number);
    // Name is the system archive's file name when there is one, else the base plus the number with
    // no extension; Desc is always the latter.
    rec.Name = system ? system->name : base;
    rec.Desc = base;
    rec.NewCust = true;
    rec.SysFiles = system != nullptr;
    rec.CustDrives = drives;
    // The date is the system archive's time when there is one, else the newest custom archive's
    // time.
    rec.Date = DateTime::fromHost(system ? system->mtime : custTime);
    if (system) {
        const std::string path = st.opt.paths[PathBak] + system->name;
        const auto entries = iequals(extension(system->name), "zip") ? zipEntries(st.machine, path, system->size)
                                                                     : lzhEntries(st.machine, path, system->size);
        // A system file counts as present when an entry's last name component equals its
        // stagingName. With duplicate entries the last match's size wins, capped at the largest
        // int32.
        for (int i = 1; i <= kSystemFiles; ++i)
            for (const ArchiveEntry& e : entries)
                if (iequals(e.name, st.sysFiles[static_cast<std::size_t>(i)].stagingName)) {
                    rec.FileUse[static_cast<std::size_t>(i)] = true;
                    rec.FileSize[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::min<std::uint32_t>(e.size, 0x7FFFFFFF));
                }
    }
    return rec;
}

// A record for every backup number whose archives lie in the backup folders but
// that no record in `recs` names.
void addArchiveRecords(ProgramState& st, std::vector<BackupRecord>& recs) {
    // A number is taken by any record in recs whose name ends in it.
    auto named = [&](int number) {
        return std::any_of(recs.begin(), recs.end(), [&](const BackupRecord& r) { return backupNumberInName(r.Name) == number; });
    };
    const std::vector<FoundArchive> found = archivesInBackupFolders(st);
    // Their sizes and times: each backup folder is read once more, whole.
    std::map<std::string, platform::FindEntry> byPath;
    std::set<std::string> listed;
    for (const FoundArchive& f : found) {
        const std::string folder = folderPart(f.path);
        // Folders are listed only for archives with unnamed numbers, and each folder only once,
        // compared upper-cased.
        if (named(f.number) || !listed.insert(toUpper(folder)).second) continue;
        for (platform::FindEntry& e : platform::findFiles(st.machine, folder + "*.*"))
            byPath.emplace(toUpper(folder + e.name), std::move(e));
    }
    std::vector<platform::FindEntry> entries(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        if (const auto it = byPath.find(toUpper(found[i].path)); it != byPath.end()) entries[i] = it->second;
    for (int number = 0; number <= 99; ++number) {
        if (named(number)) continue;
        const platform::FindEntry* system = nullptr;
        std::string drives;
        std::int64_t custTime = 0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const FoundArchive& f = found[i];
            if (f.number != number) continue;
            if (!f.drive) {
                // Of several system archives with one number, such as a .lzh and a .zip, the
                // newest one is used.
                if (!system || entries[i].mtime > system->mtime) system = &entries[i];
                continue;
            }
            if (!drives.empty()) drives += ",";
            // Drive letters are joined in the order found, for example "C,D", the form
            // namesArchive splits.
            drives += f.drive;
            custTime = std::max(custTime, entries[i].mtime);
        }
        if (system || !drives.empty()) recs.push_back(recordOfArchives(st, number, system, drives, custTime));
    }
}

}  // namespace

// Rebuilds the catalogue from a copy and the archives on disk, writes it to slots 1..n newest
// first, and returns n.
int recoverRecords(ProgramState& st, const std::string& copy) {
    std::vector<BackupRecord> recs;
    if (platform::checkProfileText(st.machine, copy) == platform::ProfileText::Readable) {
        float version = st.env.versionNumber;
        try {
            // The version comes from the copy's General section; if it is missing or unreadable,
            // the running program's version is used.
            version = st.ini.read("General", "Version", version, copy);
        } catch (const IniError&) {
        }
        // Versions under 3.40 use the seven-file layout. Rounding to hundredths makes 3.399 count
        // as 3.40.
        const bool sevenFiles = std::lround(version * 100.0f) < 340;
        for (int s = 1; s <= kMaxSlots; ++s) {
            FieldReader r(st, s, false, copy);
            BackupRecord rec;
            if (sevenFiles) loadRecordOld(r, rec);
            else loadRecord(r, rec);
            if (rec.Used && isBackupFileName(st.ui, rec.Name)) recs.push_back(std::move(rec));
        }
        st.profiles.forget(copy);
    } else {
        salvageRecords(st, copy, recs);
    }
    // One record per backup number: the newest names it.
    std::stable_sort(recs.begin(), recs.end(), [](const BackupRecord& a, const BackupRecord& b) { return a.Date > b.Date; });
    std::vector<BackupRecord> kept;
    for (BackupRecord& rec : recs)
        if (std::none_of(kept.begin(), kept.end(), [&](const BackupRecord& k) { return backupNumberInName(k.Name) == backupNumberInName(rec.Name); }))
            kept.push_back(std::move(rec));
    // Archives whose numbers no kept record names get records of their own, and the whole list is
    // then sorted again by date.
    addArchiveRecords(st, kept);
    std::stable_sort(kept.begin(), kept.end(), [](const BackupRecord& a, const BackupRecord& b) { return a.Date > b.Date; });

    // The maxima grow to hold what is listed, or the next backup would delete it.
    OptionsRecord& o = st.opt;
    int sys = 0, cust = 0;
    for (const BackupRecord& rec : kept) {
        sys += rec.hasSystemPart() ? 1 : 0;
        cust += rec.hasCustomPart() ? 1 : 0;
    }
    // Example: with maxBak 3 and 5 recovered system backups, maxBak becomes 5, held within
    // 1..kMaxBakCeiling.
    o.maxBak = static_cast<std::int16_t>(std::clamp<int>(std::max<int>(o.maxBak, sys), 1, kMaxBakCeiling));
    o.maxBakCust = static_cast<std::int16_t>(std::clamp<int>(std::max<int>(o.maxBakCust, cust), 1, kMaxBakCustCeiling));
    o.totalSlots = static_cast<std::int16_t>(o.maxBak + o.maxBakCust);
    // Records beyond the grown slot total, the oldest given the sort, are dropped.
    if (kept.size() > static_cast<std::size_t>(o.totalSlots)) kept.resize(static_cast<std::size_t>(o.totalSlots));

    platform::ProfileFiles::Batch batch(st.profiles);
    // Slots past kept.size() are not rewritten here.
    for (std::size_t i = 0; i < kept.size(); ++i) Bak_Record_Save(st, static_cast<int>(i) + 1, kept[i]);
    o.usedBak = static_cast<std::int16_t>(kept.size());
    st.ini.write("General", "MaxBak", o.maxBak);
    st.ini.write("General", "MaxBakCust", o.maxBakCust);
    writeUsedBak(st);
    return static_cast<int>(kept.size());
}

}  // namespace tess
