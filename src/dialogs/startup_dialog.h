#pragma once
// frmStartUp without a display: how often a run from the StartUp shortcut makes a
// backup and how long its countdown lasts, as a working copy of the StartUp
// options. OK (apply) validates both boxes and stores into the record, marking it
// changed; Cancel leaves the record as it was.

#include <string>

#include "util/date_time.h"

namespace tess {

class Ui;
struct StartUpOptions;

// The option buttons; each stands for the StartOpt letter "A" + its value.
enum class StartChoice { EveryTime = 0, Daily = 1, Weekly = 2, EveryNDays = 3 };

class StartUpDialogModel {
public:
    static constexpr int kMaxDays = 10;
    static constexpr int kMaxDelay = 999;

    // today: the day the derived interval of a weekly choice is counted from.
    StartUpDialogModel(StartUpOptions& record, Ui& ui, DateTime today = DateTime::now());

    std::string title() const;          // "StartUp Options"
    std::string frameCaption() const;   // "Run at StartUp"
    std::string choiceCaption(StartChoice c) const;
    std::string daysRangeCaption() const;   // "days (1-10)"
    std::string delayCaption() const;       // "StartUp Delay:"
    std::string delayRangeCaption() const;  // " sec (0-999)"
    std::string okCaption() const;
    std::string cancelCaption() const;

    StartChoice choice() const { return choice_; }
    const std::string& daysText() const { return days_; }
    const std::string& delayText() const { return delay_; }
    int weekday() const { return weekday_; }  // 1 Sunday .. 7 Saturday

    // The user's edits. Typing in the days box chooses "Every", picking a weekday
    // chooses "Weekly".
    void setChoice(StartChoice c);
    void setDaysText(const std::string& text);
    void setDelayText(const std::string& text);
    void setWeekday(int weekday);
    bool dirty() const { return dirty_; }

    enum class Field { None, Days, Delay };
    // OK: true closes the dialog. False: a message was shown and focusField()
    // names the box to correct.
    bool apply();
    Field focusField() const { return focus_; }

private:
    bool validate(const std::string& text, int lo, int hi, int titleId, Field field, int& value);

    StartUpOptions& record_;
    Ui& ui_;
    DateTime today_;
    StartChoice choice_ = StartChoice::EveryTime;
    std::string days_, delay_;
    int weekday_ = 2;
    bool dirty_ = false;
    Field focus_ = Field::None;
};

struct ProgramState;

// cmdSchedule(1): frmStartUp over the StartUp options.
void OpenStartUpOptionsDialog(ProgramState& st, Ui& ui);

}  // namespace tess
