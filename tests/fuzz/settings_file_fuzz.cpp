// The settings file as the program reads it at start-up: the profile reader, the
// options record with its conversions of older layouts, and the backup catalogue.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_machine.h"
#include "settings/catalogue.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/console_ui.h"

using namespace tess;

// The settings file is written after the folder is emptied, so only this input and machine.ini are
// there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Machine& m = fuzz::machine();
    fuzz::resetProgramFolder();
    fuzz::writeFile(fuzz::programFolder() / "Tessaron.ini", fuzz::bytes(data, size));

    ConsoleUi ui(fuzz::discard());
    ProgramState st(m, ui);
    st.env.programFolder = m.programFolderDos();
    st.env.settingsFile = st.env.programFolder + "Tessaron.ini";
    st.ini.setSettingsFile(st.env.settingsFile);
    // Each system file slot from 1 to kSystemFiles gets a fixed entry in C:\WINDOWS\, named
    // SYS1.DAT, SYS2.DAT and so on.
    for (int n = 1; n <= kSystemFiles; ++n)
        st.sysFiles[n] = {"C:\\WINDOWS\\", "SYS" + std::to_string(n) + ".DAT", ""};

    // A file the loader refuses ends the run. A loaded one must leave at least one custom group
    // and a slot count in 0..kMaxSlots.
    if (!Options_Load(st)) return 0;
    if (st.opt.groups.Count() < 1) fuzz::fail("no custom group after loading");
    if (st.opt.totalSlots < 0 || st.opt.totalSlots > kMaxSlots) fuzz::fail("slot count out of range");

    Bak_Info_Load(st);
    // previous is 0 until the first slot. Each listed slot must be a used slot in 1..totalSlots,
    // and dates must not rise along the list.
    int previous = 0;
    for (int slot : st.cat.order) {
        if (slot < 1 || slot > st.opt.totalSlots || !st.cat.records[static_cast<std::size_t>(slot)].Used)
            fuzz::fail("catalogue order names a slot that is not a used backup");
        if (previous && st.cat.records[static_cast<std::size_t>(slot)].Date >
                            st.cat.records[static_cast<std::size_t>(previous)].Date)
            fuzz::fail("catalogue order is not newest first");
        previous = slot;
    }
    // After loading, usedBak must equal the number of slots in the order list.
    if (static_cast<int>(st.cat.order.size()) != st.opt.usedBak) fuzz::fail("UsedBak not corrected");
    return 0;
}
