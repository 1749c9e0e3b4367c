/*
 * Connects the program state to its machine and Ui, and gives the Ui the shared cancel flag.
 */
#include "settings/state.h"

namespace tess {

ProgramState::ProgramState(platform::Machine& m, Ui& u)
    : machine(m),
      ui(u),
      profiles(m),
      ini(profiles, std::string{}),
      registry(m.programFolderHost() / "Tessaron.reg") {
    ui.attachCancelFlag(&mbCancel);
}

}  // namespace tess
