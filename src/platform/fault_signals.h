#pragma once
// Processor faults on the host: SIGSEGV, SIGBUS, SIGFPE and SIGILL are caught on a
// stack of their own, named, written to standard error and recorded in the program
// folder, and the program then dies of the same signal (a C++ program cannot go on
// after such a fault). SIGINT is not a fault and is left alone. The record is read
// back at the next start. One set of handlers per process; install from the thread
// that runs the windows, since only that thread gets the spare stack.

#include <filesystem>
#include <optional>
#include <string>

namespace tess::platform {

// A fault as the host reports it.
struct Fault {
    int signal = 0;
    int siCode = 0;               // siginfo_t::si_code
    bool nearStackLimit = false;  // the faulting address lies at the end of the main stack
};

// Names a fault. Runs inside the signal handler: it may only read memory prepared
// before the handlers were installed (no allocation, no locks).
using FaultNamer = const char* (*)(const Fault&);

// Installs the handlers. messagePrefix stands before the fault's name on standard
// error. False (and nothing installed) when the handlers are already in place or
// the program folder cannot be opened.
bool installFaultHandlers(const std::filesystem::path& programFolder, const std::string& messagePrefix,
                          FaultNamer namer);
// Puts back the actions that were in place before; harmless when none are installed.
void removeFaultHandlers();

// The name recorded by a fault of an earlier run, and the record removed so that it
// is reported once; nullopt when there is none.
std::optional<std::string> takeFaultRecord(const std::filesystem::path& programFolder);

// The record's file name in the program folder.
inline constexpr const char* kFaultRecordName = "Tessaron.crash";

}  // namespace tess::platform
