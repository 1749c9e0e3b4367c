#include "operations/busy_scope.h"

#include "operations/backup.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

BusyScope::BusyScope(ProgramState& st) : st_(st) {
    if (st_.main.busy) {
        st_.ui.beep();
        return;
    }
    held_ = true;
    st_.main.busyScope = true;
    Disable_Stuff(st_);
}

BusyScope::~BusyScope() {
    if (!held_) return;
    st_.main.busyScope = false;
    Clean_Up(st_, false);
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
