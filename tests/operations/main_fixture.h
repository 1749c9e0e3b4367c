#pragma once
// A program with a small catalogue for the main-window suites: system archives in
// C:\BAK\, custom archives in C:\CUST\.

#include <memory>
#include <string>

#include "operations/main_window.h"
#include "settings/fixture.h"

namespace tess::test {

class MainTest : public SettingsTest {
protected:
    MainTest() { setUpOptions(*st); }

    static void setUpOptions(ProgramState& s) {
        s.opt.paths[PathBak] = "C:\\BAK\\";
        s.opt.paths[PathCust] = "C:\\CUST\\";
        s.opt.paths[PathAlt] = "C:\\ALT\\";
        s.opt.maxBak = 5;
        s.opt.maxBakCust = 5;
        s.opt.totalSlots = 10;
        s.opt.view.mainLVSort = 2;
        s.opt.view.sortAsc = false;
    }

    struct Spec {
        int slot;
        std::string desc;
        int day;            // of May 1999; later is newer
        bool sys = true;
        std::string drives; // custom part
        bool lock = false;
        bool lockCust = false;
    };

    // Writes the records, their archives and reloads the catalogue.
    void add(const Spec& b) {
        BackupRecord r;
        r.Used = true;
        r.NewCust = true;
        r.SysFiles = b.sys;
        r.Name = "Backup" + twoDigitsOf(b.slot) + (b.sys ? ".lzh" : "");
        r.Desc = b.desc;
        r.Date = DateTime::fromFields(1999, 5, b.day, 12, 0);
        r.CustDrives = b.drives;
        r.Lock = b.lock;
        r.LockCust = b.lockCust;
        for (int n = 1; n <= kSystemFiles; ++n) r.FileUse[n] = b.sys;
        st->cat.records[b.slot] = r;
        Bak_Record_Save(*st, b.slot, r);
        if (b.sys) tm.write("c/BAK/" + r.Name, "archive");
        for (char d : b.drives)
            if (d != ',') tm.write("c/CUST/Cust" + twoDigitsOf(b.slot) + d + ".zip", "zip");
    }
    void load() { Bak_Info_Load(*st); }

    static std::string twoDigitsOf(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

    // Names of the rows, joined with ",".
    static std::string names(const MainWindow& w) {
        std::string s;
        for (const auto& r : w.rows()) s += (s.empty() ? "" : ",") + r.name;
        return s;
    }
};

}  // namespace tess::test
