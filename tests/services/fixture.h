#pragma once
// A program over a throw-away machine, for the runner and the file services.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/state.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace tess::test {

class ServicesTest : public ::testing::Test {
protected:
    TempMachine tm;
    ScriptedUi ui;
    ProgramState st{tm.machine(), ui};

    ServicesTest() { st.env.programFolder = tm.machine().programFolderDos(); }

    // Host path of a file on drive C: given relative to its root ("TOOLS/X.EXE").
    fs::path onC(const std::string& rel) const { return tm.drive('C') / rel; }

    void putFile(const std::string& rel, const std::string& bytes, bool executable = false) const {
        writeHostFile(onC(rel), bytes);
        if (executable)
            fs::permissions(onC(rel), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    }
};

}  // namespace tess::test
