/*
 * Backs the System Agent options dialog with a working copy of the task. The constructor turns the
 * task's day letters ('A' for the first day through 'G' for the seventh) into seven flags and its
 * hour and minute into "h:mm AM" text, and the setters mark the copy changed. accept() rebuilds
 * the letter string and parses the typed time before writing both back to the task. OpenSageDialog
 * builds the model over the program's task and hands it to the Ui.
 */
#include "dialogs/sage_dialog.h"

#include <cctype>

#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

namespace {

// Digits from `i`, at most two; nullopt when there are none.
std::optional<int> twoDigits(const std::string& t, std::size_t& i) {
    // Reads at most two digits, so "123" yields 12 and leaves i on the 3, which parseTime later
    // rejects as an unknown suffix.
    std::size_t start = i;
    int v = 0;
    while (i < t.size() && i - start < 2 && std::isdigit(static_cast<unsigned char>(t[i]))) v = v * 10 + (t[i++] - '0');
    if (i == start) return std::nullopt;
    return v;
}

}  // namespace

SageDialogModel::SageDialogModel(SageTask& task, Ui& ui) : task_(task), ui_(ui) {
    for (int i = 0; i < 7; ++i)
        days_[static_cast<std::size_t>(i)] = task_.days.find(static_cast<char>('A' + i)) != std::string::npos;
    time_ = formatTime(task_.hour, task_.minute);
}

std::string SageDialogModel::title() const { return Res(ui_, sid::SageTitle); }
std::string SageDialogModel::daysCaption() const { return Res(ui_, sid::SageWhichDays); }
std::string SageDialogModel::timeCaption() const { return Res(ui_, sid::SageStartTime); }
std::string SageDialogModel::dayCaption(int i) const { return Res(ui_, sid::Sunday + i); }
std::string SageDialogModel::okCaption() const { return Res(ui_, sid::Ok); }
std::string SageDialogModel::cancelCaption() const { return Res(ui_, sid::Cancel); }

void SageDialogModel::setDay(int i, bool on) {
    days_[static_cast<std::size_t>(i)] = on;
    changed_ = true;
}

void SageDialogModel::setStartTime(const std::string& text) {
    time_ = text;
    changed_ = true;
}

bool SageDialogModel::accept() {
    focus_ = Field::None;
    // An untouched dialog closes without any validation, even when the stored task has no day
    // letters.
    if (!changed_) return true;
    std::string days;
    for (int i = 0; i < 7; ++i)
        if (days_[static_cast<std::size_t>(i)]) days += static_cast<char>('A' + i);
    if (days.empty()) {
        focus_ = Field::Days;
        ui_.message(Res(ui_, sid::SelectOneDay), Res(ui_, sid::DailyErrorTitle), Buttons::Ok, Icon::Exclamation);
        return false;
    }
    // Keeping the previous time without a word would let the user believe the typed
    // one was taken.
    auto time = parseTime(time_);
    // A refused accept leaves the task record untouched; only focus_ tells the window which field
    // to correct.
    if (!time) {
        focus_ = Field::Time;
        ui_.message(Res(ui_, sid::StartTimeInvalid), Res(ui_, sid::SageTitle), Buttons::Ok, Icon::Exclamation);
        return false;
    }
    task_.days = days;
    task_.hour = static_cast<std::int16_t>(time->first);
    task_.minute = static_cast<std::int16_t>(time->second);
    task_.changed = true;
    return true;
}

std::string SageDialogModel::formatTime(int hour, int minute) {
    // Midnight and noon show as 12: hour 0 with minute 5 gives "12:05 AM", and hour 13 gives "1:05
    // PM".
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    std::string mm = (minute < 10 ? "0" : "") + std::to_string(minute);
    return std::to_string(h12) + ":" + mm + (hour < 12 ? " AM" : " PM");
}

std::optional<std::pair<int, int>> SageDialogModel::parseTime(const std::string& text) {
    std::string t = toUpper(trimAll(text));
    std::size_t i = 0;
    auto hour = twoDigits(t, i);
    if (!hour) return std::nullopt;
    int minute = 0;
    const bool colon = i < t.size() && t[i] == ':';
    if (colon) {
        ++i;
        std::size_t from = i;
        auto m = twoDigits(t, i);
        // Minutes need exactly two digits, so "8:5" fails while "8:05" passes.
        if (!m || i - from != 2) return std::nullopt;
        minute = *m;
        if (i < t.size() && t[i] == ':') {
            ++i;
            from = i;
            auto s = twoDigits(t, i);
            // Seconds are range-checked but then dropped.
            if (!s || i - from != 2 || *s > 59) return std::nullopt;
        }
    }
    while (i < t.size() && t[i] == ' ') ++i;
    std::string suffix = t.substr(i);
    if (minute > 59) return std::nullopt;
    if (suffix.empty()) {
        // A colon is required when there is no suffix, so "20" fails while "20:05" gives 20 and 5.
        if (!colon || *hour > 23) return std::nullopt;
        return std::pair{*hour, minute};
    }
    bool pm = suffix == "PM" || suffix == "P";
    bool am = suffix == "AM" || suffix == "A";
    if ((!pm && !am) || *hour < 1 || *hour > 12) return std::nullopt;
    // "12 AM" gives hour 0, "12:30 PM" gives 12 and 30, and "8 P" gives 20.
    return std::pair{*hour % 12 + (pm ? 12 : 0), minute};
}

void OpenSageDialog(ProgramState& st, Ui& ui) {
    SageDialogModel model(st.sage, ui);
    ui.sageDialog(model);
}

}  // namespace tess
