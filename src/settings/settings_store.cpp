#include "settings/settings_store.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/files.h"
#include "settings/catalogue.h"
#include "settings/environment.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/ini.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// Used when TESSARON_SCRAMBLE_KEY does not name another key. Changing it makes
// passwords saved before unreadable, so it stays as it is.
constexpr std::string_view kDefaultScrambleKey = "Corvane-Tessaron.KeyTable/41";

const char* const kPathKeys[6] = {"", "PathBak", "PathZip", "PathAlt", "PathLha", "PathCust"};

int hundredths(double v) { return static_cast<int>(std::lround(v * 100.0)); }

template <typename T>
T held(T v, T lo, T hi) {
    return std::clamp(v, lo, hi);
}

// Thrown when the settings file cannot be read even after it was reset.
struct LoadAborted {};

// Reads the settings file for Options_Load. The first value that cannot be read
// makes a copy of the file and removes it; the failed statement is then run again,
// so it and everything after it take their defaults. A second failure ends loading.
class OptionsReader {
public:
    explicit OptionsReader(ProgramState& st) : st_(st) {}

    template <typename T>
    T get(const std::string& section, const std::string& key, T def) {
        return run([&] { return st_.ini.read(section, key, def); });
    }

    template <typename F>
    auto run(F&& statement) -> decltype(statement()) {
        for (;;) {
            try {
                return statement();
            } catch (const IniError& e) {
                recover(e.what());
            }
        }
    }

    // A number beyond what its field holds is not taken: a note, and the default.
    template <typename T>
    T number(const std::string& section, const std::string& key, T def) {
        const std::string text = st_.ini.readText(section, key, std::to_string(def));
        const double v = std::nearbyint(valOf(text));
        constexpr auto lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
        if (v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
            noteToUser(st_, Res(st_.ui, sid::NumberOutOfRange,
                              {{"|1", key + "=" + trimAll(text)},
                               {"|2", section},
                               {"|3", std::to_string(lo)},
                               {"|4", std::to_string(hi)},
                               {"|5", std::to_string(def)}}));
            return def;
        }
        return get(section, key, def);
    }

    bool wasReset() const { return reset_; }
    // The copy the reset made of the damaged file.
    const std::string& resetCopy() const { return copy_; }

    // A file that cannot be read as a profile is handled as its first unreadable value.
    void unreadableFile() { recover({}); }

private:
    // reason: what could not be read; empty when the caller has noted it already.
    void recover(const std::string& reason) {
        if (reset_) throw LoadAborted{};
        reset_ = true;
        const std::string& file = st_.env.settingsFile;
        // The reset is shown by SettingsFile_Backup; a run nobody watches finds it in the log.
        if (!reason.empty())
            appendToLog(st_, Res(st_.ui, sid::ErrorReadingIniTitle) + ": " +
                                 Res(st_.ui, sid::SettingsValueUnreadable, {{"|1", file}, {"|2", reason}}));
        if (!SettingsFile_Backup(st_, Res(st_.ui, sid::ErrorReadingIniTitle),
                                 "\n\n" + Res(st_.ui, sid::SettingsWillBeReset), &copy_))
            throw LoadAborted{};
        // Writes held for the damaged file are dropped with it.
        st_.profiles.forget(file);
        platform::deleteFile(st_.machine, file);
        st_.profiles.forget(file);
    }

    ProgramState& st_;
    bool reset_ = false;
    std::string copy_;
};

