/*
 * Catches the four fault signals on a stack mapped for the purpose, writes the namer's text to
 * standard error and to a record file opened relative to the program folder, then restores the
 * default action and raises the signal again so that the process dies of it. installFaultHandlers
 * prepares everything the handler reads in one global before the handlers go in.
 * removeFaultHandlers undoes it, and takeFaultRecord reads and deletes the record on a later run.
 */
#include "platform/fault_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tess::platform {

namespace {

constexpr std::array<int, 4> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// The sanitizers' reports need far more than MINSIGSTKSZ.
constexpr std::size_t kAltStackSize = 256 * 1024;
// A stack overflow faults within the guard area just below the stack's lowest page.
constexpr std::uintptr_t kStackLimitSlack = 64 * 1024;

// Everything the handler reads, prepared at install time.
struct Installed {
    // Set only after a complete install, and refuses a second install while it is set.
    bool active = false;
    // Opened at install time so the handler can create the record with openat and need not build a
    // path.
    int folderFd = -1;
    FaultNamer namer = nullptr;
    // A fixed buffer, since the handler must not allocate. Prefixes longer than 511 bytes are cut.
    char prefix[512] = {};
    // Zero when the stack bounds could not be read, which turns off the near-limit test.
    std::uintptr_t stackLow = 0;
    void* altStack = nullptr;
    stack_t previousStack{};
    std::array<struct sigaction, kFaultSignals.size()> previous{};
};
Installed gInstalled;

void writeAll(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        // An interrupted write is retried. An error or a zero-byte write gives up and drops the
        // rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool nearStackLimit(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t low = gInstalled.stackLow;
    // True within 64 KiB on either side of the lowest stack address. With low at 0x70000000,
    // addresses from 0x6FFF0000 up to just below 0x70010000 match.
    return low != 0 && a + kStackLimitSlack >= low && a < low + kStackLimitSlack;
}

extern "C" void onFault(int sig, siginfo_t* info, void*) {
    // Saved because the writes, openat and close below may change errno.
    const int savedErrno = errno;
    Fault fault;
    fault.signal = sig;
    fault.siCode = info ? info->si_code : 0;
    fault.nearStackLimit = info && (sig == SIGSEGV || sig == SIGBUS) && nearStackLimit(info->si_addr);
    const char* name = gInstalled.namer ? gInstalled.namer(fault) : "";
    // A namer that returns nullptr counts as an empty name.
    if (!name) name = "";

    writeAll(STDERR_FILENO, gInstalled.prefix);
    writeAll(STDERR_FILENO, name);
    writeAll(STDERR_FILENO, "\n");

    if (gInstalled.folderFd >= 0) {
        // O_TRUNC keeps only the latest fault's name, and O_NOFOLLOW refuses to open through a
        // link at the record's name.
        const int fd = ::openat(gInstalled.folderFd, kFaultRecordName,
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            writeAll(fd, name);
            writeAll(fd, "\n");
            ::fsync(fd);
            ::close(fd);
        }
    }

    // Die of the same signal: a fault re-runs its instruction on return, a raised
    // signal is delivered again once the handler has returned.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

std::uintptr_t lowestStackAddress() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    std::size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    // The result is the bottom of the calling thread's stack, so the near-limit test watches the
    // thread that installed the handlers.
    return ok ? reinterpret_cast<std::uintptr_t>(addr) : 0;
}

}  // namespace

bool installFaultHandlers(const std::filesystem::path& programFolder, const std::string& messagePrefix,
                          FaultNamer namer) {
    if (gInstalled.active) return false;
    const int folderFd = ::open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;

    void* stack = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) {
        ::close(folderFd);
        return false;
    }
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = kAltStackSize;
    // The previous alternate stack is saved so that removeFaultHandlers can put it back.
    if (::sigaltstack(&alt, &gInstalled.previousStack) != 0) {
        ::munmap(stack, kAltStackSize);
        ::close(folderFd);
        return false;
    }

    gInstalled.folderFd = folderFd;
    gInstalled.altStack = stack;
    gInstalled.namer = namer;
    const std::size_t n = std::min(messagePrefix.size(), sizeof gInstalled.prefix - 1);
    std::memcpy(gInstalled.prefix, messagePrefix.data(), n);
    gInstalled.prefix[n] = '\0';
    gInstalled.stackLow = lowestStackAddress();

    struct sigaction sa {};
    sa.sa_sigaction = onFault;
    // SA_ONSTACK runs the handler on the alternate stack, which a stack overflow needs because it
    // leaves no room on the ordinary stack.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // All four signals are blocked while any one of them is handled, so a second fault inside the
    // handler waits and does not re-enter it.
    for (int s : kFaultSignals) sigaddset(&sa.sa_mask, s);
    for (std::size_t i = 0; i < kFaultSignals.size(); ++i)
        ::sigaction(kFaultSignals[i], &sa, &gInstalled.previous[i]);
    gInstalled.active = true;
    return true;
}

void removeFaultHandlers() {
    if (!gInstalled.active) return;
    for (std::size_t i = 0; i < kFaultSignals.size(); ++i)
        ::sigaction(kFaultSignals[i], &gInstalled.previous[i], nullptr);
    ::sigaltstack(&gInstalled.previousStack, nullptr);
    ::munmap(gInstalled.altStack, kAltStackSize);
    ::close(gInstalled.folderFd);
    // Resetting to defaults clears active and the descriptors, so a later install starts fresh.
    gInstalled = Installed{};
}

std::optional<std::string> takeFaultRecord(const std::filesystem::path& programFolder) {
    const std::filesystem::path record = programFolder / kFaultRecordName;
    std::ifstream in(record, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::error_code ec;
    std::filesystem::remove(record, ec);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace tess::platform
