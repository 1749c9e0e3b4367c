#include "operations/host_temp_folder.h"

#include "operations/busy_scope.h"
#include "platform/floppy_image.h"
#include "platform/image_stage.h"
#include "settings/state.h"

namespace tess {

HostTempFolder::HostTempFolder(BusyScope& busy) : busy_(busy) {
    ProgramState& st = busy.state();
    if (!platform::imagePathOf(st.machine, st.env.tempFolder)) return;
    machineTemp_ = st.env.tempFolder;
    st.env.tempFolder = platform::runStagingFolder(st.machine).value_or(st.env.programFolder);
}

HostTempFolder::~HostTempFolder() {
    if (machineTemp_.empty()) return;
    // The staged copies are in the host folder: they go before the folder changes back.
    busy_.endOperation();
    busy_.state().env.tempFolder = machineTemp_;
}

}  // namespace tess
