// The refusals and edge cases of a backup: lock limits, making room, numbering,
// the archive listing check, cancel and nothing to do.

#include <gtest/gtest.h>

#include <fstream>

#include "operations/backup_fixture.h"
#include "operations/system_files.h"
#include "settings/catalogue.h"

namespace tess::test {
namespace {

// Adds two helpers on top of the system machine: one plants catalogue records directly, the other
// lists the archives in the backup folder.
class BackupEdge : public SystemMachineTest {
protected:
    // A catalogued system backup (no archive needed for these cases).
    int addRecord(const std::string& name, bool locked) {
        // Takes the slot Get_Next_Index hands out, saves the record there and sets the same record
        // in memory, so both the settings file and st->cat hold it without any archive on disk.
        const int slot = Get_Next_Index(*st);
        BackupRecord r;
        r.Used = true;
        r.Name = name;
        r.Desc = name;
        r.NewCust = true;
        r.SysFiles = true;
        r.Lock = locked;
        Bak_Record_Save(*st, slot, r);
        st->cat.records[static_cast<std::size_t>(slot)] = r;
        return slot;
    }
    // Only .lzh and .zip names count, so SetName.bat and Restore.bat, which a backup leaves beside
    // the archives, are not listed.
    std::vector<std::string> archives() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(bakFolder()))
            if (e.path().extension() == ".lzh" || e.path().extension() == ".zip")
                names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(BackupEdge, LockLimitRefusesBeforeAnythingIsCopied) {
    // With one backup allowed and that one locked, no part can be given up, so the backup must
    // stop before it does any work.
    st->opt.maxBak = 1;
    addRecord("Backup40.lzh", true);
    const auto order = st->cat.order;
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "You must Unlock a system backup before you can create a new one!");
    EXPECT_EQ(ui.messages[0].title, "Backup Error");
    // The catalogue order and the backup folder stay as they were.
    EXPECT_EQ(st->cat.order, order);
    EXPECT_TRUE(archives().empty());
    EXPECT_TRUE(ui.fileLines.empty()) << "nothing was staged";
}

TEST_F(BackupEdge, MaximumReachedGivesUpTheOldestUnlockedSystemPart) {
    // With two allowed, one unlocked and one locked, the unlocked Backup40 is the only part that
    // can be given up.
    st->opt.maxBak = 2;
    const int oldest = addRecord("Backup40.lzh", false);
    const int locked = addRecord("Backup41.lzh", true);
    // Only Backup40 gets a real file, so its deletion can be seen.
    const auto oldestArchive = st->machine.toHost(st->opt.paths[PathBak] + "Backup40.lzh");
    ASSERT_TRUE(oldestArchive);
    fs::create_directories(oldestArchive->parent_path());
    std::ofstream(*oldestArchive) << "old";
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
    EXPECT_FALSE(fs::exists(*oldestArchive)) << "the backup deletes the part it gives up";
    for (int s : st->cat.order) EXPECT_NE(st->cat.records[static_cast<std::size_t>(s)].Name, "Backup40.lzh");
    EXPECT_EQ(st->cat.order.size(), 2u);
    EXPECT_EQ(st->cat.order.front(), oldest) << "the freed slot is taken again";
    EXPECT_EQ(newest().Name, "Backup00.lzh");
    // The locked record stays second, behind the new backup that reuses the freed slot.
    EXPECT_EQ(st->cat.order.at(1), locked);
}

TEST_F(BackupEdge, NumberAfter99IsTheFirstNameNotInUse) {
    struct Case {
        int next;
        std::vector<std::string> inUse;
        const char* made;
        int after;
    };
    // Each case forces the counter, plants records, then checks the archive name made and the
    // number left for the next backup. From 99 with nothing in use, Backup99 is made and the
    // counter wraps to 0. From 99 with 00 and 01 taken, the counter skips on to 2; "Backup01" has
    // no extension and still blocks 01. From 5, Backup05 is made and the counter goes to 7,
    // because Backup06 is taken even though it is a .zip under LHA.
    const Case cases[] = {
        {99, {}, "Backup99.lzh", 0},
        {99, {"Backup00.lzh", "Backup01"}, "Backup99.lzh", 2},
        {5, {"Backup06.zip"}, "Backup05.lzh", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        // Removing the settings file and starting again gives each case a fresh catalogue and
        // counter.
        fs::remove_all(tm.program() / "Tessaron.ini");
        // An archive left by the case before would take its number.
        for (auto& e : fs::directory_iterator(bakFolder())) fs::remove_all(e.path());
        start();
        st->opt.maxBak = 10;
        st->opt.nextBak = static_cast<std::int16_t>(c.next);
        // New_Name runs after the counter is forced, so the pending name uses the forced number.
        New_Name(*st);
        for (const auto& n : c.inUse) addRecord(n, false);
        ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));
        EXPECT_EQ(newest().Name, c.made);
        EXPECT_EQ(st->opt.nextBak, c.after);
        // The settings file holds the same counter, so a restart continues from it.
        EXPECT_EQ(st->ini.readText("General", "NextBak", "-"), std::to_string(c.after));
    }
}

