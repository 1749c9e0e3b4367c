#pragma once
// The crash filter: a processor fault is named from the program's exception table,
// reported on standard error, recorded in the program folder and ends the program;
// the next start shows the recorded fault once. The host side (signals, the record
// file) lives in platform/fault_signals.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fault_signals.h"

namespace tess {

// Windows exception codes of the table.
enum class ExceptionCode : std::uint32_t {
    AccessViolation = 0xC0000005,
    DatatypeMisalignment = 0x80000002,
    Breakpoint = 0x80000003,
    SingleStep = 0x80000004,
    ArrayBoundsExceeded = 0xC000008C,
    FloatDenormalOperand = 0xC000008D,
    FloatDivideByZero = 0xC000008E,
    FloatInexactResult = 0xC000008F,
    FloatInvalidOperation = 0xC0000090,
    FloatOverflow = 0xC0000091,
    FloatStackCheck = 0xC0000092,
    FloatUnderflow = 0xC0000093,
    IntegerDivideByZero = 0xC0000094,
    IntegerOverflow = 0xC0000095,
    PrivilegedInstruction = 0xC0000096,
    InPageError = 0xC0000006,
    IllegalInstruction = 0xC000001D,
    NonContinuableException = 0xC0000025,
    StackOverflow = 0xC00000FD,
    InvalidDisposition = 0xC0000026,
    GuardPageViolation = 0x80000001,
    InvalidHandle = 0xC0000008,
    ControlCExit = 0xC000013A,
};

// The exception a host fault stands for.
ExceptionCode exceptionCodeOf(const platform::Fault& fault);

// The table's name of an exception code; a code not in the table gives
// "Unknown (&H" + eight upper-case hexadecimal digits + ")".
std::string exceptionName(std::uint32_t code);

// Installs the filter for this process; the fault record goes to the program folder.
bool installCrashFilter(const std::filesystem::path& hostProgramFolder);
void removeCrashFilter();

// The message about a fault recorded by an earlier run, shown once: the record is
// removed. nullopt when the last run did not end in a fault.
std::optional<std::string> takeRecordedCrash(const std::filesystem::path& hostProgramFolder);

}  // namespace tess
