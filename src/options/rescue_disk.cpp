#include "options/rescue_disk.h"

#include "settings/state.h"

namespace tess {

void UpdateRescueDisk(ProgramState& st, Ui& ui) {
    (void)st;
    (void)ui;
}

void Click_cmdRescue(ProgramState& st, Ui& ui) {
    (void)st;
    (void)ui;
}

}  // namespace tess
