/*
 * Model for picking which further files of an older-format backup to restore. The constructor
 * marks the choice cancelled and builds one row for each further file k whose FileUse[kSystemFiles
 * + k] flag is set in the selected slot's record. select, selectAll and selectNone change only the
 * rows. ok() clears the cancel flag and hands the model to Set_CustFileInfoRest, which writes the
 * chosen paths into st.sysFiles and the restore flags.
 */
#include "operations/cust_files_dialog.h"

#include <algorithm>

#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

// An invalid slot or an unused record leaves no rows, and the choice stays cancelled. CustNum is
// clamped so the record's arrays are never indexed past kMaxFurtherFiles.
CustFilesDialogModel::CustFilesDialogModel(ProgramState& st) : st_(st) {
    st.mbCustCancel = true;
    const int slot = st.main.selectedSlot;
    if (slot < 1 || slot > kMaxSlots) return;
    const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(slot)];
    if (!rec.Used) return;
    const int count = std::clamp<int>(rec.CustNum, 0, kMaxFurtherFiles);
    for (int k = 1; k <= count; ++k)
        if (rec.FileUse[static_cast<std::size_t>(kSystemFiles + k)])
            rows_.push_back({rec.CustName[static_cast<std::size_t>(k)], k, false});
}

std::string CustFilesDialogModel::frameCaption() const { return Res(st_.ui, sid::SelectFilesToRestore); }
std::string CustFilesDialogModel::allCaption() const { return Res(st_.ui, sid::ListSelectAll); }
std::string CustFilesDialogModel::noneCaption() const { return Res(st_.ui, sid::ListSelectNone); }

// A row index past the end is ignored.
void CustFilesDialogModel::select(std::size_t row, bool on) {
    if (row < rows_.size()) rows_[row].selected = on;
}

void CustFilesDialogModel::selectAll() {
    for (auto& r : rows_) r.selected = true;
}

void CustFilesDialogModel::selectNone() {
    for (auto& r : rows_) r.selected = false;
}

// E.g. 2 of 5 rows selected gives "2/5" followed by the suffix.
std::string CustFilesDialogModel::countLabel() const {
    const auto n = std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; });
    return std::to_string(n) + "/" + std::to_string(rows_.size()) + Res(st_.ui, sid::FilesCountSuffix);
}

void CustFilesDialogModel::ok() {
    st_.mbCustCancel = false;
    Set_CustFileInfoRest(st_, *this);
}

void Set_CustFileInfoRest(ProgramState& st, const CustFilesDialogModel& model) {
    auto& w = st.work;
    // Every further entry from kSystemFiles + 1 up to kRecordEntries is first blanked (folder and
    // name set to a single space) and flagged off. This keeps an unselected file out of the
    // restore even if an earlier choice had included it.
    for (int i = kSystemFiles + 1; i <= kRecordEntries; ++i) {
        auto& f = st.sysFiles[static_cast<std::size_t>(i)];
        f.folder = " ";
        f.name = " ";
        w.configured[FileSide::Restore][static_cast<std::size_t>(i)] = false;
        w.exists[FileSide::Restore][static_cast<std::size_t>(i)] = false;
    }
    const int slot = st.main.selectedSlot;
    if (slot < 1 || slot > kMaxSlots) return;
    const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(slot)];
    for (const auto& row : model.rows()) {
        // The row number is checked again here. Selected file k fills entry kSystemFiles + k, with
        // its stored path split into folder and name.
        if (!row.selected || row.number < 1 || row.number > kMaxFurtherFiles) continue;
        const auto i = static_cast<std::size_t>(kSystemFiles + row.number);
        const std::string& path = rec.CustName[static_cast<std::size_t>(row.number)];
        st.sysFiles[i].folder = folderPart(path);
        st.sysFiles[i].name = namePart(path);
        w.configured[FileSide::Restore][i] = true;
        w.exists[FileSide::Restore][i] = true;
    }
}

}  // namespace tess