// Numbers N of the keys prefix + N present in a section, up to max, ascending.
// Bounds the reading of counted lists by what the file really holds.
std::vector<long> presentNumbers(ProgramState& st, const std::string& section,
                                 const std::string& prefix, long max) {
    std::vector<long> out;
    if (max <= 0) return out;
    for (const std::string& k : st.profiles.keys(st.env.settingsFile, section)) {
        if (k.size() <= prefix.size() || k.size() > prefix.size() + 9) continue;
        if (!iequals(std::string_view(k).substr(0, prefix.size()), prefix)) continue;
        std::string_view digits = std::string_view(k).substr(prefix.size());
        // "File07" is not the key "File7" is read by.
        if (digits.front() == '0') continue;
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        long n = std::stol(std::string(digits));
        if (n <= max) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool isWholeNumber(const std::string& t) {
    std::size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i == t.size()) return false;
    return std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A maximum of kept backups. Anything but a whole number from 1 up would keep one
// backup and delete the oldest at every run, so it takes the default instead; both
// that and a value above the ceiling are said, never taken silently.
std::int16_t readMaximum(ProgramState& st, OptionsReader& r, const char* key, std::int16_t def,
                         std::int16_t ceiling) {
    const std::string text = trimAll(r.get("General", key, std::to_string(def)));
    // Judged on the whole text, so that a number too large for the field is only
    // above the ceiling and one too small is no maximum, as any other.
    const double v = isWholeNumber(text) ? valOf(text) : 0;
    if (v < 1) {
        noteToUser(st, Res(st.ui, sid::MaximumNotANumber,
                         {{"|1", std::string(key) + "=" + text},
                          {"|2", "General"},
                          {"|3", std::to_string(ceiling)},
                          {"|4", std::to_string(def)}}));
        return def;
    }
    if (v > ceiling) {
        noteToUser(st, Res(st.ui, sid::MaximumAboveCeiling,
                         {{"|1", std::string(key) + "=" + text}, {"|2", "General"}, {"|3", std::to_string(ceiling)}}));
        return ceiling;
    }
    return static_cast<std::int16_t>(v);
}

// Text that the profile reader would take as empty or garbled is not taken as
// settings: it goes the way of an unreadable value, with the reason said first.
void checkSettingsText(ProgramState& st, OptionsReader& r) {
    using platform::ProfileText;
    const std::string& file = st.env.settingsFile;
    int reason = 0;
    switch (platform::checkProfileText(st.machine, file)) {
    case ProfileText::Missing:
    case ProfileText::Readable: return;
    case ProfileText::NotAFile: reason = sid::SettingsIsAFolder; break;
    case ProfileText::CannotRead: reason = sid::SettingsCannotRead; break;
    case ProfileText::WrongEncoding: reason = sid::SettingsWrongEncoding; break;
    case ProfileText::Binary: reason = sid::SettingsBinary; break;
    case ProfileText::BareCarriageReturns: reason = sid::SettingsBareCR; break;
    }
    noteToUser(st, Res(st.ui, reason, {{"|1", file}}));
    r.unreadableFile();
}

void addDefaultGroup(OptionsRecord& o) {
    clsCustom& g = o.groups.Add();
    g.Name(o.defaultGroupName);
    g.Default(true);
}

// Files written before 4.1 kept one list of custom files in section "Backup".
void importOldCustomList(ProgramState& st, OptionsReader& r) {
    OptionsRecord& o = st.opt;
    std::int32_t custNum = r.number("Backup", "CustNum", std::int32_t{0});
    o.groups.clear();
    addDefaultGroup(o);
    for (long i : presentNumbers(st, "Backup", "CustName", custNum)) {
        CustomEntry e = decodeEntry(r.get("Backup", "CustName" + std::to_string(i), std::string()));
        if (e.file.size() >= 2 && e.file[1] == ':')
            o.groups.Item(1)->Add(e.file, e.subdir, e.autoRestore);
    }
}

void readGroups(ProgramState& st, OptionsReader& r) {
    OptionsRecord& o = st.opt;
    o.groups.clear();
    std::int32_t count = r.number("Custom", "Groups", std::int32_t{0});
    count = std::clamp<std::int32_t>(count, 0, colCustom::kMaxGroups);
    for (int i = 1; i <= count; ++i) {
        const std::string sec = "Custom" + twoDigits(i);
        clsCustom& g = o.groups.Add();
        g.Name(r.get(sec, "Name", o.defaultGroupName));
        g.Default(r.get(sec, "Default", false));
        std::int32_t numFiles = r.number(sec, "NumFiles", std::int32_t{0});
        for (long j : presentNumbers(st, sec, "File", numFiles)) {
            CustomEntry e = decodeEntry(r.get(sec, "File" + std::to_string(j), std::string()));
            g.Add(e.file, e.subdir, e.autoRestore);
        }
    }
}

void loadAll(ProgramState& st, OptionsReader& r) {
    OptionsRecord& o = st.opt;
    const std::string pf = machineFolderOf(st.env);

    // 1. Version of the program that wrote the file.
    const float v = r.get("General", "Version", st.env.versionNumber);
    o.storedVersion = v;
    const int vh = hundredths(v);

    // 2. Paths.
    o.paths[PathBak] = r.get("General", kPathKeys[PathBak], pf);
    o.paths[PathZip] = r.get("General", kPathKeys[PathZip], pf);
    o.paths[PathAlt] = r.get("General", kPathKeys[PathAlt], pf);
    o.paths[PathLha] = r.get("General", kPathKeys[PathLha], pf + "Lha\\");
    o.paths[PathCust] = r.get("General", kPathKeys[PathCust], o.paths[PathBak]);

    // 3. Maxima and the number of catalogue slots.
    o.maxBak = readMaximum(st, r, "MaxBak", 5, kMaxBakCeiling);
    o.maxBakCust = readMaximum(st, r, "MaxBakCust", o.maxBak, kMaxBakCustCeiling);
    o.totalSlots = static_cast<std::int16_t>(o.maxBak + o.maxBakCust);

    // 4. The rest of "General", then "Custom".
    o.usedBak = held<std::int16_t>(r.number("General", "UsedBak", std::int16_t{0}), 0, o.totalSlots);
    o.useAlt = r.get("General", "UseAlt", false);
    o.nextBak = held<std::int16_t>(r.number("General", "NextBak", std::int16_t{0}), 0, 99);
    o.compType =
        static_cast<CompressionType>(held<std::int16_t>(r.number("General", "CompType", std::int16_t{0}), 0, 1));
    o.rescue = r.get("General", "Rescue", false);
    o.schedBak = static_cast<BackupKind>(held<std::int32_t>(r.number("General", "SchedBak", std::int32_t{2}), 1, 3));
    o.showSplash = r.get("General", "ShowSplash", true);
    o.userDefaultSys = r.get("General", "UserDefaultSys", false);

    o.sync2Bak = r.get("Custom", "Sync2Bak", true);
    o.sync2BakMax = r.get("Custom", "Sync2BakMax", true);
    const std::string stored = r.get("Custom", "Password", std::string());
    if (!stored.empty()) st.profiles.setOwnerOnly(st.env.settingsFile, true);
    o.password = Password_Scramble(stored);
    o.savePswd = r.get("Custom", "SavePswd", true);
    o.useStoredDir = r.get("Custom", "UseStoredDir", true);
    o.overwrite = held<std::int16_t>(r.number("Custom", "Overwrite", std::int16_t{0}), 0, 2);
    o.compression = held<std::int16_t>(r.number("Custom", "Compression", std::int16_t{6}), 0, 9);
    o.showNetDirs = r.get("Custom", "ShowNetDirs", false);
    o.showIcons = r.get("Custom", "ShowIcons", true);
    o.showFolders = r.get("Custom", "ShowFolders", true);

    // 5. View state.
    o.view.mainLVSort = r.number("View", "MainLVSort", std::int32_t{2});
    o.view.sortAsc = r.get("View", "SortAsc", false);
    o.view.viewToolbar = r.get("View", "ViewToolbar", true);
    o.view.toolbarText = r.get("View", "ToolbarText", true);
    o.view.viewStatusBar = r.get("View", "ViewStatusBar", true);
    o.saveOnExit = r.get("View", "SaveOnExit", true);
    o.flatButtons = r.get("View", "FlatButtons", true);
    o.mainList = static_cast<ListFilter>(held<std::int32_t>(r.number("View", "MainList", std::int32_t{1}), 1, 3));

    // 6. File groups; on NT only the custom files can be chosen.
    for (int g = RegistryFiles; g <= CustomFiles; ++g) {
        const auto at = static_cast<std::size_t>(g);
        o.useGroup[FileSide::Backup][at] = r.get("Backup", "UseGroup" + std::to_string(g), true);
        o.useGroup[FileSide::Restore][at] = r.get("Restore", "UseGroup" + std::to_string(g), true);
    }
    if (st.env.isNT) {
        for (int g = kFirstSystemGroup; g <= kLastSystemGroup; ++g)
            for (FileSide side : kFileSides) o.useGroup[side][static_cast<std::size_t>(g)] = false;
    }

    // 7. System files. Before 3.4 there were seven; number 3 was inserted since.
    for (int n = 1; n <= kSystemFiles; ++n) {
        int keyNumber = n;
        if (vh < 340 && n == 3) keyNumber = 999;
        else if (vh < 340 && n > 3) keyNumber = n - 1;
        const auto at = static_cast<std::size_t>(n);
        o.useFile[FileSide::Backup][at] = r.get("Backup", "UseFile" + std::to_string(keyNumber), true);
        o.useFile[FileSide::Restore][at] = r.get("Restore", "UseFile" + std::to_string(keyNumber), true);
    }

    // 8. Custom groups.
    if (vh < 410) importOldCustomList(st, r);
    else readGroups(st, r);
    if (o.groups.Count() == 0) addDefaultGroup(o);

    // 9.
    o.custRestAll = r.get("Restore", "CustRestAll", false);

    // 10. Conversions of files written by older versions.
    if (vh < 320) r.run([&] { convertOldDates(st); });
    if (vh < 229) o.compType = CompressionType::Pkzip;
    o.rescueCheckAtStart = vh < 240;
    if (vh < 340) {
        SettingsFile_Backup(st, "", "");
        r.run([&] { Bak_ConvertAll(st); });
        o.offerRescueUpdate = true;
        o.rewriteRescueBatch = true;
    } else if (vh < 400) {
        SettingsFile_Backup(st, "", "");
        r.run([&] { splitOldLocks(st); });
    }

    // 11. A new or converted file is written at once.
    if (vh != hundredths(st.env.versionNumber) || !platform::fileExists(st.machine, st.env.settingsFile))
        Options_Save(st);
}

// A value of the copy a reset kept, read as far as its lines can be made out.
std::string copyValue(ProgramState& st, const std::string& copy, const std::string& section, const std::string& key) {
    if (platform::checkProfileText(st.machine, copy) == platform::ProfileText::Readable) {
        std::string v = st.ini.readText(section, key, "", copy);
        st.profiles.forget(copy);
        return v;
    }
    bool inSection = false;
    for (const std::string& raw : platform::salvageProfileLines(st.machine, copy)) {
        const std::string line = trimAll(raw);
        if (!line.empty() && line.front() == '[') {
            inSection = iequals(trimAll(line.substr(1, line.find(']') - 1)), section);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && iequals(trimAll(line.substr(0, eq)), key))
            return trimAll(line.substr(eq + 1));
    }
    return {};
}

// The reset dropped the catalogue with the damaged file; the backups are still
// there, so they are listed again, from the copy and the archives, and said. A
// backup folder the reset lost is taken back from the copy while it exists, or the
// archives listed would not be found.
void recoverCatalogue(ProgramState& st, const std::string& copy) {
    OptionsRecord& o = st.opt;
    const std::string loadedBak = o.paths[PathBak];
    for (int p : {PathBak, PathCust}) {
        const std::string& def = p == PathBak ? machineFolderOf(st.env) : loadedBak;
        if (!iequals(o.paths[p], def)) continue;
        const std::string was = copyValue(st, copy, "General", kPathKeys[p]);
        if (was.empty() || iequals(was, o.paths[p]) || !platform::folderExists(st.machine, was)) continue;
        o.paths[p] = was;
        st.ini.write("General", kPathKeys[p], was);
    }
    const int listed = recoverRecords(st, copy);
    if (listed > 0) noteToUser(st, Res(st.ui, sid::CatalogueRecovered, {{"|1", std::to_string(listed)}, {"|2", copy}}));
}

// Profile values lose surrounding blanks and one pair of quotes; a scrambled
// password that would lose characters that way is written inside quotes.
std::string protectValue(const std::string& v) {
    if (v.empty()) return v;
    auto edge = [](char c) { return c == ' ' || c == '\t'; };
    bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    if (edge(v.front()) || edge(v.back()) || quoted) return "\"" + v + "\"";
    return v;
}

std::string joinPlacement(const WindowPlacement& p) {
    return std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.width) + "," +
           std::to_string(p.height) + "," + std::to_string(p.state);
}

int valInt(const std::string& s) {
    double v = std::nearbyint(valOf(s));
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

std::string regKey(const std::string& tail) { return "HKEY_LOCAL_MACHINE\\Software\\Corvane\\" + tail; }

}  // namespace

std::string scrambleKey() {
    const char* env = std::getenv("TESSARON_SCRAMBLE_KEY");
    if (env && *env) return env;
    return std::string(kDefaultScrambleKey);
}

std::string Password_Scramble(const std::string& text, std::string_view key) {
    if (key.empty()) key = kDefaultScrambleKey;
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // Only printable 7-bit characters change, and only in their low five bits,
        // so the result stays printable, 7-bit, and the mapping is its own inverse.
        if (c < 0x20 || c > 0x7F) continue;
        unsigned char k = static_cast<unsigned char>(key[i % key.size()]) & 0x1F;
        out[i] = static_cast<char>(c ^ k);
    }
    return out;
}

