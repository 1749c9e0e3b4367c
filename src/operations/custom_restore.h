#pragma once
// The custom part of a restore as an operation: choosing what to restore from a
// backup's archives (everything, or through the group editor in restore mode) and
// extracting it, counting in st.report the files written and those that could not
// be restored.

namespace tess {

class BusyScope;
struct ProgramState;

// Builds st.main.custRestoreList for the selected backup; st.mbCustCancel tells
// whether the user went on.
void CustomRestore1(ProgramState& st, bool everything = false);
// Extracts the list, inside an operation that already holds the busy scope.
void CustomRestore2(ProgramState& st);
// Both, as an operation of its own under the command's busy scope (or, given the
// program state, under a scope of its own).
void CustomRestore(BusyScope& busy, bool everything);
void CustomRestore(ProgramState& st, bool everything);

}  // namespace tess
