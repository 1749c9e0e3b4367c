/*
 * Starts host programs with posix_spawnp, with standard input from /dev/null and standard output
 * and error joined into one pipe, reads that pipe until end of file, then reaps the child for its
 * exit status. findOnPath keeps a process-wide cache of PATH lookups, guarded by a mutex, and
 * runProgram uses it to resolve bare names before spawning.
 */
#include "platform/program_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

extern char** environ;

namespace tess::platform {

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // PATH cannot hold a NUL, so the first NUL splits the key. A changed PATH misses the cache,
    // and a name that no folder has is cached as empty.
    const std::string key = (path ? path : "") + std::string(1, '\0') + name;
    static std::mutex mu;
    static std::map<std::string, std::string> known;
    std::lock_guard lock(mu);
    if (auto it = known.find(key); it != known.end()) return it->second;
    std::string found;
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry, such as the one between the colons of "a::b", means the current folder.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            found = candidate;
            break;
        }
    }
    return known[key] = found;
}

ProgramOutput runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    ProgramOutput r;
    if (args.empty()) return r;
    std::vector<std::string> a = args, env = environment;
    std::vector<char*> argv, envp;
    for (auto& v : a) argv.push_back(v.data());
    argv.push_back(nullptr);
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    int pipeFd[2];
    // Without O_CLOEXEC the child would also inherit the read end and a second write end. The dup2
    // onto 1 and 2 makes copies that do not carry the flag.
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
        r.spawnError = errno;
        r.output = args[0] + ": " + std::strerror(errno);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 2);
    pid_t pid = 0;
    std::string program = args[0];
    if (program.find('/') == std::string::npos)
        if (std::string found = findOnPath(program); !found.empty()) program = std::move(found);
    const int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(),
                                environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFd[1]);
    if (rc != 0) {
        ::close(pipeFd[0]);
        r.spawnError = rc;
        r.output = args[0] + ": " + std::strerror(rc);
        return r;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child ended by a signal reports -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace tess::platform