std::string Password_Scramble(const std::string& text) { return Password_Scramble(text, scrambleKey()); }

void noteToUser(ProgramState& st, const std::string& text) {
    const std::string title = Res(st.ui, sid::NoteTitle);
    if (noteIfUnattended(st, text, title)) return;
    appendToLog(st, title + ": " + text);
    st.ui.message(text, title, Buttons::Ok, Icon::Information);
}

bool SettingsFile_Backup(ProgramState& st, const std::string& title, const std::string& extraText,
                         std::string* copiedTo) {
    const std::string& file = st.env.settingsFile;
    const std::string base = pathWithoutExtension(file) + ".";
    std::string target = base + "bak";
    for (int i = 0; i <= 999; ++i) {
        char ext[4];
        ext[0] = static_cast<char>('0' + i / 100);
        ext[1] = static_cast<char>('0' + i / 10 % 10);
        ext[2] = static_cast<char>('0' + i % 10);
        ext[3] = '\0';
        std::string candidate = base + ext;
        if (!platform::fileExists(st.machine, candidate)) {
            target = candidate;
            break;
        }
    }
    bool copied = !platform::copyFile(st.machine, file, target, false).has_value();
    if (copied && copiedTo) *copiedTo = target;
    if (copied && !title.empty()) {
        const std::string text = Res(st.ui, sid::SettingsBackedUpTo) + "\n" + target + extraText;
        appendToLog(st, title + ": " + text);
        st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
    }
    return copied;
}

