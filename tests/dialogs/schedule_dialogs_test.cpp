// The StartUp options dialog and the System Agent dialog as models: working
// copies that reach their records only through OK.

#include <gtest/gtest.h>

#include "dialogs/sage_dialog.h"
#include "dialogs/startup_dialog.h"
#include "settings/state.h"
#include "support/scripted_ui.h"

namespace tess {
namespace {

// Tests two dialog models that each edit a working copy of a live record, with a scripted UI that
// records message boxes instead of showing them. The StartUp model is built from a StartUpOptions
// record, the UI and an optional fixed date, and is edited through setters; only apply() writes
// back, and dropping the model writes nothing. The System Agent model does the same over a
// SageTask, with accept() as the commit and a static parseTime that is also tested directly. A
// refused commit is seen through ui.messages and focusField().
const DateTime kWednesday = DateTime::fromFields(2024, 1, 3, 10, 0);

// Each test gets a fresh record: every-N-days, 3 days, a 30 second delay, weekday 2 and interval
// 3.
class StartUpDialogTest : public ::testing::Test {
protected:
    test::ScriptedUi ui;
    StartUpOptions record = [] {
        StartUpOptions o;
        o.StartOpt = "D";
        o.StartXDays = 3;
        o.StartDelay = 30;
        o.StartWDay = 2;
        o.interval = 3;
        return o;
    }();
};

// StartOpt letters are read in either case, so "b" means Daily, and an empty option falls back to
// EveryTime. The number boxes show the stored values whatever option is chosen.
TEST_F(StartUpDialogTest, OpensOnTheRecord) {
    struct Case {
        const char* opt;
        StartChoice choice;
    } cases[] = {{"A", StartChoice::EveryTime}, {"b", StartChoice::Daily}, {"c", StartChoice::Weekly},
                 {"D", StartChoice::EveryNDays}, {"", StartChoice::EveryTime}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opt);
        record.StartOpt = c.opt;
        StartUpDialogModel m(record, ui, kWednesday);
        EXPECT_EQ(m.choice(), c.choice);
        EXPECT_EQ(m.daysText(), "3");
        EXPECT_EQ(m.delayText(), "30");
        EXPECT_EQ(m.weekday(), 2);
        EXPECT_FALSE(m.dirty());
    }
    // The date argument can be left out, since the captions and title do not depend on it.
    StartUpDialogModel m(record, ui);
    EXPECT_EQ(m.title(), "StartUp Options");
    EXPECT_EQ(m.daysRangeCaption(), "days (1-10)");
    EXPECT_EQ(m.delayRangeCaption(), " sec (0-999)");
    EXPECT_EQ(m.choiceCaption(StartChoice::EveryNDays), "Every");
}

// An OK with no edits returns true but does not raise changed, and it never lowers a changed flag
// that is already set.
TEST_F(StartUpDialogTest, OkWithoutAChangeWritesNothing) {
    record.StartXDays = 3;
    StartUpDialogModel m(record, ui, kWednesday);
    EXPECT_TRUE(m.apply());
    EXPECT_FALSE(record.changed);
    record.changed = true;  // set by an earlier visit: stays
    StartUpDialogModel again(record, ui, kWednesday);
    EXPECT_TRUE(again.apply());
    EXPECT_TRUE(record.changed);
    EXPECT_TRUE(ui.messages.empty());
}

// Both boxes are validated even when the chosen option does not use them, so EveryTime with an
// empty days box is still refused.
TEST_F(StartUpDialogTest, BothBoxesAreCheckedWhateverIsChosen) {
    using F = StartUpDialogModel::Field;
    struct Case {
        StartChoice choice;
        const char *days, *delay;
        F focus;  // None: accepted
        const char *text, *title;
    } cases[] = {
        {StartChoice::EveryNDays, "11", "30", F::Days, "Must be a number from 1-10.", "Every X Days"},
        {StartChoice::EveryNDays, "0", "30", F::Days, "Must be a number from 1-10.", "Every X Days"},
        {StartChoice::Daily, "x", "30", F::Days, "Must be a number from 1-10.", "Every X Days"},
        {StartChoice::EveryTime, "", "30", F::Days, "Must be a number from 1-10.", "Every X Days"},
        {StartChoice::Daily, "5", "1000", F::Delay, "Must be a number from 0-999.", "Delay Time"},
        {StartChoice::Daily, "5", "-1", F::Delay, "Must be a number from 0-999.", "Delay Time"},
        {StartChoice::Daily, "5", "2.5", F::Delay, "Must be a number from 0-999.", "Delay Time"},
        {StartChoice::Daily, " 10 ", "0", F::None, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.days) + " / " + c.delay);
        // Copied so each case can show that a refused OK wrote nothing.
        StartUpOptions before = record;
        // The UI lives across loop cases, so old messages must be cleared first.
        ui.messages.clear();
        StartUpDialogModel m(record, ui, kWednesday);
        m.setDaysText(c.days);
        m.setDelayText(c.delay);
        m.setChoice(c.choice);
        const bool ok = m.apply();
        EXPECT_EQ(ok, c.focus == F::None);
        EXPECT_EQ(m.focusField(), c.focus);
        if (c.focus == F::None) {
            EXPECT_TRUE(ui.messages.empty());
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.text);
        EXPECT_EQ(ui.messages[0].title, c.title);
        EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
        EXPECT_EQ(record.StartDelay, before.StartDelay) << "a refused OK leaves the record alone";
        EXPECT_EQ(record.StartOpt, before.StartOpt);
        EXPECT_FALSE(record.changed);
    }
}

