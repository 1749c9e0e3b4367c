// Command lines: the program's own (arguments joined, split into a request, applied to
// the main window's state) and those of the DOS tool stand-ins. Arguments are the input
// split at NUL bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos_args.h"
#include "fuzz_machine.h"
#include "operations/command_line_args.h"
#include "settings/state.h"
#include "util/console_ui.h"

using namespace tess;

namespace {

// Aborts the run when a request breaks a range or combination the parser must keep: each group
// number in 1..99, a countdown in 0..999, a kind no higher than Scheduled, and no backup together
// with a restore or a bad line. It is used twice: on the bare parse, and on the request
// readCommandLine returns after applying it to the state.
void checkRequest(const CommandLineRequest& r) {
    for (int g : r.groups)
        if (g < 1 || g > 99) fuzz::fail("group number out of 1..99");
    if (r.seconds < 0 || r.seconds > 999) fuzz::fail("countdown out of 0..999 seconds");
    if (static_cast<int>(r.kind) < 0 || r.kind > BackupKind::Scheduled) fuzz::fail("unknown backup kind");
    if (r.backup && (r.restore || r.bad)) fuzz::fail("a backup together with a restore or a bad line");
}

}  // namespace

// Splitting example: "A\0B" gives the arguments "A" and "B" after the program name. An input with
// no NUL gives one argument, and an empty input gives one empty argument, because the last piece
// is pushed after the loop.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"TESSARON.EXE"};
    std::string current;
    for (char c : fuzz::bytes(data, size)) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    args.push_back(current);

    // The pointers come from args, which is not changed while argv is in use.
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    const std::string line = joinArguments(static_cast<int>(argv.size()), argv.data());
    checkRequest(parseCommandLine(line));

    // The state is set up as at start-up on the shared machine; the program folder is emptied
    // first so files left by an earlier input cannot change this run.
    platform::Machine& m = fuzz::machine();
    fuzz::resetProgramFolder();
    ConsoleUi ui(fuzz::discard());
    ProgramState st(m, ui);
    st.env.programFolder = m.programFolderDos();
    st.env.settingsFile = st.env.programFolder + "Tessaron.ini";
    st.ini.setSettingsFile(st.env.settingsFile);
    const CommandLineRequest r = readCommandLine(st, line);
    checkRequest(r);
    // unattended must be set exactly when the request asks for a backup or a restore.
    if (st.unattended != (r.backup || r.restore)) fuzz::fail("unattended without a backup or a restore");
    if (st.main.countdownSeconds < 0 || st.main.countdownSeconds > 999) fuzz::fail("countdown out of range");

    const std::vector<std::string> toolArgs(args.begin() + 1, args.end());
    const dos::CommandLine cl = dos::splitArguments(toolArgs);
    for (const auto& op : cl.operands) {
        (void)dos::withDefaultExtension(op, ".ZIP");
        // An extraction name must stay in its folder: it must not be empty, must not be "." or
        // "..", and must hold no slash, backslash or drive colon.
        if (auto name = dos::extractionName(op)) {
            if (name->empty() || *name == "." || *name == ".." ||
                name->find_first_of("\\/:") != std::string::npos)
                fuzz::fail("an extraction name that leaves its folder");
        }
    }
    return 0;
}
