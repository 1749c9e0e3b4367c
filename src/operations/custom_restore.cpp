#include "operations/custom_restore.h"

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "custom/restore_pick_model.h"
#include "operations/busy_scope.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

void CustomRestore1(ProgramState& st, bool everything) {
    st.main.custRestoreList.clear();
    const int slot = st.main.selectedSlot;
    if (slot < 1 || slot > kMaxSlots) return;
    if (everything || st.opt.custRestAll) {
        st.mbCustCancel = false;
        Set_CustFileInfoRest2All(st, slot);
        return;
    }
    st.mbCustCancel = true;
    // The restore options concern custom files only: offered when nothing else is restored.
    RestorePickModel model(st, slot, st.main.listFilter == ListFilter::Custom || st.work.customOnly);
    // A window opens the model itself, so that the scan shows its progress in it.
    if (st.ui.groupEditorDialog(model)) {
        model.open();
        st.mbCustCancel = false;
        Set_CustFileInfoRest2(st, model);
    }
}

namespace {

// The backup number whose archives the restore list is taken from; -1 when there is
// nothing to restore.
int restoreListNumber(const ProgramState& st) {
    const int slot = st.main.selectedSlot;
    if (slot < 1 || slot > kMaxSlots || st.main.custRestoreList.empty() || st.mbCustCancel) return -1;
    return backupNumberOf(st.cat.records[static_cast<std::size_t>(slot)]);
}

}  // namespace

void CustomRestore2(ProgramState& st) {
    if (const int number = restoreListNumber(st); number >= 0) restoreCustomList(st, number);
}

void CustomRestore(BusyScope& busy, bool everything) {
    ProgramState& st = busy.state();
    CustomRestore1(st, everything);
    const int number = restoreListNumber(st);
    if (number < 0) return;
    st.skippedFiles.clear();
    busy.startOperation(Res(st.ui, sid::CustomRestoreStatus), StagedCopies::Kept);
    restoreCustomList(st, number);
}

void CustomRestore(ProgramState& st, bool everything) {
    BusyScope busy(st);
    if (!busy.refused()) CustomRestore(busy, everything);
}

}  // namespace tess
