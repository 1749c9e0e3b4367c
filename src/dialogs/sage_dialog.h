#pragma once
// frmSage without a display: the System Agent task's days and start time as a
// working copy of the task record. OK (accept) validates and stores into the
// record; Cancel leaves the record as it was.

#include <array>
#include <optional>
#include <string>

namespace tess {

class Ui;
struct SageTask;

class SageDialogModel {
public:
    SageDialogModel(SageTask& task, Ui& ui);

    std::string title() const;          // "System Agent Options"
    std::string daysCaption() const;    // "Which Days"
    std::string timeCaption() const;    // "Start Time:"
    std::string dayCaption(int i) const;  // "Sunday" (0) .. "Saturday" (6)
    std::string okCaption() const;
    std::string cancelCaption() const;

    bool day(int i) const { return days_[static_cast<std::size_t>(i)]; }
    void setDay(int i, bool on);
    const std::string& startTime() const { return time_; }
    void setStartTime(const std::string& text);
    bool changed() const { return changed_; }

    // OK: true closes the dialog. Unchanged: nothing is stored. No day: "Daily
    // Error". A text that is no time of day: a message, the dialog stays open.
    bool accept();
    enum class Field { None, Days, Time };
    // After a refused accept: where the user has to correct.
    Field focusField() const { return focus_; }

    // "h:mm AM" of a time; the time of a text ("8:05 PM", "20:05", "8 pm",
    // seconds allowed), nullopt when it is none.
    static std::string formatTime(int hour, int minute);
    static std::optional<std::pair<int, int>> parseTime(const std::string& text);

private:
    SageTask& task_;
    Ui& ui_;
    std::array<bool, 7> days_{};
    std::string time_;
    bool changed_ = false;
    Field focus_ = Field::None;
};

struct ProgramState;

// cmdSchedule(0): frmSage over the task record.
void OpenSageDialog(ProgramState& st, Ui& ui);

}  // namespace tess