TEST_F(BackupEdge, FileMissingFromTheArchiveAsksWhetherToKeepIt) {
    for (Answer a : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(a == Answer::Yes ? "kept" : "refused");
        // Win.ini disappears after start-up: its copy fails and it never reaches the archive.
        fs::remove(tm.root() / kSysFiles[6].host);
        // Answers are scripted in the order the messages come: first the copy error, then the
        // question about the missing file, with the answer under test.
        ui.answer(Answer::Ok, "Can not copy file:");
        ui.answer(a, "The following files are missing from this backup:\nWin.ini\n\nYou may be out of disk space in:  "
                     "C:\\Backup Files\\\nThe file(s) may be open, or could not be copied.\n\nUse backup anyway?");
        const auto order = st->cat.order;
        EXPECT_EQ(StartBackup(*st, BackupKind::SystemFiles), a == Answer::Yes);
        ui.verifyDone();
        if (a == Answer::No) {
            EXPECT_EQ(st->cat.order, order);
            EXPECT_TRUE(archives().empty()) << "a refused archive is removed";
        } else {
            // A kept archive marks slot 6 as unused while slot 5 beside it stays used.
            EXPECT_FALSE(newest().FileUse[6]);
            EXPECT_TRUE(newest().FileUse[5]);
        }
        // Staged copies are gone whichever answer was given.
        EXPECT_EQ(tempEntries(), 0u);
        // Win.ini is written back so the next round can remove it again.
        tm.write(kSysFiles[6].host, sampleContent(6));
    }
}

TEST_F(BackupEdge, ListingCheckReadsBothLayouts) {
    // In the ZIP layout the name is the last column of the rows between the dashed lines; the
    // totals row after the closing dashes adds no name.
    const std::string zip =
        "Searching ZIP: X.ZIP\n\n Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"
        "------  ------   ----  -----   ----    ----   ------  ----  ----\n"
        "   100  DeflatN     50  50%  01-01-99  10:00  1234abcd --w-  WIN.INI\n"
        "  2000  DeflatN    900  55%  01-01-99  10:00  1234abcd --w-  SYSTEM.DAT\n"
        "------          ------  ---                                 -------\n"
        "  2100            950  55%                                     2\n";
    EXPECT_EQ(listingEntries(zip, true), (std::vector<std::string>{"WIN.INI", "SYSTEM.DAT"}));
    // In the LHA layout the name is the first column, and the "1 files" line after the dashes adds
    // nothing.
    const std::string lzh =
        " Name          Original    Packed  Ratio   Date     Time   Attr Type  CRC\n"
        "--------------  --------  -------- ------ -------- -------- ---- ----- ----\n"
        "MSDOS.SYS            40        30  75.0% 99-01-01 10:00:00 a--w -lh5- 1234\n"
        "--------------  --------  -------- ------ -------- --------\n"
        "  1 files\n";
    EXPECT_EQ(listingEntries(lzh, false), std::vector<std::string>{"MSDOS.SYS"});
    // Text with no dashed table yields an empty list.
    EXPECT_TRUE(listingEntries("no table here\n", true).empty());
}

TEST_F(BackupEdge, CancelRemovesTheArchiveAndLeavesTheCatalogue) {
    ASSERT_TRUE(StartBackup(*st, BackupKind::SystemFiles));  // an earlier backup that must survive
    const std::string earlier = newest().Name;
    const std::string earlierBytes = readHostFile(bakFolder() / earlier);
    const std::string iniBefore = tm.read("prog/Tessaron.ini");
    // Cancels at the next event the scripted ui counts, early in the second backup.
    ui.cancelAtEvent(ui.eventCount + 1);
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    // The earlier archive is still the only one, with its bytes unchanged.
    EXPECT_EQ(archives(), std::vector<std::string>{earlier});
    EXPECT_EQ(readHostFile(bakFolder() / earlier), earlierBytes);
    EXPECT_EQ(tm.read("prog/Tessaron.ini"), iniBefore) << "no record and no number taken";
    EXPECT_EQ(st->cat.order.size(), 1u);
    EXPECT_EQ(tempEntries(), 0u);
    // busy is cleared on the cancelled path too.
    EXPECT_FALSE(st->main.busy);
}

