#pragma once
// The "Schedule" page of the options dialog: which of the three ways to start the
// program without the user exist (System Agent task = a line of the user's crontab,
// StartUp shortcut = XDG autostart entry, Desktop shortcut), the two dialogs behind
// its "Schedule..." buttons, and putting the user's choices into effect on OK.
// Nothing outside the program changes before ApplySchedule; DiscardScheduleChanges
// forgets what the two dialogs edited.

#include <string>

namespace tess {

class Ui;
struct ProgramState;

// The three "Add Tessaron to" boxes.
struct ScheduleChecks {
    bool systemAgent = false;
    bool startUp = false;
    bool desktop = false;
    bool systemAgentAvailable = true;  // false: box disabled, its "Schedule..." unavailable
    std::string systemAgentNote;       // why it is unavailable, or why its task would not start
};

// Options dialog opening: reads the task and the shortcuts as they are now and
// remembers them, so that ApplySchedule changes only what the user changed.
ScheduleChecks InitScheduleChecks(ProgramState& st);
// InitScheduleChecks' System Agent step: finds crontab and reads the program's task
// into the task record (the defaults when there is none). False when the System
// Agent cannot be used; `whyNot` then says why. When it can be used but no cron
// daemon would start the task, `whyNot` says so too. `taskExists` tells whether there is one.
bool InitSystemAgent(ProgramState& st, bool& taskExists, std::string& whyNot);
// Options dialog OK, its last step: shortcuts, StartUp options, task. Every failure
// is reported; false when any failed.
bool ApplySchedule(ProgramState& st, Ui& ui, const ScheduleChecks& chosen);
// Options dialog Cancel: the task record and the StartUp options as at opening.
void DiscardScheduleChanges(ProgramState& st);

}  // namespace tess
