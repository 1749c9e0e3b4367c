#pragma once
// A Windows 98 machine with the eight system files, the DOS tools where the options
// point, and a started program over it, for the backup and restore suites.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "operations/backup.h"
#include "operations/startup.h"
#include "platform/files.h"
#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace tess::test {

// Host file (below the machine root) and DOS path of each system file slot.
struct SysFileSpec {
    const char* host;
    const char* dos;
};
inline const SysFileSpec kSysFiles[9] = {
    {nullptr, nullptr},
    {"c/WINDOWS/SYSTEM.DAT", "C:\\WINDOWS\\System.dat"},
    {"c/WINDOWS/USER.DAT", "C:\\WINDOWS\\User.dat"},
    {"c/MSDOS.SYS", "C:\\Msdos.sys"},
    {"c/WINDOWS/PROTOCOL.INI", "C:\\WINDOWS\\Protocol.ini"},
    {"c/WINDOWS/SYSTEM.INI", "C:\\WINDOWS\\System.ini"},
    {"c/WINDOWS/WIN.INI", "C:\\WINDOWS\\Win.ini"},
    {"c/AUTOEXEC.BAT", "C:\\Autoexec.bat"},
    {"c/CONFIG.SYS", "C:\\Config.sys"},
};

inline std::string sampleContent(int slot) {
    std::string s = "[slot" + std::to_string(slot) + "]\r\n";
    // Registry files are large and repetitive, the others small.
    const int lines = slot <= 2 ? 4000 : 40;
    for (int i = 0; i < lines; ++i)
        s += "Key" + std::to_string(i * slot % 97) + "=C:\\WINDOWS\\SYSTEM\\VALUE" + std::to_string(i) + "\r\n";
    return s;
}

class SystemMachineTest : public ::testing::Test {
protected:
    TempMachine tm;
    ScriptedUi ui;
    std::unique_ptr<ProgramState> st;
    std::map<int, std::uint32_t> attrs;  // attributes as this host keeps them

    static constexpr const char* kBakDos = "C:\\Backup Files\\";

    void SetUp() override {
        for (int i = 1; i <= 8; ++i) tm.write(kSysFiles[i].host, sampleContent(i));
        tm.write("c/PKWARE/PKZIP.EXE", "stand-in");
        tm.write("c/PKWARE/PKUNZIP.EXE", "stand-in");
        tm.write("c/LHA/LHA.EXE", "stand-in");
        fs::create_directories(tm.drive('C') / "Backup Files");
        const std::uint32_t hrs = platform::AttrHidden | platform::AttrReadOnly | platform::AttrSystem;
        ASSERT_FALSE(platform::setAttributes(tm.machine(), kSysFiles[3].dos, hrs));
        for (int i = 1; i <= 8; ++i) attrs[i] = attrOf(kSysFiles[i].dos);
        start();
    }

    void TearDown() override {
        // Read-only files would outlive the folder removal otherwise.
        for (auto& e : fs::recursive_directory_iterator(tm.root()))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    }

    // A freshly started program with the test's paths and compressor.
    void start(CompressionType compType = CompressionType::Lha) {
        st = std::make_unique<ProgramState>(tm.machine(), ui);
        st->dosToolPath = TESSARON_DOS_TOOL;
        ASSERT_TRUE(startUp(*st));
        st->opt.paths[PathBak] = kBakDos;
        st->opt.paths[PathZip] = "C:\\PKWARE\\";
        st->opt.paths[PathAlt] = "C:\\WINDOWS\\TEMP\\";
        st->opt.paths[PathLha] = "C:\\LHA\\";
        st->opt.paths[PathCust] = kBakDos;
        st->opt.compType = compType;
        New_Name(*st);
    }

    std::uint32_t attrOf(const std::string& dos) {
        const std::uint32_t mask = platform::AttrHidden | platform::AttrReadOnly | platform::AttrSystem;
        return platform::getAttributes(tm.machine(), dos).value_or(0xFFFF) & mask;
    }
    fs::path bakFolder() const { return tm.drive('C') / "Backup Files"; }
    // A file by its DOS path, found as the program finds it (any case).
    std::string readDos(const std::string& dos) {
        auto host = tm.machine().toHost(dos);
        return host ? readHostFile(*host) : std::string("<no path>");
    }
    bool exists(const fs::path& p) const { return fs::exists(p); }
    // Staged copies left in the temporary folder.
    std::size_t tempEntries() const {
        std::size_t n = 0;
        for (auto& e : fs::directory_iterator(tm.drive('C') / "WINDOWS" / "TEMP")) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    const BackupRecord& newest() const { return st->cat.records.at(static_cast<std::size_t>(st->cat.order.at(0))); }
};

}  // namespace tess::test
