/*
 * Raises real processor faults in forked children that have the crash filter installed. Each child
 * must still die of the expected signal and print a named message on standard error. It must also
 * leave a record in the program folder, which takeRecordedCrash hands back exactly once. Separate
 * tests cover an interrupt, a filter removed again, the install and remove rules, the code-to-name
 * table, and how signal details map to exception codes that cannot be raised on demand.
 */
#include "services/crash_filter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/temp_machine.h"

namespace tess {
namespace {

using test::TempMachine;
namespace fs = std::filesystem;

// How a child that ran one fault ended.
struct ChildEnd {
    int signal = 0;  // 0: it did not die of a signal
    std::string stderrText;
};

// Runs body in a child whose standard error is captured; body is not expected to return.
ChildEnd runChild(const fs::path& program, bool install, bool removeAgain, void (*body)()) {
    // The pipe carries the child's standard error back to the parent, which is how the message
    // text is checked.
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    // Each fault runs in its own child, so the signal ends only that child and not the test run.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Start from the actions a plain program has (the sanitizers install their own),
        // so that a removed filter must put the default action back.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
        // Exit code 90 means installing failed and 91 means the body returned. Both reach the
        // parent as a normal exit, which it reports as a failure.
        if (install && !installCrashFilter(program)) ::_exit(90);
        if (removeAgain) removeCrashFilter();
        body();
        ::_exit(91);
    }
    ::close(pipeFds[1]);
    ChildEnd end;
    char buf[4096];
    // The pipe is read to end of file before waitpid. The write end closes only when the child
    // dies, and reading first keeps a long message from blocking the child.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) end.stderrText.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    else ADD_FAILURE() << "child exited with status " << WEXITSTATUS(status);
    return end;
}

void readProtectedPage() {
    // A PROT_NONE page cannot be read, so the volatile read below raises SIGSEGV.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    (void)*static_cast<volatile char*>(page);
}

// UBSan is turned off here so it does not report the division first. The volatile operands keep
// the division from happening at compile time.
__attribute__((no_sanitize("undefined"))) void divideByZero() {
    volatile int zero = 0;
    volatile int x = 7 / zero;
    (void)x;
}

void floatDivideByZero() {
    // Without enabling this trap, dividing a double by zero gives infinity and no signal.
    feenableexcept(FE_DIVBYZERO);
    volatile double zero = 0.0;
    volatile double x = 1.0 / zero;
    (void)x;
}

// The table below expects SIGILL from this trap.
void illegalInstruction() { __builtin_trap(); }

// A read past the end of a mapped file that was cut short.
void readTruncatedMapping() {
    // The name is removed at once, so the file disappears when the child ends.
    char name[] = "/tmp/tessaron-bus-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    if (::ftruncate(fd, 8192) != 0) ::_exit(92);
    auto* p = static_cast<volatile char*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
    // After the file is cut to zero length, no file data lies behind the mapped pages, so reading
    // at offset 4096 raises SIGBUS.
    if (::ftruncate(fd, 0) != 0) ::_exit(92);
    (void)p[4096];
}

// The depth is only known at run time, so the compiler sees no endless recursion.
volatile long gDepth = 1L << 40;
// Each call keeps a 4096-byte volatile frame. Reading frame[1] after the call returns stops the
// call from being turned into a loop, so the stack must overflow.
__attribute__((noinline)) int recurse(volatile char* previous, long depth) {
    volatile char frame[4096];
    frame[0] = previous ? previous[0] : 1;
    if (depth == 0) return frame[0];
    return recurse(frame, depth - 1) + frame[1];
}
void overflowStack() { (void)recurse(nullptr, gDepth); }

void interrupt() { ::raise(SIGINT); }

// Each case gives a label, the fault to run, the signal the child must die of, and the exception
// name that must appear in the message and the record.
struct FaultCase {
    const char* what;
    void (*body)();
    int signal;
    const char* name;
};

TEST(CrashFilter, FaultIsNamedReportedRecordedAndEndsTheProgramBySignal) {
    const FaultCase cases[] = {
        {"null page read", readProtectedPage, SIGSEGV, "Access Violation"},
        {"integer division", divideByZero, SIGFPE, "Integer Divide By Zero"},
        {"float division", floatDivideByZero, SIGFPE, "Divide By Zero"},
        {"trap instruction", illegalInstruction, SIGILL, "Illegal Instruction"},
        {"truncated mapping", readTruncatedMapping, SIGBUS, "In Page Error"},
        {"runaway recursion", overflowStack, SIGSEGV, "Stack Overflow"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh TempMachine per case keeps one case's record from being found by the next.
        TempMachine tm;
        const ChildEnd end = runChild(tm.program(), true, false, c.body);
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_NE(end.stderrText.find(std::string("tessaron: Tessaron was ended by a processor exception: ") +
                                      c.name + "\n"),
                  std::string::npos)
            << end.stderrText;

        const std::optional<std::string> shown = takeRecordedCrash(tm.program());
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, std::string("Tessaron was ended by a processor exception the last time it ran:\n\n") +
                              c.name);
        // The first call takes the record away, so a second call finds nothing.
        EXPECT_FALSE(takeRecordedCrash(tm.program()).has_value()) << "shown only once";
    }
}

// SIGINT is not a processor exception. A filter removed before a fault leaves the default action,
// so the child dies with no message and no record file.
TEST(CrashFilter, InterruptAndRemovedFilterLeaveNoRecord) {
    struct Case {
        const char* what;
        bool removeAgain;
        void (*body)();
        int signal;
    };
    const Case cases[] = {
        {"Ctrl+C is not a crash", false, interrupt, SIGINT},
        {"removed before the fault", true, readProtectedPage, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempMachine tm;
        const ChildEnd end = runChild(tm.program(), true, c.removeAgain, c.body);
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_EQ(end.stderrText.find("processor exception"), std::string::npos) << end.stderrText;
        EXPECT_FALSE(takeRecordedCrash(tm.program()).has_value());
        EXPECT_FALSE(fs::exists(tm.program() / platform::kFaultRecordName));
    }
}

// Installing needs a folder that exists and fails while a filter is already installed. After
// removeCrashFilter it can be installed again. The last removal leaves this process without a
// filter for the tests that follow.
TEST(CrashFilter, InstallsOnceAndNeedsAProgramFolder) {
    TempMachine tm;
    EXPECT_FALSE(installCrashFilter(tm.root() / "missing"));
    ASSERT_TRUE(installCrashFilter(tm.program()));
    EXPECT_FALSE(installCrashFilter(tm.program()));
    removeCrashFilter();
    ASSERT_TRUE(installCrashFilter(tm.program()));
    removeCrashFilter();
}

TEST(CrashFilter, ExceptionNames) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0xC0000005, "Access Violation"},
        {0x80000002, "Data Type Misalignment"},
        {0xC000008E, "Divide By Zero"},
        {0xC0000094, "Integer Divide By Zero"},
        {0xC00000FD, "Stack Overflow"},
        {0xC000013A, "Control-C Exit"},
        {0x80000001, "Guard Page Violation"},
        {0xE06D7363, "Unknown (&HE06D7363)"},
        {0x5, "Unknown (&H00000005)"},
        {0x0, "Unknown (&H00000000)"},
    };
    // A code with no name gives "Unknown (&H" followed by eight uppercase hex digits, for example
    // 0x5 gives &H00000005.
    for (const auto& [code, name] : cases) EXPECT_EQ(exceptionName(code), name) << std::hex << code;
}

TEST(CrashFilter, FaultsTheHostCannotRaiseOnDemand) {
    using E = ExceptionCode;
    struct Case {
        platform::Fault fault;
        E code;
    };
    // SI_USER with the third field true gives StackOverflow even on SIGBUS, while SIGSEGV with
    // false gives AccessViolation.
    const Case cases[] = {
        {{SIGBUS, BUS_ADRALN, false}, E::DatatypeMisalignment},
        {{SIGFPE, FPE_INTOVF, false}, E::IntegerOverflow},
        {{SIGFPE, FPE_FLTOVF, false}, E::FloatOverflow},
        {{SIGFPE, FPE_FLTUND, false}, E::FloatUnderflow},
        {{SIGFPE, FPE_FLTRES, false}, E::FloatInexactResult},
        {{SIGFPE, FPE_FLTINV, false}, E::FloatInvalidOperation},
        {{SIGILL, ILL_PRVOPC, false}, E::PrivilegedInstruction},
        {{SIGSEGV, SI_USER, false}, E::AccessViolation},
        {{SIGBUS, SI_USER, true}, E::StackOverflow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exceptionCodeOf(c.fault), c.code) << c.fault.signal << "/" << c.fault.siCode;
}

}  // namespace
}  // namespace tess
