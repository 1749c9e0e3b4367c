/*
 * Reads and rewrites the user's crontab by running the crontab program through posix_spawn, and
 * edits the table text so that only this program's own line for one program folder changes.
 * runCrontab carries every run of that program: it puts a given descriptor or /dev/null on its
 * stdin and collects stdout and stderr. The text side parses lines the way cron does, with five
 * time fields or one @ word before a command in which a bare percent sign ends the command. A line
 * counts as its own by its closing tag and an env prefix naming the folder. cronCommand and
 * cronLine build such a line; findCronTask reads it back and replaceCronTask swaps it into the
 * table.
 */
#include "platform/crontab.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

// The process environment, handed as it is to the spawned program.
extern char** environ;

namespace tess::platform {

namespace {

// Own commands run through env, which sets the folder variable for the executable; the same prefix
// marks a line as own.
constexpr const char* kEnvProgram = "/usr/bin/env";

// Owns one descriptor and closes it on reset or destruction; copying is deleted so no descriptor
// is closed twice.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Runs `program args` with stdin from `input` (or /dev/null) and collects both
// outputs; no shell is involved.
CrontabResult runCrontab(const fs::path& program, const std::vector<std::string>& args, int input) {
    CrontabResult r;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the originals out of the child; it gets only the dup2 copies on stdout
    // and stderr, which do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        r.startError = std::strerror(errno);
        return r;
    }
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        r.startError = std::strerror(errno);
        return r;
    }
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    posix_spawn_file_actions_t fa;
    // The posix_spawn calls return an error number rather than setting errno, hence strerror(rc).
    if (int rc = posix_spawn_file_actions_init(&fa)) {
        r.startError = std::strerror(rc);
        return r;
    }
    // Without an input descriptor, stdin reads /dev/null, so the program never waits on the
    // terminal for input.
    int rc = input >= 0 ? posix_spawn_file_actions_adddup2(&fa, input, STDIN_FILENO)
                        : posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_adddup2(&fa, outWrite.fd, STDOUT_FILENO);
    if (!rc) rc = posix_spawn_file_actions_adddup2(&fa, errWrite.fd, STDERR_FILENO);
    // argv[0] is the program's path, followed by args as separate words; no shell splits or
    // expands them.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Each data() pointer stays valid because words is not changed after this point.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (!rc) rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's write ends must close before reading, or the pipes never reach end of file and
    // the loop below would wait forever.
    outWrite.reset();
    errWrite.reset();
    if (rc) {
        r.startError = std::strerror(rc);
        return r;
    }

    std::string out, err;
    // Both pipes are drained together, so a child that fills one pipe's buffer while the other is
    // being read does not stall.
    pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR count too, so a closed pipe is read, returns 0 and is retired;
            // poll ignores entries whose fd is negative.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error retires that stream; open counts the streams still live.
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    // The child is reaped only once both outputs have ended; a failing wait is reported as a start
    // error.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            r.startError = std::strerror(errno);
            return r;
        }
    }
    r.errorText = err;
    // Trailing line ends are stripped so the error text reads as one message.
    while (!r.errorText.empty() && (r.errorText.back() == '\n' || r.errorText.back() == '\r'))
        r.errorText.pop_back();
    // ok only on exit status 0; a signal leaves ok false and exitStatus 0.
    if (WIFEXITED(status)) {
        r.exitStatus = WEXITSTATUS(status);
        r.ok = r.exitStatus == 0;
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    r.table = std::move(out);
    return r;
}

