#include "operations/busy_scope.h"

#include "operations/system_files.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

namespace {

// Disables the name box, toolbar and list while an operation runs.
void Disable_Stuff(ProgramState& st) {
    st.main.busy = true;
    if (st.busyChanged) st.busyChanged(st);
}

// What an operation leaves showing: the status window, its staged copies (removed
// when asked; either way no longer this run's to claim) and the progress in the
// window's caption.
void tidyOperation(ProgramState& st, bool deleteTemp) {
    st.ui.statusClose();
    if (deleteTemp) TempData_Delete(st);
    releaseStagedCopies(st);
    st.main.caption = Res(st.ui, sid::ProductName);
    st.ui.mainCaption(st.main.caption);
}

// Tidies up after the operation and gives the window its commands back.
void Clean_Up(ProgramState& st, bool deleteTemp) {
    tidyOperation(st, deleteTemp);
    st.main.busy = false;
    if (st.busyChanged) st.busyChanged(st);
}

}  // namespace

BusyScope::BusyScope(ProgramState& st) : st_(st) {
    if (st_.main.busy) {
        st_.ui.beep();
        return;
    }
    held_ = true;
    Disable_Stuff(st_);
}

BusyScope::~BusyScope() {
    if (held_) Clean_Up(st_, staged_ == StagedCopies::Removed);
}

void BusyScope::startOperation(const std::string& caption, StagedCopies staged) {
    staged_ = staged;
    if (!st_.unattended) {
        st_.ui.statusOpen();
        st_.ui.statusCaption(caption);
    }
    st_.ui.statusProgress(0);
    st_.mbCancel = false;
}

void BusyScope::endOperation() {
    tidyOperation(st_, staged_ == StagedCopies::Removed);
    staged_ = StagedCopies::Kept;
}

bool closeWhileBusy(ProgramState& st) {
    if (!st.main.busy) return true;
    if (st.mbCancel) return false;  // asked and answered already; the operation is stopping
    const Answer a = st.ui.message(Res(st.ui, sid::CancelProcessingAsk), Res(st.ui, sid::CancelProcessingTitle),
                                   Buttons::YesNo, Icon::Question);
    if (a == Answer::Yes) st.mbCancel = true;
    return false;
}

}  // namespace tess