bool Options_Load(ProgramState& st) {
    OptionsRecord& o = st.opt;
    st.ini.setSettingsFile(st.env.settingsFile);
    o.settingsFile = st.env.settingsFile;
    o.programFolder = st.env.programFolder;
    o.versionText = st.env.versionText;

    platform::ProfileFiles::Batch batch(st.profiles);
    OptionsReader reader(st);
    try {
        checkSettingsText(st, reader);
        loadAll(st, reader);
        if (reader.wasReset()) recoverCatalogue(st, reader.resetCopy());
        return true;
    } catch (const LoadAborted&) {
    } catch (const std::exception&) {
    }
    // Nothing half-converted is written.
    st.profiles.forget(st.env.settingsFile);
    const std::string title = Res(st.ui, sid::ErrorReadingIniTitle);
    st.ui.message(Res(st.ui, sid::ErrorReadingIni) + "\n" + Res(st.ui, sid::ContactCorvane), title, Buttons::Ok,
                  Icon::Critical);
    return false;
}

void Options_Save(ProgramState& st) {
    OptionsRecord& o = st.opt;
    Ini& ini = st.ini;
    platform::ProfileFiles::Batch batch(st.profiles);
    const bool keepPassword = o.savePswd && !o.password.empty();
    if (keepPassword) st.profiles.setOwnerOnly(ini.settingsFile(), true);

    ini.write("General", "Version", st.env.versionText);
    for (int p = PathBak; p <= PathCust; ++p) ini.write("General", kPathKeys[p], o.paths[p]);
    ini.write("General", "MaxBak", o.maxBak);
    ini.write("General", "MaxBakCust", o.maxBakCust);
    ini.write("General", "UsedBak", o.usedBak);
    ini.write("General", "UseAlt", o.useAlt);
    ini.write("General", "NextBak", o.nextBak);
    ini.write("General", "CompType", static_cast<int>(o.compType));
    ini.write("General", "Rescue", o.rescue);
    ini.write("General", "SchedBak", static_cast<int>(o.schedBak));
    ini.write("General", "ShowSplash", o.showSplash);
    ini.write("General", "UserDefaultSys", o.userDefaultSys);

    ini.write("Custom", "Sync2Bak", o.sync2Bak);
    ini.write("Custom", "Sync2BakMax", o.sync2BakMax);
    ini.write("Custom", "SavePswd", o.savePswd);
    ini.write("Custom", "Password", keepPassword ? protectValue(Password_Scramble(o.password)) : std::string());
    ini.write("Custom", "UseStoredDir", o.useStoredDir);
    ini.write("Custom", "Overwrite", o.overwrite);
    ini.write("Custom", "Compression", o.compression);
    ini.write("Custom", "ShowNetDirs", o.showNetDirs);
    ini.write("Custom", "ShowIcons", o.showIcons);
    ini.write("Custom", "ShowFolders", o.showFolders);

    ini.write("View", "MainLVSort", o.view.mainLVSort);
    ini.write("View", "SortAsc", o.view.sortAsc);
    ini.write("View", "ViewToolbar", o.view.viewToolbar);
    ini.write("View", "ToolbarText", o.view.toolbarText);
    ini.write("View", "ViewStatusBar", o.view.viewStatusBar);
    ini.write("View", "SaveOnExit", o.saveOnExit);
    ini.write("View", "FlatButtons", o.flatButtons);
    ini.write("View", "MainList", static_cast<int>(o.mainList));

    for (int g = RegistryFiles; g <= CustomFiles; ++g) {
        const auto at = static_cast<std::size_t>(g);
        ini.write("Backup", "UseGroup" + std::to_string(g), o.useGroup[FileSide::Backup][at]);
        ini.write("Restore", "UseGroup" + std::to_string(g), o.useGroup[FileSide::Restore][at]);
    }
    for (int n = 1; n <= kSystemFiles; ++n) {
        const auto at = static_cast<std::size_t>(n);
        ini.write("Backup", "UseFile" + std::to_string(n), o.useFile[FileSide::Backup][at]);
        ini.write("Restore", "UseFile" + std::to_string(n), o.useFile[FileSide::Restore][at]);
    }

    const long groups = std::min<long>(o.groups.Count(), colCustom::kMaxGroups);
    ini.write("Custom", "Groups", groups);
    for (long i = 1; i <= groups; ++i) {
        const clsCustom& g = *o.groups.Item(i);
        const std::string sec = "Custom" + twoDigits(static_cast<int>(i));
        ini.write(sec, "Name", g.Name());
        ini.write(sec, "Default", g.Default());
        ini.write(sec, "NumFiles", g.Count());
        std::int32_t j = 0;
        for (const CustomEntry& e : g.entries()) ini.write(sec, "File" + std::to_string(++j), encodeEntry(e));
    }

    ini.write("Restore", "CustRestAll", o.custRestAll);
}