bool isExecutableFile(const fs::path& p) {
    struct stat sb {};
    return ::stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// A word for /bin/sh in single quotes ("'" as '\'').
std::string shellQuote(const std::string& s) {
    // Each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// The start of the program's own commands for one program folder.
std::string commandPrefix(const fs::path& programFolder) {
    // For folder /srv/b this gives /usr/bin/env 'TESSARON_HOME=/srv/b' and a blank; the closing
    // quote keeps /srv/b from matching a line for /srv/bb.
    return std::string(kEnvProgram) + " " + shellQuote("TESSARON_HOME=" + programFolder.string()) + " ";
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Splits off the first `count` blank-separated fields of a line.
bool splitFields(const std::string& line, int count, std::vector<std::string>& fields, std::string& rest) {
    std::size_t i = 0;
    fields.clear();
    for (int f = 0; f < count; ++f) {
        while (i < line.size() && isBlank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (start == i) return false;
        fields.push_back(line.substr(start, i - start));
    }
    while (i < line.size() && isBlank(line[i])) ++i;
    rest = line.substr(i);
    return true;
}

// At most two digits, so signs, blanks and values like 007 are refused before the range check.
std::optional<int> plainNumber(const std::string& s, int lo, int hi) {
    if (s.empty() || s.size() > 2) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// A weekday field: "*", numbers 0-7 (0 and 7 Sunday), three-letter names, ranges
// and steps, comma separated. Letters "A" Sunday .. "G" Saturday, nullopt when
// it is none of these.
std::optional<std::string> cronDays(const std::string& field) {
    static const char* names[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    auto day = [&](const std::string& s) -> std::optional<int> {
        // 7 maps to 0, so both mean Sunday; names must be exactly three letters and match in any
        // case.
        if (auto n = plainNumber(s, 0, 7)) return *n % 7;
        if (s.size() == 3)
            for (int i = 0; i < 7; ++i) {
                bool same = true;
                for (int k = 0; k < 3; ++k)
                    if (std::tolower(static_cast<unsigned char>(s[static_cast<std::size_t>(k)])) != names[i][k])
                        same = false;
                if (same) return i;
            }
        return std::nullopt;
    };
    bool on[7] = {};
    std::size_t start = 0;
    // The <= lets an empty field or a trailing comma yield an empty part, which day() refuses,
    // failing the whole field.
    while (start <= field.size()) {
        std::size_t comma = field.find(',', start);
        std::string part = field.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int step = 1;
        if (auto slash = part.find('/'); slash != std::string::npos) {
            // A step must be 1 to 7 and applies to the part before the slash.
            auto s = plainNumber(part.substr(slash + 1), 1, 7);
            if (!s) return std::nullopt;
            step = *s;
            part = part.substr(0, slash);
        }
        int from = 0, to = 6;
        if (part != "*") {
            auto dash = part.find('-');
            auto a = day(part.substr(0, dash));
            if (!a) return std::nullopt;
            from = to = *a;
            if (dash != std::string::npos) {
                auto b = plainNumber(part.substr(dash + 1), 0, 7);
                if (!b) b = day(part.substr(dash + 1));
                if (!b) return std::nullopt;
                // For fri-sun, from is 5 and sun gives 0, so to becomes 7 and the loop sets
                // Friday, Saturday and Sunday.
                to = *b == 0 && from > 0 ? 7 : *b;  // "5-7" runs to Sunday
            }
        }
        for (int d = from; d <= to; d += step) on[d % 7] = true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string letters;
    for (int i = 0; i < 7; ++i)
        if (on[i]) letters += static_cast<char>('A' + i);
    // No day set gives nullopt, so the caller keeps its preset days.
    if (letters.empty()) return std::nullopt;
    return letters;
}

bool isOwnLine(const std::string& line, const fs::path& programFolder) {
    auto command = cronLineCommand(line);
    if (!command) return false;
    std::string c = trimmed(*command);
    const std::string tag = kCronTag;
    // The command must end with the tag and begin with this folder's exact prefix, so lines for
    // other folders and lines with the tag elsewhere are not own.
    return c.size() > tag.size() && c.compare(c.size() - tag.size(), tag.size(), tag) == 0 &&
           c.rfind(commandPrefix(programFolder), 0) == 0;
}

}  // namespace

bool cronRunsTables(const fs::path& procRoot, const std::vector<fs::path>& generators) {
    std::error_code ec;
    for (const fs::path& g : generators)
        if (fs::exists(g, ec)) return true;
    // Without init's entry, other users' processes are hidden (or there is no /proc):
    // nothing can be told.
    if (!std::ifstream(procRoot / "1" / "comm")) return true;
    for (const auto& entry : fs::directory_iterator(procRoot, ec)) {
        const std::string pid = entry.path().filename().string();
        // Only all-digit names under procRoot are processes; the rest are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "comm");
        std::string name;
        if (!std::getline(in, name)) continue;
        if (name == "cron" || name == "crond" || name == "fcron" || name == "bcron-sched") return true;
    }
    return false;
}

bool cronRunsTables() {
    return cronRunsTables("/proc", {"/usr/lib/systemd/system-generators/systemd-crontab-generator",
                                    "/lib/systemd/system-generators/systemd-crontab-generator"});
}

fs::path findCrontabProgram() {
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/bin:/bin";
    std::size_t start = 0;
    // An empty PATH element means the current directory, as the shell treats it; the absolute path
    // stays valid if the working directory changes.
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty()) dir = ".";
        fs::path candidate = fs::path(dir) / "crontab";
        if (isExecutableFile(candidate)) return fs::absolute(candidate);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

CrontabResult readCrontab(const fs::path& crontabProgram) {
    CrontabResult r = runCrontab(crontabProgram, {"-l"}, -1);
    // Only a nonzero exit whose message holds that text turns into success with an empty table;
    // any other failure stays an error.
    if (!r.ok && r.startError.empty() && r.exitStatus != 0 && r.errorText.find("no crontab for") != std::string::npos) {
        r.ok = true;
        r.table.clear();
    }
    // On failure the table is emptied, so partial output is never taken for the user's table.
    if (!r.ok) r.table.clear();
    return r;
}

CrontabResult writeCrontab(const fs::path& crontabProgram, const std::string& table) {
    CrontabResult r;
    const char* tmp = std::getenv("TMPDIR");
    // mkostemp replaces the XXXXXX and creates the file readable and writable by its owner only.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/.tessaron-crontab-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Fd file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.fd < 0) {
        r.startError = std::strerror(errno);
        return r;
    }
    ::unlink(name.data());
    std::size_t done = 0;
    // Writes until all is out, since write may take only part; a return of 0 is reported as EIO.
    while (done < table.size()) {
        ssize_t n = ::write(file.fd, table.data() + done, table.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            r.startError = std::strerror(n < 0 ? errno : EIO);
            return r;
        }
        done += static_cast<std::size_t>(n);
    }
    // Rewound because the child's stdin shares this offset, which sits at the end after writing.
    if (::lseek(file.fd, 0, SEEK_SET) != 0) {
        r.startError = std::strerror(errno);
        return r;
    }
    r = runCrontab(crontabProgram, {"-"}, file.fd);
    // The output of `crontab -` is not a table, so it is dropped.
    r.table.clear();
    return r;
}

std::optional<std::string> cronCommand(const fs::path& programFolder, const fs::path& executable,
                                       const std::string& arguments) {
    for (const std::string& s : {programFolder.string(), executable.string()}) {
        if (s.find_first_of("\r\n") != std::string::npos) return std::nullopt;
        // cron reads "\\%" as a kept backslash and a bare "%", which would cut the line.
        if (s.find("\\%") != std::string::npos) return std::nullopt;
    }
    // Arguments are appended unquoted, so the shell splits them into words.
    std::string c = commandPrefix(programFolder) + shellQuote(executable.string());
    if (!arguments.empty()) c += " " + arguments;
    return c;
}

std::string cronLine(const CronSchedule& when, const std::string& command) {
    std::string days;
    // All seven days become "*"; otherwise letters turn into numbers, "BCDEF" giving "1,2,3,4,5".
    if (when.days.size() == 7) {
        days = "*";
    } else {
        for (char d : when.days) {
            if (!days.empty()) days += ',';
            days += std::to_string(d - 'A');
        }
    }
    std::string escaped;
    // Every % becomes \%, so "a%b" is written "a\%b", which cronLineCommand turns back.
    for (char c : command) {
        if (c == '%') escaped += '\\';
        escaped += c;
    }
    // Minute comes before hour: hour 8, minute 0 and all days give "0 8 * * *", the command and
    // the tag.
    return std::to_string(when.minute) + " " + std::to_string(when.hour) + " * * " + days + " " + escaped + " " +
           kCronTag;
}

std::optional<std::string> cronLineCommand(const std::string& line) {
    std::string l = line;
    // A CR left by a CRLF table is dropped before parsing.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    std::size_t i = 0;
    while (i < l.size() && isBlank(l[i])) ++i;
    if (i == l.size() || l[i] == '#') return std::nullopt;
    std::vector<std::string> fields;
    std::string rest;
    // An @ schedule such as @daily has one schedule field, a digit or * starts five, and anything
    // else is taken as a variable line.
    if (l[i] == '@') {
        if (!splitFields(l, 1, fields, rest)) return std::nullopt;
    } else if ((l[i] >= '0' && l[i] <= '9') || l[i] == '*') {
        if (!splitFields(l, 5, fields, rest)) return std::nullopt;
    } else {
        return std::nullopt;  // NAME=value
    }
    // What cron does: "\%" is a "%", a bare "%" ends the command.
    std::string command;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        // A backslash before any other character stays with it, so "\n" stays two characters; a
        // lone backslash at the very end falls through and is kept.
        if (rest[k] == '\\' && k + 1 < rest.size()) {
            command += rest[k + 1] == '%' ? "%" : rest.substr(k, 2);
            ++k;
        } else if (rest[k] == '%') {
            break;
        } else {
            command += rest[k];
        }
    }
    return command;
}

std::optional<std::string> findCronLine(const std::string& table, const fs::path& programFolder) {
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        std::string line = table.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (isOwnLine(line, programFolder)) {
            // Only the first own line is returned, with any CR removed.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<CronSchedule> findCronTask(const std::string& table, const fs::path& programFolder,
                                         const CronSchedule& preset) {
    auto line = findCronLine(table, programFolder);
    if (!line) return std::nullopt;
    CronSchedule s = preset;
    std::vector<std::string> f;
    std::string rest;
    if (splitFields(*line, 5, f, rest)) {
        auto minute = plainNumber(f[0], 0, 59);
        auto hour = plainNumber(f[1], 0, 23);
        if (minute && hour) {
            s.minute = *minute;
            s.hour = *hour;
        }
        if (auto days = cronDays(f[4])) s.days = *days;
    }
    return s;
}

std::string replaceCronTask(const std::string& table, const fs::path& programFolder,
                            const std::optional<std::string>& newLine) {
    std::string out;
    bool placed = false;
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        // next points past the newline, so copied lines keep their own line end, CR included.
        std::size_t next = end == std::string::npos ? table.size() : end + 1;
        std::string line = table.substr(start, (end == std::string::npos ? table.size() : end) - start);
        // Every own line is dropped; the first is replaced by newLine in its place, when one is
        // given.
        if (isOwnLine(line, programFolder)) {
            if (newLine && !placed) {
                out += *newLine + "\n";
                placed = true;
            }
        } else {
            out += table.substr(start, next - start);
        }
        start = next;
    }
    // With no own line in the table, newLine goes at the end, after a line end is added to the
    // last line if it lacks one.
    if (newLine && !placed) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += *newLine + "\n";
    }
    // cron ignores a last line without its line end.
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

}  // namespace tess::platform