TEST_F(BackupEdge, SystemFilesAreStagedAndPutBackWhileTheWindowIsServed) {
    initSystemFileWork(*st, FileSide::Backup);
    selectSystemFiles(*st, FileSide::Backup);
    int selected = 0;
    // Slots 1 to 8 are the eight system files; all of them must be picked.
    for (int i = 1; i <= 8; ++i) selected += st->work.selected[static_cast<std::size_t>(i)] ? 1 : 0;
    ASSERT_EQ(selected, 8);
    int served = 0;
    // Counts each time the program serves the event loop during the copies.
    ui.onEvents = [&] { ++served; };
    ASSERT_TRUE(TempData_Copy(*st, FileSide::Backup));
    EXPECT_GE(served, selected) << "every staging copy is waited for in the event loop";
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(readDos(st->env.tempFolder + st->sysFiles[static_cast<std::size_t>(i)].stagingName),
                  sampleContent(i));

    // Put back into another folder: each copy and the comparison after it.
    fs::create_directories(tm.drive('C') / "ALT");
    // With useAlt set, restore writes into the PathAlt folder instead of each file's own folder.
    st->opt.useAlt = true;
    st->opt.paths[PathAlt] = "C:\\ALT\\";
    served = 0;
    st->report.clear();
    ASSERT_TRUE(TempData_Copy(*st, FileSide::Restore));
    // Twice the count: one wait for each copy and one for the comparison after it.
    EXPECT_GE(served, 2 * selected);
    EXPECT_EQ(st->report.systemRestored, selected);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(readDos("C:\\ALT\\" + st->sysFiles[static_cast<std::size_t>(i)].name), sampleContent(i));
    // The hook is cleared before cleanup, since it captures the local served by reference.
    ui.onEvents = nullptr;
    TempData_Delete(*st);
    releaseStagedCopies(*st);
}

TEST_F(BackupEdge, NothingToDoWritesNoRecord) {
    struct Case {
        BackupKind kind;
        bool allSwitchesOff;
    };
    // Two ways to have nothing to back up: a custom-files backup on this machine, and a system
    // backup with every system group switch turned off.
    for (const Case c : {Case{BackupKind::CustomFiles, false}, Case{BackupKind::SystemFiles, true}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Messages are cleared so each case counts only its own.
        ui.messages.clear();
        if (c.allSwitchesOff)
            for (int g = kFirstSystemGroup; g <= kLastSystemGroup; ++g) st->opt.useGroup[FileSide::Backup][g] = false;
        EXPECT_FALSE(StartBackup(*st, c.kind));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Nothing to do!");
        EXPECT_EQ(ui.messages[0].title, "No Files");
        EXPECT_TRUE(st->cat.order.empty());
        EXPECT_TRUE(archives().empty());
        EXPECT_TRUE(st->opt.useGroup[FileSide::Backup][CustomFiles]) << "the switches of the row are given back";
    }
}

TEST_F(BackupEdge, MissingCompressorAndInvalidPathAreReported) {
    // Without LHA.EXE the compressor check fails first, and no other question is asked.
    fs::remove(tm.drive('C') / "LHA" / "LHA.EXE");
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Can't find C:\\LHA\\lha.exe\nSet path in Options!");
    EXPECT_EQ(ui.messages[0].title, "Compression Path Error");

    // Putting the tool back lets the second check, the backup path, be reached.
    tm.write("c/LHA/LHA.EXE", "stand-in");
    st->opt.paths[PathBak] = "C:\\GONE\\";
    // The question names the bad path and the machine folder it would be reset to.
    ui.answer(Answer::No, "The following backup path(s) are invalid:System Backup Path - C:\\GONE\\\n\n"
                          "Path(s) will be reset to:\n" + st->env.machineFolder + "\n\nContinue with backup?");
    EXPECT_FALSE(StartBackup(*st, BackupKind::SystemFiles));
    EXPECT_TRUE(ui.messages.back().defaultSecond) << "No is the default";
    // Refusing leaves the option as it was set.
    EXPECT_EQ(st->opt.paths[PathBak], "C:\\GONE\\");
}

}  // namespace
}  // namespace tess::test