void Settings_Save(ProgramState& st, const WindowPlacement& current, const std::string& name) {
    constexpr int kNormal = static_cast<int>(PlacementState::Normal);
    WindowPlacement p = current;
    if (current.state != kNormal) {
        // Only a window in normal state has a position worth keeping.
        std::vector<std::string> parts = split(st.ini.read("Settings", name, std::string("x")), ",");
        if (parts.size() == 5) {
            p.left = valInt(parts[0]);
            p.top = valInt(parts[1]);
            p.width = valInt(parts[2]);
            p.height = valInt(parts[3]);
        } else {
            p.left = p.top = p.width = p.height = 0;
        }
        if (current.state == static_cast<int>(PlacementState::Minimised)) p.state = kNormal;
    }
    st.ini.write("Settings", name, joinPlacement(p));
}

std::optional<WindowPlacement> Settings_Load(ProgramState& st, const WindowPlacement& current,
                                             const std::string& name, int screenWidth, int screenHeight,
                                             bool resizable) {
    std::vector<std::string> parts = split(st.ini.read("Settings", name, joinPlacement(current)), ",");
    if (parts.size() != 5) {
        st.ui.message(Res(st.ui, sid::SettingsLoadError) + name, Res(st.ui, sid::TessaronError), Buttons::Ok,
                      Icon::Critical);
        return std::nullopt;
    }
    WindowPlacement p = current;
    int left = valInt(parts[0]), top = valInt(parts[1]);
    int width = valInt(parts[2]), height = valInt(parts[3]);
    if (left < screenWidth) p.left = left;
    if (top < screenHeight) p.top = top;
    if (resizable) {
        if (width > 0) p.width = width;
        if (height > 0) p.height = height;
    }
    const int state = valInt(parts[4]);
    const bool known = state >= static_cast<int>(PlacementState::Normal) &&
                       state <= static_cast<int>(PlacementState::Maximised);
    p.state = known ? state : static_cast<int>(PlacementState::Normal);
    return p;
}

