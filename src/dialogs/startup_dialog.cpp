/*
 * Edits the StartUp options through a working copy: the constructor reads StartOpt, StartXDays,
 * StartDelay and StartWDay into a choice, two text boxes and a weekday. The setters change that
 * copy and mark it dirty, and apply checks both boxes before writing everything back at once.
 * Captions come from the string resources through the shared Ui. OpenStartUpOptionsDialog builds a
 * model over the program's record and hands it to the Ui, and within this file only apply writes
 * to the record.
 */
#include "dialogs/startup_dialog.h"

#include "options/startup_options.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

StartUpDialogModel::StartUpDialogModel(StartUpOptions& record, Ui& ui, DateTime today)
    : record_(record), ui_(ui), today_(today) {
    // Each of the letters A to D found in StartOpt sets the choice, so the last one wins: "ad"
    // becomes "AD", A picks EveryTime and then D replaces it with EveryNDays. With none of the
    // letters the default EveryTime stays.
    const std::string opt = toUpper(record_.StartOpt);
    for (int i = 0; i < 4; ++i)
        if (opt.find(static_cast<char>('A' + i)) != std::string::npos) choice_ = static_cast<StartChoice>(i);
    days_ = std::to_string(record_.StartXDays);
    delay_ = std::to_string(record_.StartDelay);
    // A weekday outside 1 to 7 (0 or 9, say) falls back to 2, the value the member starts with.
    weekday_ = record_.StartWDay >= 1 && record_.StartWDay <= 7 ? record_.StartWDay : 2;
}

std::string StartUpDialogModel::title() const { return Res(ui_, sid::StartUpOptionsTitle); }
std::string StartUpDialogModel::frameCaption() const { return Res(ui_, sid::RunAtStartUp); }
std::string StartUpDialogModel::choiceCaption(StartChoice c) const {
    // The four choice captions are consecutive string ids from StartEveryTime: Weekly (2) reads
    // StartEveryTime + 2.
    return Res(ui_, sid::StartEveryTime + static_cast<int>(c));
}
std::string StartUpDialogModel::daysRangeCaption() const {
    return Res(ui_, sid::DaysRange, {{"|1", std::to_string(kMaxDays)}});
}
std::string StartUpDialogModel::delayCaption() const { return Res(ui_, sid::StartUpDelayLabel); }
std::string StartUpDialogModel::delayRangeCaption() const {
    return Res(ui_, sid::SecondsRange, {{"|1", std::to_string(kMaxDelay)}});
}
std::string StartUpDialogModel::okCaption() const { return Res(ui_, sid::Ok); }
std::string StartUpDialogModel::cancelCaption() const { return Res(ui_, sid::Cancel); }

void StartUpDialogModel::setChoice(StartChoice c) {
    choice_ = c;
    dirty_ = true;
}

void StartUpDialogModel::setDaysText(const std::string& text) {
    days_ = text;
    choice_ = StartChoice::EveryNDays;
    dirty_ = true;
}

void StartUpDialogModel::setDelayText(const std::string& text) {
    delay_ = text;
    dirty_ = true;
}

void StartUpDialogModel::setWeekday(int weekday) {
    weekday_ = weekday;
    choice_ = StartChoice::Weekly;
    dirty_ = true;
}

bool StartUpDialogModel::validate(const std::string& text, int lo, int hi, int titleId, Field field, int& value) {
    auto v = wholeNumber(text);
    // Text that is no whole number and a number out of range get the same message: "12" in the
    // days box names the range 1 to 10, under the title given by titleId.
    if (!v || *v < lo || *v > hi) {
        // Set before the message, so the caller can move the focus to the box to correct.
        focus_ = field;
        ui_.message(Res(ui_, sid::NumberRange, {{"|1", std::to_string(lo)}, {"|2", std::to_string(hi)}}),
                    Res(ui_, titleId), Buttons::Ok, Icon::Exclamation);
        return false;
    }
    value = static_cast<int>(*v);
    return true;
}

bool StartUpDialogModel::apply() {
    focus_ = Field::None;
    // Nothing edited: OK closes without touching the record or its changed flag.
    if (!dirty_) return true;
    int days = 0, delay = 0;
    // Both boxes are checked whatever the choice, the days box first, so its error is the one
    // reported when both are wrong; nothing is written until both pass.
    if (!validate(days_, 1, kMaxDays, sid::EveryXDaysTitle, Field::Days, days)) return false;
    if (!validate(delay_, 0, kMaxDelay, sid::DelayTimeTitle, Field::Delay, delay)) return false;
    // The choice goes back as its single letter: EveryNDays (3) is stored as "D".
    record_.StartOpt = std::string(1, static_cast<char>('A' + static_cast<int>(choice_)));
    record_.StartXDays = static_cast<std::int16_t>(days);
    record_.StartDelay = static_cast<std::int16_t>(delay);
    record_.StartWDay = static_cast<std::int16_t>(weekday_);
    // The same interval the next start derives, so that the record is consistent.
    record_.interval = StartUpInterval(record_, today_);
    record_.changed = true;
    return true;
}

void OpenStartUpOptionsDialog(ProgramState& st, Ui& ui) {
    // The model edits st.startOpts in place and counts from the current moment as today.
    StartUpDialogModel model(st.startOpts, ui);
    ui.startUpDialog(model);
}

}  // namespace tess
