#pragma once
// The list of further files of a backup in the older record format, from which the
// user picks the ones to restore ("Select Custom Files").

#include <string>
#include <vector>

#include "util/ui.h"

namespace tess {

struct ProgramState;

class CustFilesDialogModel {
public:
    struct Row {
        std::string path;  // full path of the further file
        int number = 0;    // its number k (1..10) in the record
        bool selected = false;
    };

    // Fills the rows from the backup selected in the main window and marks the
    // choice cancelled until ok().
    explicit CustFilesDialogModel(ProgramState& st);

    std::string frameCaption() const;  // "Select File(s) to Restore"
    std::string allCaption() const;
    std::string noneCaption() const;

    const std::vector<Row>& rows() const { return rows_; }
    void select(std::size_t row, bool on);
    void selectAll();
    void selectNone();
    // "2/5 File(s)"
    std::string countLabel() const;

    // OK: the choice is taken (slots 9-18 are filled from the selected rows).
    void ok();

private:
    ProgramState& st_;
    std::vector<Row> rows_;
};

// Empties slots 9-18 and fills slot 8 + k for every selected further file k, as
// configured and included in the restore.
void Set_CustFileInfoRest(ProgramState& st, const CustFilesDialogModel& model);

}  // namespace tess
