#pragma once
// A program over a throw-away machine with drives C:, D: and A:, a custom backup
// folder C:\BACKUP\ and an alternate restore folder C:\ALT\, plus helpers for the
// archives of the custom part.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"
#include "util/text.h"

namespace tess::test {

// Adds drive D: (folder "d" beside the others) to a machine before it is used.
inline bool addDriveD(TempMachine& tm) {
    const fs::path ini = tm.program() / "machine.ini";
    std::string text = readHostFile(ini);
    const std::string line = "D = " + (tm.root() / "d").string() + ", fixed\r\n";
    text.replace(text.find("[Drives]\r\n") + 10, 0, line);
    writeHostFile(ini, text);
    fs::create_directories(tm.root() / "d");
    tm.reload();
    return true;
}

// True when a program can be run from the shell (the archive checks use them).
inline bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}
inline int runQuiet(const std::string& cmd) {
    const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class CustomTest : public ::testing::Test {
protected:
    TempMachine tm;
    bool driveD = addDriveD(tm);
    ScriptedUi ui;
    ProgramState st{tm.machine(), ui};

    CustomTest() {
        st.env.programFolder = tm.machine().programFolderDos();
        st.opt.paths[PathCust] = "C:\\BACKUP\\";
        st.opt.paths[PathAlt] = "C:\\ALT\\";
        fs::create_directories(onDrive('C', "BACKUP"));
        fs::create_directories(onDrive('C', "ALT"));
        st.opt.useGroup[FileSide::Backup][CustomFiles] = true;
        st.opt.compression = 6;
        st.opt.overwrite = 2;
    }

    // Host path of a file given relative to a drive root ("DATA/A.TXT").
    fs::path onDrive(char d, const std::string& rel) const { return tm.drive(d) / rel; }
    void put(char d, const std::string& rel, const std::string& bytes) const { writeHostFile(onDrive(d, rel), bytes); }
    std::string get(char d, const std::string& rel) const { return readHostFile(onDrive(d, rel)); }
    bool has(char d, const std::string& rel) const { return fs::exists(onDrive(d, rel)); }
    fs::path archive(int number, char d) const {
        return onDrive('C', "BACKUP/Cust" + twoDigits(number) + std::string(1, d) + ".zip");
    }

    // A custom-only catalogue record for backup `number`, selected in the list.
    void record(int slot, int number, const std::string& drives) {
        BackupRecord& r = st.cat.records[static_cast<std::size_t>(slot)];
        r = BackupRecord{};
        r.Used = true;
        r.Name = "Backup" + twoDigits(number);
        r.Desc = "Test backup";
        r.NewCust = true;
        r.SysFiles = false;
        r.CustDrives = drives;
        st.main.selectedSlot = slot;
    }

    CustomPartResult backup(int number, const std::vector<CustomEntry>& entries) {
        st.skippedFiles.clear();
        return CustomBackup(st, number, entries);
    }

    // Extracts the file patterns of backup `number` as the restoring operation does.
    bool restore(int number, const std::vector<std::string>& specs) {
        st.skippedFiles.clear();
        st.main.custRestoreList = specs;
        return restoreCustomList(st, number);
    }

    // Names stored in an archive, in archive order, as the bytes stored.
    static std::vector<std::string> names(const fs::path& zipPath) {
        std::vector<std::string> out;
        int err = 0;
        zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
        if (!z) return out;
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
            out.push_back(zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
        zip_discard(z);
        return out;
    }

    // An archive made entry by entry with libzip (names exactly as given).
    static void makeZip(const fs::path& zipPath, const std::vector<std::pair<std::string, std::string>>& entries,
                        const char* password = nullptr, zip_uint16_t method = ZIP_EM_AES_256) {
        int err = 0;
        zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, data] : entries) {
            zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
            const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW);
            ASSERT_GE(i, 0) << name;
            if (password) zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), method, password);
        }
        ASSERT_EQ(zip_close(z), 0);
    }
};

}  // namespace tess::test
