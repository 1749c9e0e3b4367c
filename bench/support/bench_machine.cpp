/*
 * Builds throw-away benchmark inputs. makeDemoMachine copies the demo drive into a new temporary
 * folder and writes a machine.ini that maps C: onto it. On a ProgramState, prepareSettings comes
 * first, then an options load, then writeLargeSettings, which fills the groups and every catalogue
 * slot up to their limits. makeLargeCustomBackup writes a libzip archive of many one-byte files
 * and fills catalogue slot 1 with a record for it.
 */
#include "support/bench_machine.h"

#include <stdlib.h>
#include <zip.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "settings/catalogue.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace tess::bench {

namespace {

// The parent folders are made first, so nested paths such as PKWARE/PKZIP.EXE can be written.
void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

fs::path makeDemoMachine() {
    const fs::path demo = fs::path(TESSARON_SOURCE_DIR) / "examples" / "demo";
    std::string tmpl = (fs::temp_directory_path() / "tessaron-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    const fs::path root(buf.data());
    // This overload of fs::copy throws if the demo's c folder cannot be copied.
    fs::copy(demo / "c", root / "c", fs::copy_options::recursive);
    fs::create_directories(root / "c" / "WINDOWS" / "TEMP");
    fs::create_directories(root / "c" / "BACKUP");
    // Files are placed at the tool paths that useDemoFolders points to.
    for (const char* tool : {"PKWARE/PKZIP.EXE", "PKWARE/PKUNZIP.EXE", "LHA/LHA.EXE"}) put(root / "c" / tool, "stand-in");
    put(root / "prog" / "machine.ini",
        "[Drives]\r\nC = " + (root / "c").string() + ", fixed\r\nZ = /, fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\n"
        "Platform = 9x\r\n[Environment]\r\nwinbootdir = C:\\WINDOWS\r\nTMP = C:\\WINDOWS\\TEMP\r\n");
    return root;
}

void prepareSettings(ProgramState& st) {
    st.env.programFolder = st.machine.programFolderDos();
    st.env.settingsFile = st.env.programFolder + "Tessaron.ini";
    st.ini.setSettingsFile(st.env.settingsFile);
    // System files are numbered from 1 to kSystemFiles.
    for (int n = 1; n <= kSystemFiles; ++n) st.sysFiles[n] = {"C:\\WINDOWS\\", "FILE" + std::to_string(n), ""};
}

void writeLargeSettings(ProgramState& st) {
    st.opt.maxBak = kMaxBakCeiling;
    st.opt.maxBakCust = kMaxBakCustCeiling;
    st.opt.totalSlots = kMaxSlots;
    st.opt.usedBak = kMaxSlots;
    st.opt.password = "bench password";
    st.opt.groups.clear();
    for (int g = 1; g <= colCustom::kMaxGroups; ++g) {
        clsCustom& grp = st.opt.groups.Add();
        grp.Name("Group " + twoDigits(g));
        // The two flags alternate with the entry number: entry 6 gives 0 and true, entry 7 gives 1
        // and false.
        for (int e = 1; e <= 200; ++e)
            grp.Add("C:\\DATA\\GROUP" + twoDigits(g) + "\\FOLDER" + std::to_string(e) + "\\*.DOC", e % 2, e % 3 == 0);
    }
    // The batch covers Options_Save and every Bak_Record_Save call, and ends when the function
    // returns.
    platform::ProfileFiles::Batch batch(st.profiles);
    Options_Save(st);
    for (int s = 1; s <= kMaxSlots; ++s) {
        BackupRecord r;
        r.Used = true;
        r.Name = "Backup" + twoDigits(s) + ".zip";
        r.Desc = "Backup number " + std::to_string(s);
        // Slot 13, for example, gets month 1 + 13 % 12 = 2, day 1 + 13 % 28 = 14 and hour 13.
        r.Date = DateTime::fromFields(2000, 1 + s % 12, 1 + s % 28, s % 24, 0, 0);
        r.NewCust = true;
        r.CustDrives = "C,D";
        for (int n = 1; n <= 8; ++n) {
            r.FileUse[n] = true;
            r.FileSize[n] = 1000 * n;
        }
        Bak_Record_Save(st, s, r);
    }
}

void useDemoFolders(ProgramState& st) {
    st.opt.paths[PathBak] = "C:\\BACKUP\\";
    st.opt.paths[PathZip] = "C:\\PKWARE\\";
    st.opt.paths[PathLha] = "C:\\LHA\\";
    st.opt.paths[PathCust] = "C:\\BACKUP\\";
}

void makeLargeCustomBackup(ProgramState& st, const std::filesystem::path& archive, int entries) {
    int err = 0;
    // ZIP_TRUNCATE empties an existing archive. Entries are only written out at zip_close, which
    // is why the one-byte buffer must still exist then; a string literal does.
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (int i = 0; i < entries; ++i) {
        // Files are spread over 100 folders: i = 1234 gives DATA/F34/FILE1234.TXT.
        const std::string name = "DATA/F" + std::to_string(i % 100) + "/FILE" + std::to_string(i) + ".TXT";
        zip_source_t* s = zip_source_buffer(z, "x", 1, 0);
        const zip_int64_t at = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
    }
    zip_close(z);
    // Catalogue records are indexed from 1, so this is slot 1.
    BackupRecord& rec = st.cat.records[1];
    rec.Used = true;
    rec.Name = "Backup01";
    rec.Desc = "Bench";
    rec.NewCust = true;
    rec.CustDrives = "C";
}

}  // namespace tess::bench
