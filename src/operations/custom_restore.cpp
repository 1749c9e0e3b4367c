#include "operations/custom_restore.h"

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "custom/restore_pick_model.h"
#include "operations/backup.h"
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
    RestorePickModel model(st, slot, st.main.listFilter == 3 || st.work.customOnly);
    // A window opens the model itself, so that the scan shows its progress in it.
    if (st.ui.groupEditorDialog(model)) {
        model.open();
        st.mbCustCancel = false;
        Set_CustFileInfoRest2(st, model);
    }
}

void CustomRestore2(ProgramState& st, bool alone) {
    // Under a command's BusyScope this is that command's own work; busy without one
    // means another operation runs.
    if (alone && st.main.busy && !st.main.busyScope) return;
    const int slot = st.main.selectedSlot;
    if (slot < 1 || slot > kMaxSlots || st.main.custRestoreList.empty() || st.mbCustCancel) return;
    const int number = backupNumberOf(st.cat.records[static_cast<std::size_t>(slot)]);
    if (number < 0) return;
    if (alone) {
        st.skippedFiles.clear();
        Disable_Stuff(st);
        st.ui.statusCaption(Res(st.ui, sid::CustomRestoreStatus));
        if (!st.unattended) st.ui.statusOpen();
    }
    restoreCustomList(st, number);
    if (alone) Clean_Up(st, false);
}

void CustomRestore(ProgramState& st, bool everything) {
    CustomRestore1(st, everything);
    if (!st.mbCustCancel) CustomRestore2(st, true);
}

}  // namespace tess
