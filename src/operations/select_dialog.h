#pragma once
// "Select Data to Backup": which parts a user-selected backup covers (the system
// files and the custom groups) and its name; it can store the choice as default.

#include <string>
#include <vector>

#include "util/ui.h"

namespace tess {

struct ProgramState;

class SelectDialogModel {
public:
    struct Row {
        std::string text;  // "System Files", then "Custom Group NN - Name"
        bool selected = false;
    };

    // Takes the next backup's name from the main window and fills the rows with
    // the default selection.
    explicit SelectDialogModel(ProgramState& st);

    std::string title() const;

    const std::vector<Row>& rows() const { return rows_; }
    // Row 0 is the system files, row i group i. The automatic name follows.
    void select(std::size_t row, bool on);

    const std::string& name() const { return name_; }
    // The user typed a name; it survives later changes of the selection.
    void setName(const std::string& name) { name_ = name; }

    // Rebuilds the rows from the defaults (after the groups were edited).
    void fill();
    // "Set Default": stores the selection as the default and saves the options.
    void setDefault();
    // "Backup": hands the name and the selection to the backup.
    void backup();
    // "Close" or closing the window otherwise: no backup.
    void close();

private:
    void autoName();
    ProgramState& st_;
    std::vector<Row> rows_;
    std::string name_;
    std::string lastAuto_;
};

}  // namespace tess
