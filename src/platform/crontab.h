#pragma once
// The System Agent on this host: the user's crontab, reached only through the
// `crontab` program (started without a shell, argv only). A task is one line of
// the table, tagged so that the program finds its own line again:
//
//   M H * * DAYS TESSARON_HOME='<program folder>' '<executable>' /b # Tessaron Backup
//
// DAYS is "*" or a comma list of 0 (Sunday) .. 6. The command is /bin/sh text; in
// the table every "%" is written "\%", since cron turns a bare one into a line
// break. A line is the program's own when it carries the tag and names its program
// folder; every other line of the table is written back byte for byte (a last line
// without its line end gets one, which cron needs).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tess::platform {

namespace fs = std::filesystem;

// The comment that ends each of the program's lines.
constexpr const char* kCronTag = "# Tessaron Backup";

// The crontab program found on $PATH (/usr/bin:/bin when PATH is unset); empty
// when there is none.
fs::path findCrontabProgram();

// Whether anything runs the users' tables: a cron daemon among the processes listed
// under procRoot (by the names cron, crond, fcron and bcron-sched), or one of the
// given systemd-cron generators, which turn the tables into timers. True when the
// list cannot tell: no /proc, or one that hides other users' processes (no entry for
// process 1), so that no one is warned wrongly.
bool cronRunsTables(const fs::path& procRoot, const std::vector<fs::path>& generators);
// The same on this host.
bool cronRunsTables();

// How one run of crontab went.
struct CrontabResult {
    bool ok = false;
    std::string table;       // `crontab -l`: the user's table, empty when there is none
    std::string startError;  // the program could not be started: the system's description
    int exitStatus = 0;      // else its exit status, or
    int signal = 0;          // the signal that ended it
    std::string errorText;   // what it wrote to its standard error
};

// `crontab -l`. Only "no crontab for <user>" counts as an empty table; any other
// failure is an error, so that a table that could not be read is never replaced.
CrontabResult readCrontab(const fs::path& crontabProgram);
// `crontab -` with the table on its standard input (an unlinked owner-only file,
// since a table may hold secrets).
CrontabResult writeCrontab(const fs::path& crontabProgram, const std::string& table);

// Days as letters "A" Sunday .. "G" Saturday, a start time.
struct CronSchedule {
    std::string days = "ABCDEFG";
    int hour = 8;
    int minute = 0;
};

// The shell command that starts `executable` on `programFolder` with `arguments`
// (switches of the program: letters, digits, blanks and "/" only). nullopt when a
// path holds a line break, which no crontab line can carry.
std::optional<std::string> cronCommand(const fs::path& programFolder, const fs::path& executable,
                                       const std::string& arguments);

// The table line of a task, without its line end.
std::string cronLine(const CronSchedule& when, const std::string& command);

// The command of a table line as cron hands it to the shell ("\%" back to "%").
// nullopt for blank, comment and variable lines.
std::optional<std::string> cronLineCommand(const std::string& line);

// The schedule of the program's line for `programFolder`, nullopt when the table
// has none. Fields that are not plain numbers or day lists keep `preset`'s values.
std::optional<CronSchedule> findCronTask(const std::string& table, const fs::path& programFolder,
                                         const CronSchedule& preset = {});

// The first of the program's lines for `programFolder`, without its line end.
std::optional<std::string> findCronLine(const std::string& table, const fs::path& programFolder);

// The table with the program's lines for `programFolder` removed and, when
// `newLine` is given, that line added at the end (or in place of the first of them).
std::string replaceCronTask(const std::string& table, const fs::path& programFolder,
                            const std::optional<std::string>& newLine);

}  // namespace tess::platform