// Typing a day count switches to EveryNDays and picking a weekday switches to Weekly.
TEST_F(StartUpDialogTest, TypingAndPickingChooseTheirOption) {
    StartUpDialogModel m(record, ui, kWednesday);
    m.setChoice(StartChoice::Daily);
    m.setDaysText("4");
    EXPECT_EQ(m.choice(), StartChoice::EveryNDays);
    m.setWeekday(6);
    EXPECT_EQ(m.choice(), StartChoice::Weekly);
    m.setDelayText("45");
    EXPECT_EQ(m.choice(), StartChoice::Weekly) << "the delay belongs to every option";
}

// OK writes every field, even those the chosen option ignores, such as StartXDays 7 for EveryTime.
// The interval is 0 for EveryTime, 1 for Daily and the day count for EveryNDays. For Weekly it
// comes from the fixed date: weekday 2 gives 3 and weekday 4 gives 1.
TEST_F(StartUpDialogTest, OkStoresTheChoiceAndItsInterval) {
    struct Case {
        StartChoice choice;
        int weekday;
        const char* opt;
        int interval;
    } cases[] = {
        {StartChoice::EveryTime, 2, "A", 0},
        {StartChoice::Daily, 2, "B", 1},
        {StartChoice::Weekly, 2, "C", 3},  // Monday, counted from a Wednesday
        {StartChoice::Weekly, 4, "C", 1},
        {StartChoice::EveryNDays, 2, "D", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opt);
        // Lowered each pass so that every case shows apply() raising it again.
        record.changed = false;
        StartUpDialogModel m(record, ui, kWednesday);
        m.setDaysText("7");
        m.setWeekday(c.weekday);
        m.setChoice(c.choice);
        m.setDelayText("120");
        ASSERT_TRUE(m.apply());
        // The option is stored as an upper-case letter from A to D, whatever case it was read in.
        EXPECT_EQ(record.StartOpt, c.opt);
        EXPECT_EQ(record.StartXDays, 7);
        EXPECT_EQ(record.StartDelay, 120);
        EXPECT_EQ(record.StartWDay, c.weekday);
        EXPECT_EQ(record.interval, c.interval);
        EXPECT_TRUE(record.changed);
    }
}

// The inner scope destroys the model before the checks, which shows that destruction alone commits
// nothing.
TEST_F(StartUpDialogTest, CancelLeavesTheRecord) {
    const StartUpOptions before = record;
    {
        StartUpDialogModel m(record, ui, kWednesday);
        m.setChoice(StartChoice::Daily);
        m.setDelayText("5");
    }
    EXPECT_EQ(record.StartOpt, before.StartOpt);
    EXPECT_EQ(record.StartDelay, before.StartDelay);
    EXPECT_FALSE(record.changed);
}