namespace {

long long overlapArea(const Rect& a, const Rect& b) {
    const long long w = std::min<long long>(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const long long h = std::min<long long>(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared gap between two rectangles that do not overlap.
long long gapSquared(const Rect& a, const Rect& b) {
    const long long dx = std::max<long long>({0, b.x - (static_cast<long long>(a.x) + a.w),
                                              a.x - (static_cast<long long>(b.x) + b.w)});
    const long long dy = std::max<long long>({0, b.y - (static_cast<long long>(a.y) + a.h),
                                              a.y - (static_cast<long long>(b.y) + b.h)});
    return dx * dx + dy * dy;
}

}  // namespace

Rect placeOnScreen(const Rect& stored, const std::vector<Rect>& screens) {
    if (screens.empty()) return stored;
    // A rectangle without area is judged by its corner.
    const Rect probe{stored.x, stored.y, std::max(stored.w, 1), std::max(stored.h, 1)};
    long long visible = 0;
    for (const Rect& s : screens) visible += overlapArea(probe, s);
    if (visible >= static_cast<long long>(probe.w) * probe.h) return stored;

    const Rect* best = &screens.front();
    long long bestOverlap = -1, bestGap = 0;
    for (const Rect& s : screens) {
        const long long overlap = overlapArea(probe, s);
        const long long gap = overlap > 0 ? 0 : gapSquared(probe, s);
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && gap < bestGap)) {
            best = &s;
            bestOverlap = overlap;
            bestGap = gap;
        }
    }
    Rect r = stored;
    r.w = std::min(r.w, best->w);
    r.h = std::min(r.h, best->h);
    r.x = std::clamp(r.x, best->x, best->x + best->w - std::max(r.w, 1));
    r.y = std::clamp(r.y, best->y, best->y + best->h - std::max(r.h, 1));
    return r;
}

std::string Reg_ReadString(ProgramState& st, const std::string& tail, const std::string& valueName) {
    auto v = st.registry.readString(regKey(tail), valueName);
    if (!v) return {};
    return v->substr(0, v->find('\0'));
}

void Reg_WriteString(ProgramState& st, const std::string& tail, const std::string& valueName,
                     const std::string& text) {
    st.registry.writeString(regKey(tail), valueName, text);
}

void Reg_DeleteValue(ProgramState& st, const std::string& tail, const std::string& valueName) {
    st.registry.deleteValue(regKey(tail), valueName);
}

}  // namespace tess
