/*
 * Models the dialog choosing what to back up: row 0 stands for the system files and row i for the
 * i-th custom group, each seeded from the saved defaults. Each selection change may regenerate the
 * backup name, but only while the name still equals the last generated one, so a name the user
 * typed is kept. setDefault stores the selections as new defaults, and backup hands the name and
 * selections to the main state and groups.
 */
#include "operations/select_dialog.h"

#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

// Name and last generated name start equal, so the first selection may rename.
SelectDialogModel::SelectDialogModel(ProgramState& st) : st_(st) {
    name_ = st.main.bakDesc;
    lastAuto_ = name_;
    fill();
}

std::string SelectDialogModel::title() const { return Res(st_.ui, sid::SelectDataTitle); }

void SelectDialogModel::fill() {
    rows_.clear();
    rows_.push_back({Res(st_.ui, sid::SystemFiles), st_.opt.userDefaultSys});
    int i = 0;
    for (const clsCustom& g : st_.opt.groups) {
        ++i;
        rows_.push_back({Res(st_.ui, sid::CustomGroupN, {{"|1", twoDigits(i)}}) + " - " + g.Name(), g.Default()});
    }
}

void SelectDialogModel::select(std::size_t row, bool on) {
    // Rows out of range are ignored.
    if (row >= rows_.size()) return;
    rows_[row].selected = on;
    autoName();
}

void SelectDialogModel::autoName() {
    if (name_ != lastAuto_) return;
    int n = 0;
    for (const Row& r : rows_) n += r.selected ? 1 : 0;
    // With nothing selected the name is left as it is.
    if (n == 0) return;
    const bool sys = rows_[0].selected;
    std::string text;
    // System alone takes the default name; system plus one group gets its label appended; system
    // with more groups, or several groups alone, get a heading and group numbers; one group alone
    // is just its label.
    if (sys && n == 1) text = st_.main.defaultName;
    else if (sys && n == 2) text = Res(st_.ui, sid::AutoNameSysCust);
    else if (sys) text = Res(st_.ui, sid::AutoNameSysCustGroups);
    else if (n > 1) text = Res(st_.ui, sid::AutoNameCustomGroups);
    bool first = true;
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        if (!rows_[i].selected) continue;
        // Groups are looked up 1-based, matching row i.
        const clsCustom* g = st_.opt.groups.Item(static_cast<long>(i));
        const std::string number = twoDigits(static_cast<int>(i));
        std::string label = g ? g->Name() : std::string();
        // A group without a name, or still named with the default custom-files text, is labelled
        // by its number instead.
        if (!g || label == Res(st_.ui, sid::CustomFiles)) label = Res(st_.ui, sid::CustomGroupN, {{"|1", number}});
        if (n == 1) {
            text = label;
        } else if (sys && n == 2) {
            text += label;
        } else {
            // Groups 1 and 3 without system give the heading, "01", the separator and "03".
            if (!first) text += Res(st_.ui, sid::AutoNameSeparator);
            text += number;
            first = false;
        }
    }
    name_ = text;
    lastAuto_ = name_;
}

void SelectDialogModel::setDefault() {
    st_.opt.userDefaultSys = !rows_.empty() && rows_[0].selected;
    std::size_t i = 0;
    for (clsCustom& g : st_.opt.groups) {
        ++i;
        // Groups without a matching row are set to not default.
        g.Default(i < rows_.size() && rows_[i].selected);
    }
    Options_Save(st_);
}

void SelectDialogModel::backup() {
    st_.main.bakDesc = name_;
    st_.main.includeSystem = !rows_.empty() && rows_[0].selected;
    std::size_t i = 0;
    for (clsCustom& g : st_.opt.groups) {
        ++i;
        g.Use(i < rows_.size() && rows_[i].selected);
    }
}

void SelectDialogModel::close() { st_.mbCancel = true; }

}  // namespace tess
