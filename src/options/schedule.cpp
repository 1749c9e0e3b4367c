#include "options/schedule.h"

#include <filesystem>
#include <system_error>

#include "options/startup_options.h"
#include "platform/crontab.h"
#include "platform/shortcuts.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/ui.h"

namespace tess {

namespace {

namespace fs = std::filesystem;

// The switch of a System Agent run: a backup of the scheduled kind, at once.
constexpr const char* kTaskArguments = "/b";

// Only an entry that starts this program folder is ours to show and to change.
bool shortcutExists(ProgramState& st, const std::string& dos) { return !dos.empty() && OwnLink(st, dos); }

void reportError(Ui& ui, const std::string& text, int titleId) {
    ui.message(text, Res(ui, titleId), Buttons::Ok, Icon::Exclamation);
}

// What went wrong with crontab, as a line for a message.
std::string crontabFailure(Ui& ui, const platform::CrontabResult& r) {
    if (!r.startError.empty()) return Res(ui, sid::CrontabNotStarted) + " " + r.startError;
    if (!r.errorText.empty()) return r.errorText;
    if (r.signal) return Res(ui, sid::CrontabSignal, {{"|1", std::to_string(r.signal)}});
    return Res(ui, sid::CrontabExitStatus, {{"|1", std::to_string(r.exitStatus)}});
}

fs::path executableOf(const ProgramState& st) {
    return st.shortcuts.target.empty() ? st.machine.programFolderHost() / platform::kProgramFile : st.shortcuts.target;
}

// SageAdd: the task with the record's days and time, in place of the program's
// line or added. The user's other lines stay as they are.
bool SageAdd(ProgramState& st, Ui& ui, const fs::path& crontab) {
    const fs::path folder = st.machine.programFolderHost();
    auto command = platform::cronCommand(folder, executableOf(st), kTaskArguments);
    if (!command) {
        reportError(ui, Res(ui, sid::FolderNotSchedulable, {{"|1", folder.string()}}), sid::SchedulingErrorTitle);
        return false;
    }
    platform::CrontabResult read = platform::readCrontab(crontab);
    if (!read.ok) {
        reportError(ui, Res(ui, sid::CrontabUnreadable) + "\n" + crontabFailure(ui, read), sid::SchedulingErrorTitle);
        return false;
    }
    // Left as it is when nothing was changed and it still starts this executable,
    // so that a schedule the user wrote by hand is not put into the program's form.
    if (!st.sage.changed) {
        if (auto line = platform::findCronLine(read.table, folder))
            if (platform::cronLineCommand(*line) == *command + " " + platform::kCronTag) return true;
    }
    platform::CronSchedule when;
    when.days = st.sage.days.empty() ? std::string("ABCDEFG") : st.sage.days;
    when.hour = st.sage.hour;
    when.minute = st.sage.minute;
    const std::string table = platform::replaceCronTask(read.table, folder, platform::cronLine(when, *command));
    if (table == read.table) return true;
    platform::CrontabResult written = platform::writeCrontab(crontab, table);
    if (!written.ok) {
        reportError(ui, Res(ui, sid::CrontabNotSaved) + "\n" + crontabFailure(ui, written), sid::SchedulingErrorTitle);
        return false;
    }
    return true;
}

// SageDelete: the program's line goes, nothing else.
bool SageDelete(ProgramState& st, Ui& ui, const fs::path& crontab) {
    const fs::path folder = st.machine.programFolderHost();
    platform::CrontabResult read = platform::readCrontab(crontab);
    if (!read.ok) {
        reportError(ui, Res(ui, sid::CrontabUnreadable) + "\n" + crontabFailure(ui, read), sid::SchedulingErrorTitle);
        return false;
    }
    if (!platform::findCronTask(read.table, folder)) return true;
    platform::CrontabResult written =
        platform::writeCrontab(crontab, platform::replaceCronTask(read.table, folder, std::nullopt));
    if (!written.ok) {
        reportError(ui, Res(ui, sid::CrontabNotSaved) + "\n" + crontabFailure(ui, written), sid::SchedulingErrorTitle);
        return false;
    }
    return true;
}

bool makeShortcut(ProgramState& st, Ui& ui, const std::string& file, const std::string& name,
                  const std::string& arguments) {
    std::string error;
    if (auto other = ForeignLinkFolder(st, file)) {
        reportError(ui, Res(ui, sid::ShortcutNotCreated, {{"|1", file}}) + "\n" +
                            Res(ui, sid::ShortcutOfOtherFolder, {{"|1", *other}}),
                    sid::FileErrorTitle);
        return false;
    }
    if (MakeLink(st, file, name, executableOf(st).string(), arguments, &error)) return true;
    reportError(ui, Res(ui, sid::ShortcutNotCreated, {{"|1", file}}) + "\n" + error, sid::FileErrorTitle);
    return false;
}

bool deleteShortcut(ProgramState& st, Ui& ui, const std::string& file) {
    if (ForeignLinkFolder(st, file)) return true;
    auto host = st.machine.toHost(file);
    std::error_code ec;
    if (host) fs::remove(*host, ec);
    if (!ec) return true;
    reportError(ui, Res(ui, sid::ShortcutNotDeleted, {{"|1", file}}) + "\n" + ec.message(), sid::FileErrorTitle);
    return false;
}


}  // namespace

bool InitSystemAgent(ProgramState& st, bool& taskExists, std::string& whyNot) {
    st.sage = SageTask{};
    taskExists = false;
    whyNot.clear();
    const fs::path crontab = platform::findCrontabProgram();
    if (crontab.empty()) {
        whyNot = Res(st.ui, sid::NoCrontabProgram);
        return false;
    }
    platform::CrontabResult read = platform::readCrontab(crontab);
    if (!read.ok) {
        // Nothing may be written over a table that could not be read.
        whyNot = Res(st.ui, sid::CrontabUnreadable) + "\n" + crontabFailure(st.ui, read);
        return false;
    }
    // Usable, but nothing would start the task yet: said beside the box.
    if (!platform::cronRunsTables()) whyNot = Res(st.ui, sid::NoCronDaemon);
    platform::CronSchedule preset;
    if (auto task = platform::findCronTask(read.table, st.machine.programFolderHost(), preset)) {
        taskExists = true;
        st.sage.days = task->days;
        st.sage.hour = static_cast<std::int16_t>(task->hour);
        st.sage.minute = static_cast<std::int16_t>(task->minute);
    }
    return true;
}

ScheduleChecks InitScheduleChecks(ProgramState& st) {
    ScheduleChecks checks;
    ScheduleOpening& at = st.scheduleOpening;
    at.startUp = checks.startUp = shortcutExists(st, st.shortcuts.startUpShortcut);
    at.desktop = checks.desktop = shortcutExists(st, st.shortcuts.desktopShortcut);
    bool taskExists = false;
    at.agentAvailable = checks.systemAgentAvailable = InitSystemAgent(st, taskExists, checks.systemAgentNote);
    at.task = checks.systemAgent = taskExists;
    LoadStartUpOptions(st);
    st.startOpts.changed = false;
    at.startDelay = st.startOpts.StartDelay;
    at.startOpts = st.startOpts;
    at.sage = st.sage;
    return checks;
}

bool ApplySchedule(ProgramState& st, Ui& ui, const ScheduleChecks& chosen) {
    const ScheduleOpening& at = st.scheduleOpening;
    StartUpOptions& so = st.startOpts;
    const ShortcutPaths& sc = st.shortcuts;
    bool ok = true;

    // StartUp shortcut. One that cannot be read or holds no countdown ("/b" alone
    // starts a backup at every login without the due test) is rewritten as well.
    const bool optionsEdited = so.changed;
    const std::string startArgs = "/b /d" + std::to_string(so.StartDelay);
    if (chosen.startUp != at.startUp) {
        if (chosen.startUp) {
            if (makeShortcut(st, ui, sc.startUpShortcut, kStartUpShortcutName, startArgs)) so.rewriteShortcut = false;
            else ok = false;
        } else {
            ok &= deleteShortcut(st, ui, sc.startUpShortcut);
        }
    } else if (chosen.startUp && (so.StartDelay != at.startDelay || so.changed || so.rewriteShortcut)) {
        // Written over in one step: a failed write leaves the old shortcut.
        if (makeShortcut(st, ui, sc.startUpShortcut, kStartUpShortcutName, startArgs)) {
            so.changed = false;
            so.rewriteShortcut = false;
        } else {
            ok = false;
        }
    }
    if (optionsEdited) SaveStartUpOptions(st);
    so.changed = false;

    if (chosen.desktop != at.desktop) {
        ok &= chosen.desktop ? makeShortcut(st, ui, sc.desktopShortcut, kDesktopShortcutName, "") : deleteShortcut(st, ui, sc.desktopShortcut);
    }

    if (at.agentAvailable) {
        const fs::path crontab = platform::findCrontabProgram();
        if (crontab.empty()) {
            if (chosen.systemAgent) {
                reportError(ui, Res(ui, sid::NoCrontabProgram), sid::SchedulingErrorTitle);
                ok = false;
            }
        } else if (chosen.systemAgent) {
            ok &= SageAdd(st, ui, crontab);
        } else if (at.task) {
            ok &= SageDelete(st, ui, crontab);
        }
    }
    st.sage.changed = false;
    return ok;
}

void DiscardScheduleChanges(ProgramState& st) {
    st.startOpts = st.scheduleOpening.startOpts;
    st.sage = st.scheduleOpening.sage;
}

}  // namespace tess
