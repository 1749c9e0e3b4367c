#pragma once
// The custom part of a restore as an operation: choosing what to restore from a
// backup's archives (everything, or through the group editor in restore mode) and
// extracting it, counting in st.report the files written and those that could not
// be restored.

namespace tess {

struct ProgramState;

// Builds st.main.custRestoreList for the selected backup; st.mbCustCancel tells
// whether the user went on.
void CustomRestore1(ProgramState& st, bool everything = false);
// Extracts the list; `alone` when no system restore runs around it (it then takes
// the busy state and the status window itself).
void CustomRestore2(ProgramState& st, bool alone = false);
// Both, as the pop-up command runs them.
void CustomRestore(ProgramState& st, bool everything);

}  // namespace tess
