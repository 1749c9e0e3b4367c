#pragma once
// A program over a throw-away machine whose settings file lives in the program
// folder, with helpers to write settings files in older layouts.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace tess::test {

// Lines joined with CR LF, as the program writes profile files.
inline std::string crlf(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s.append(l).append("\r\n");
    return s;
}

class SettingsTest : public ::testing::Test {
protected:
    TempMachine tm;
    ScriptedUi ui;
    std::unique_ptr<ProgramState> st = fresh();

    // A newly started program on the same machine.
    std::unique_ptr<ProgramState> fresh(bool nt = false) {
        auto s = std::make_unique<ProgramState>(tm.machine(), ui);
        s->env.programFolder = tm.machine().programFolderDos();
        s->env.settingsFile = s->env.programFolder + "Tessaron.ini";
        s->env.isNT = nt;
        s->ini.setSettingsFile(s->env.settingsFile);
        for (int n = 1; n <= kSystemFiles; ++n)
            s->sysFiles[n] = {"C:\\WINDOWS\\", "SYS" + std::to_string(n) + ".DAT", ""};
        return s;
    }
    void restart(bool nt = false) { st = fresh(nt); }

    fs::path iniPath() const { return tm.program() / "Tessaron.ini"; }
    void writeIni(const std::string& text) const { writeHostFile(iniPath(), text); }
    std::string readIni() const { return readHostFile(iniPath()); }
    // A value as it stands in the file now ("<none>" when missing).
    std::string value(const std::string& section, const std::string& key) {
        return st->ini.readText(section, key, "<none>");
    }
};

}  // namespace tess::test
