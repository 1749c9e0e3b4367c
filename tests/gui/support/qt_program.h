#pragma once
// A program on a throw-away machine, talking through the Qt Ui: the state the
// window tests start from, with its settings file in the program folder.

#include "gui/qt_ui.h"
#include "settings/state.h"
#include "support/temp_machine.h"

namespace tess::test {

struct QtProgram {
    TempMachine tm;
    gui::QtUi ui;
    ProgramState st{tm.machine(), ui};

    QtProgram() {
        st.env.programFolder = tm.machine().programFolderDos();
        st.env.settingsFile = st.env.programFolder + "Tessaron.ini";
        st.ini.setSettingsFile(st.env.settingsFile);
        ui.setProgramState(&st);
    }
};

}  // namespace tess::test
