/*
 * Maps host signals to Windows exception codes and names them from the resource strings.
 * installCrashFilter renders every table name into the fixed gNames buffers before installing the
 * handlers. As a result, nameInHandler only searches static memory and never calls resText or
 * allocates. exceptionName serves the same table outside the handler, and takeRecordedCrash turns
 * a fault recorded by an earlier run into the message shown at start.
 */
#include "services/crash_filter.h"

#include <signal.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

namespace {

using E = ExceptionCode;

constexpr std::array<std::pair<E, int>, 23> kTable = {{
    {E::AccessViolation, sid::ExAccessViolation},
    {E::DatatypeMisalignment, sid::ExDatatypeMisalignment},
    {E::Breakpoint, sid::ExBreakpoint},
    {E::SingleStep, sid::ExSingleStep},
    {E::ArrayBoundsExceeded, sid::ExArrayBoundsExceeded},
    {E::FloatDenormalOperand, sid::ExFloatDenormalOperand},
    {E::FloatDivideByZero, sid::ExDivideByZero},
    {E::FloatInexactResult, sid::ExFloatInexactResult},
    {E::FloatInvalidOperation, sid::ExInvalidOperation},
    {E::FloatOverflow, sid::ExFloatOverflow},
    {E::FloatStackCheck, sid::ExFloatStackCheck},
    {E::FloatUnderflow, sid::ExFloatUnderflow},
    {E::IntegerDivideByZero, sid::ExIntegerDivideByZero},
    {E::IntegerOverflow, sid::ExIntegerOverflow},
    {E::PrivilegedInstruction, sid::ExPrivilegedInstruction},
    {E::InPageError, sid::ExInPageError},
    {E::IllegalInstruction, sid::ExIllegalInstruction},
    {E::NonContinuableException, sid::ExNonContinuable},
    {E::StackOverflow, sid::ExStackOverflow},
    {E::InvalidDisposition, sid::ExInvalidDisposition},
    {E::GuardPageViolation, sid::ExGuardPageViolation},
    {E::InvalidHandle, sid::ExInvalidHandle},
    {E::ControlCExit, sid::ExControlCExit},
}};

// The names as the handler reads them: filled before the handlers are installed.
std::array<char[64], kTable.size()> gNames{};

// Every code exceptionCodeOf returns is in the table, so the empty name is not reached for them.
const char* nameInHandler(const platform::Fault& fault) {
    const E code = exceptionCodeOf(fault);
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].first == code) return gNames[i];
    return "";
}

}  // namespace

ExceptionCode exceptionCodeOf(const platform::Fault& f) {
    switch (f.signal) {
    case SIGSEGV:
        // Stack exhaustion is tested first, since running past the stack raises SIGSEGV or SIGBUS
        // like any other bad access.
        if (f.nearStackLimit) return E::StackOverflow;
        if (f.siCode == SEGV_BNDERR) return E::ArrayBoundsExceeded;
        return E::AccessViolation;
    case SIGBUS:
        if (f.nearStackLimit) return E::StackOverflow;
        if (f.siCode == BUS_ADRALN) return E::DatatypeMisalignment;
        // A mapped file whose pages cannot be read, as Windows reports it.
        return E::InPageError;
    case SIGFPE:
        switch (f.siCode) {
        case FPE_INTOVF: return E::IntegerOverflow;
        case FPE_FLTDIV: return E::FloatDivideByZero;
        case FPE_FLTOVF: return E::FloatOverflow;
        case FPE_FLTUND: return E::FloatUnderflow;
        case FPE_FLTRES: return E::FloatInexactResult;
        case FPE_FLTINV: return E::FloatInvalidOperation;
        // FPE_FLTSUB is a subscript out of range, hence the bounds exception.
        case FPE_FLTSUB: return E::ArrayBoundsExceeded;
        // FPE_INTDIV and any code not listed land here.
        default: return E::IntegerDivideByZero;
        }
    case SIGILL:
        if (f.siCode == ILL_PRVOPC || f.siCode == ILL_PRVREG) return E::PrivilegedInstruction;
        return E::IllegalInstruction;
    // Any other signal, such as SIGABRT, is reported as non-continuable.
    default: return E::NonContinuableException;
    }
}

std::string exceptionName(std::uint32_t code) {
    for (const auto& [c, id] : kTable)
        if (static_cast<std::uint32_t>(c) == code) return resText(id).value_or("");
    // Eight digits plus the terminator; for example, 0x12345678 gives "12345678" after the
    // resource prefix.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
    return resText(sid::ExUnknownPrefix).value_or("") + hex + ")";
}

bool installCrashFilter(const std::filesystem::path& hostProgramFolder) {
    // Names longer than 63 bytes are cut by snprintf; the buffers must be filled before the
    // handlers can run.
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const std::string name = exceptionName(static_cast<std::uint32_t>(kTable[i].first));
        std::snprintf(gNames[i], sizeof gNames[i], "%s", name.c_str());
    }
    return platform::installFaultHandlers(hostProgramFolder,
                                          "tessaron: " + resText(sid::CrashEnded).value_or(""),
                                          nameInHandler);
}

void removeCrashFilter() { platform::removeFaultHandlers(); }

std::optional<std::string> takeRecordedCrash(const std::filesystem::path& hostProgramFolder) {
    std::optional<std::string> name = platform::takeFaultRecord(hostProgramFolder);
    if (!name) return std::nullopt;
    // The stored name follows the resource message after a blank line; a missing resource leaves
    // only the blank line and the name.
    return resText(sid::CrashLastRun).value_or("") + "\n\n" + *name;
}

}  // namespace tess