// A default SageTask starts with all seven days, "ABCDEFG", as the refused accept below shows.
class SageDialogTest : public ::testing::Test {
protected:
    test::ScriptedUi ui;
    SageTask task;
};

// Day letters A to G stand for indexes 0 to 6, Sunday to Saturday, so "BDF" ticks 1, 3 and 5. The
// time is shown on a 12-hour clock with no leading zero: hour 0 reads 12 AM and hour 12 reads 12
// PM.
TEST_F(SageDialogTest, OpensOnTheTasksDaysAndTime) {
    task.days = "BDF";
    struct Case {
        int hour, minute;
        const char* text;
    } cases[] = {{20, 5, "8:05 PM"}, {0, 0, "12:00 AM"}, {12, 30, "12:30 PM"}, {8, 0, "8:00 AM"}};
    for (const auto& c : cases) {
        task.hour = static_cast<std::int16_t>(c.hour);
        task.minute = static_cast<std::int16_t>(c.minute);
        SageDialogModel m(task, ui);
        EXPECT_EQ(m.startTime(), c.text);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(m.day(i), i == 1 || i == 3 || i == 5) << i;
    }
    SageDialogModel m(task, ui);
    EXPECT_EQ(m.title(), "System Agent Options");
    EXPECT_EQ(m.dayCaption(0), "Sunday");
    EXPECT_EQ(m.dayCaption(6), "Saturday");
}

// parseTime returns an optional hour and minute pair. It takes 12-hour text with AM or PM in any
// case, 24-hour text, or an hour alone if it has a suffix, and it drops seconds. It refuses 24:00,
// minute 60, 13 PM, a bare hour, a one-digit minute, words and empty text.
TEST_F(SageDialogTest, ReadsTimesAsTheyAreWritten) {
    struct Case {
        const char* text;
        int hour, minute;  // -1: no time
    } cases[] = {
        {"8:00 AM", 8, 0},   {"8:05 pm", 20, 5}, {"12:00 AM", 0, 0}, {"12:15 PM", 12, 15}, {" 23:59 ", 23, 59},
        {"7 pm", 19, 0},     {"6:30:15", 6, 30}, {"0:00", 0, 0},     {"24:00", -1, 0},     {"8:60", -1, 0},
        {"13:00 PM", -1, 0}, {"8", -1, 0},       {"8:5", -1, 0},     {"noon", -1, 0},      {"", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = SageDialogModel::parseTime(c.text);
        if (c.hour < 0) {
            EXPECT_FALSE(t);
        } else {
            ASSERT_TRUE(t);
            EXPECT_EQ(t->first, c.hour);
            EXPECT_EQ(t->second, c.minute);
        }
    }
}

TEST_F(SageDialogTest, OkStoresDaysAndTimeOnlyWhenValid) {
    {
        SageDialogModel m(task, ui);
        EXPECT_TRUE(m.accept()) << "unchanged";
        EXPECT_FALSE(task.changed);
    }
    {
        SageDialogModel m(task, ui);
        // Unticking every day is refused before any time is looked at.
        for (int i = 0; i < 7; ++i) m.setDay(i, false);
        EXPECT_FALSE(m.accept());
        EXPECT_EQ(m.focusField(), SageDialogModel::Field::Days);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "You must select at least one day.");
        EXPECT_EQ(ui.messages[0].title, "Daily Error");
        EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);

        // The order of ticking does not matter: the stored letters come out sorted as "AG".
        m.setDay(6, true);
        m.setDay(0, true);
        m.setStartTime("25:00");
        EXPECT_FALSE(m.accept());
        EXPECT_EQ(m.focusField(), SageDialogModel::Field::Time);
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[1].text, "The start time must be a time of day, such as 8:00 AM.");
        EXPECT_EQ(task.days, "ABCDEFG") << "refused: the task is as it was";
        EXPECT_FALSE(task.changed);

        m.setStartTime("9:45 PM");
        EXPECT_TRUE(m.accept());
    }
    // Checked after the scope closes, so the values come from accept() and not from destruction.
    EXPECT_EQ(task.days, "AG");
    EXPECT_EQ(task.hour, 21);
    EXPECT_EQ(task.minute, 45);
    EXPECT_TRUE(task.changed);
}

}  // namespace
}  // namespace tess
