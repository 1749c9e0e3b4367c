/*
 * Exercises the settings store end to end. Each test writes an .ini text through the fixture and
 * calls Options_Load, Options_Save, Bak_Info_Load or the window and registry helpers on the shared
 * state st. It then checks the resulting OptionsRecord, the stored keys read back with value() or
 * readIni(), the spare copies in the program folder and the notes collected in ui.messages. Tests
 * that load a second time call restart() first, after writing or saving the file. The cases run
 * from defaults and round trips, through range limits and unreadable input, to conversion of files
 * from older versions, password scrambling, window placements and registry values.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "fixture.h"
#include "settings/catalogue.h"

namespace tess::test {
namespace {

// Mask of every group and others permission bit. ANDing a file's permissions with it gives
// fs::perms::none only when the owner alone has access, which the password tests require.
constexpr auto kGroupOrOthers = fs::perms::group_all | fs::perms::others_all;

using SettingsStore = SettingsTest;

// "Tessaron.000" .. "Tessaron.999".
std::string spareName(int i) {
    // Pads the number to three digits: for i = 7, n is "7" and 3 - 1 = 2 zeros are added, giving
    // the .007 name; i = 42 gives .042. i must stay within 0 to 999, as every caller here keeps
    // it, or there is no room left for the padding.
    std::string n = std::to_string(i);
    return "Tessaron." + std::string(3 - n.size(), '0') + n;
}

TEST_F(SettingsStore, MissingFileGivesDefaultsAndAFreshFile) {
    // With no file on disk the load still succeeds: every field takes its default and a fresh file
    // is written, which the value() checks at the end read back.
    ASSERT_TRUE(Options_Load(*st));
    const OptionsRecord& o = st->opt;
    const std::string pf = st->env.programFolder;
    // Every path but the Lha one defaults to the program folder itself; the Lha path adds a
    // subfolder to it.
    EXPECT_EQ(o.paths[PathBak], pf);
    EXPECT_EQ(o.paths[PathZip], pf);
    EXPECT_EQ(o.paths[PathAlt], pf);
    EXPECT_EQ(o.paths[PathLha], pf + "Lha\\");
    EXPECT_EQ(o.paths[PathCust], pf);
    // Both maxima default to 5, so totalSlots, their sum, is 10.
    EXPECT_EQ(o.maxBak, 5);
    EXPECT_EQ(o.maxBakCust, 5);
    EXPECT_EQ(o.totalSlots, 10);
    EXPECT_EQ(o.schedBak, BackupKind::SystemFiles);
    EXPECT_EQ(o.compression, 6);
    // Spot checks across both sides: the custom group, the registry group and system files 8 and 3
    // all start selected.
    EXPECT_TRUE(o.useGroup[FileSide::Backup][CustomFiles] && o.useGroup[FileSide::Restore][RegistryFiles] &&
                o.useFile[FileSide::Backup][8] && o.useFile[FileSide::Restore][3]);
    // A missing file yields exactly one group, the default one, with no entries.
    ASSERT_EQ(o.groups.Count(), 1);
    EXPECT_EQ(o.groups.Item(1)->Name(), "Custom Files");
    EXPECT_TRUE(o.groups.Item(1)->Default());
    EXPECT_EQ(o.groups.Item(1)->Count(), 0);
    // Creating the defaults is silent: no note is raised.
    EXPECT_TRUE(ui.messages.empty());
    // The fresh file already carries the current version and the single default group.
    EXPECT_EQ(value("General", "Version"), "5.01");
    EXPECT_EQ(value("Custom", "Groups"), "1");
    EXPECT_EQ(value("Custom01", "Name"), "Custom Files");
}

TEST_F(SettingsStore, CurrentFileIsNotRewrittenAtLoad) {
    writeIni(crlf({"[General]", "Version=5.01", "MaxBak=7"}));
    // writesPerformed() counts whole-file writes, so an unchanged count shows that a file already
    // at the current version is only read.
    long before = st->profiles.writesPerformed();
    ASSERT_TRUE(Options_Load(*st));
    EXPECT_EQ(st->profiles.writesPerformed(), before);
    EXPECT_EQ(st->opt.maxBak, 7);
    EXPECT_EQ(st->opt.maxBakCust, 7);  // follows MaxBak when missing
    // The slot total is the sum of the two maxima: 7 + 7 = 14.
    EXPECT_EQ(st->opt.totalSlots, 14);
}

TEST_F(SettingsStore, SaveWritesKeysInOrderAsOneReplacement) {
    // Sets every field that Save writes to a value other than its default, so each key's text
    // shows which field is behind it.
    OptionsRecord& o = st->opt;
    o.paths = {"", "C:\\BAK\\", "C:\\ZIP\\", "C:\\ALT\\", "C:\\LHA\\", "D:\\CUST\\"};
    o.maxBak = 4;
    o.maxBakCust = 6;
    o.usedBak = 2;
    o.nextBak = 17;
    o.compType = CompressionType::Pkzip;
    o.schedBak = BackupKind::CustomFiles;
    o.savePswd = false;
    o.password = "secret";  // not kept: SavePswd is off
    o.compression = 9;
    o.mainList = ListFilter::System;
    o.view.mainLVSort = 3;
    o.custRestAll = true;
    // Groups 1 and 3 are on for backup and groups 1 and 2 for restore, matching the UseGroup keys
    // expected below.
    for (int n = 1; n <= 4; ++n) {
        o.useGroup[FileSide::Backup][n] = n % 2 == 1;
        o.useGroup[FileSide::Restore][n] = n <= 2;
    }
    // Backup uses every system file but 3; restore uses only file 8.
    for (int n = 1; n <= 8; ++n) {
        o.useFile[FileSide::Backup][n] = n != 3;
        o.useFile[FileSide::Restore][n] = n == 8;
    }
    // clsCustom::Add(file, subdir, auto) appends an entry; the two flags come back in the saved
    // text as the > and | marks, with > first.
    clsCustom& g = o.groups.Add();
    g.Name("Docs");
    g.Default(true);
    g.Add("C:\\DOCS\\*.DOC", true, true);
    g.Add("C:\\AUTOEXEC.BAT", false, false);
    // Add() returns the new group, so its name can be set in one chain; Item() counts from 1.
    o.groups.Add().Name("Mail");
    o.groups.Item(2)->Add("D:\\MAIL", false, true);

    // The whole file is replaced in one write, not key by key.
    long before = st->profiles.writesPerformed();
    Options_Save(*st);
    EXPECT_EQ(st->profiles.writesPerformed() - before, 1);

    // Sections come out in a fixed order (General, Custom, View, Backup, Restore), then one
    // CustomNN section per group numbered from 01, with a blank line between sections. Enum fields
    // are stored as numbers: Pkzip as 1, CustomFiles as 3, System as 2. Password is empty because
    // SavePswd is off, and an entry with neither flag has no mark.
    const std::string expected = crlf({
        "[General]", "Version=5.01", "PathBak=C:\\BAK\\", "PathZip=C:\\ZIP\\", "PathAlt=C:\\ALT\\",
        "PathLha=C:\\LHA\\", "PathCust=D:\\CUST\\", "MaxBak=4", "MaxBakCust=6", "UsedBak=2", "UseAlt=False",
        "NextBak=17", "CompType=1", "Rescue=False", "SchedBak=3", "ShowSplash=True", "UserDefaultSys=False",
        "",
        "[Custom]", "Sync2Bak=True", "Syky6DokSgx=Yjrc", "SavePswd=False", "Password=", "UseStoredDir=True",
        "Overwrite=0", "Compression=9", "ShowNetDirs=False", "ShowIcons=True", "ShowFolders=True", "Groups=2",
        "",
        "[View]", "MainLVSort=3", "SortAsc=False", "ViewToolbar=True", "ToolbarText=True", "ViewStatusBar=True",
        "SaveOnExit=True", "FlatButtons=True", "MainList=2",
        "",
        "[Backup]", "UseGroup1=True", "UseGroup2=False", "UseGroup3=True", "UseGroup4=False", "UseFile1=True",
        "UseFile2=True", "UseFile3=False", "UseFile4=True", "UseFile5=True", "UseFile6=True", "UseFile7=True",
        "UseFile8=True",
        "",
        "[Restore]", "UseGroup1=True", "UseGroup2=True", "UseGroup3=False", "UseGroup4=False", "UseFile1=False",
        "UseFile2=False", "UseFile3=False", "UseFile4=False", "UseFile5=False", "UseFile6=False",
        "UseFile7=False", "UseFile8=True", "CustRestAll=True",
        "",
        "[Custom01]", "Name=Docs", "Default=True", "NumFiles=2", "File1=C:\\DOCS\\*.DOC>|",
        "File2=C:\\AUTOEXEC.BAT",
        "",
        "[Custom02]", "Name=Mail", "Default=False", "NumFiles=1", "File1=D:\\MAIL|",
    });
    // readIni() is compared as a whole text, so key order, case and line ends all count.
    EXPECT_EQ(readIni(), expected);
}

TEST_F(SettingsStore, SavedRecordLoadsBackTheSame) {
    // Starts from a loaded record, so only the changed fields differ from the defaults.
    ASSERT_TRUE(Options_Load(*st));
    OptionsRecord& o = st->opt;
    o.maxBak = 9;
    o.maxBakCust = 31;
    o.overwrite = 2;
    o.useAlt = true;
    o.view.sortAsc = true;
    o.saveOnExit = false;
    o.useFile[FileSide::Restore][5] = false;
    // The groups are cleared and rebuilt as three groups of twelve entries, with only the second
    // marked default.
    o.groups.clear();
    for (int i = 1; i <= 3; ++i) {
        clsCustom& g = o.groups.Add();
        g.Name("G" + std::to_string(i));
        g.Default(i == 2);
        // Subdir is set for odd j and auto for multiples of 3: j = 1 gives subdir only, j = 2
        // neither, j = 3 both and j = 6 auto only, so all four mark combinations are saved.
        for (int j = 1; j <= 12; ++j) g.Add("C:\\G" + std::to_string(i) + "\\F" + std::to_string(j), j % 2, j % 3 == 0);
    }
    Options_Save(*st);
    // The groups are copied before restart so the reloaded ones can be compared field by field.
    const colCustom saved = o.groups;

    restart();
    ASSERT_TRUE(Options_Load(*st));
    const OptionsRecord& r = st->opt;
    EXPECT_EQ(r.maxBak, 9);
    EXPECT_EQ(r.maxBakCust, 31);
    // 9 + 31 = 40.
    EXPECT_EQ(r.totalSlots, 40);
    EXPECT_EQ(r.overwrite, 2);
    EXPECT_TRUE(r.useAlt);
    EXPECT_TRUE(r.view.sortAsc);
    EXPECT_FALSE(r.saveOnExit);
    EXPECT_FALSE(r.useFile[FileSide::Restore][5]);
    // Only the restore side of file 5 was switched off; the backup side keeps its default.
    EXPECT_TRUE(r.useFile[FileSide::Backup][5]);
    ASSERT_EQ(r.groups.Count(), 3);
    for (long i = 1; i <= 3; ++i) {
        const clsCustom& a = *saved.Item(i);
        const clsCustom& b = *r.groups.Item(i);
        EXPECT_EQ(b.Name(), a.Name());
        EXPECT_EQ(b.Default(), a.Default());
        ASSERT_EQ(b.Count(), 12);
        for (int j = 1; j <= 12; ++j) {
            EXPECT_EQ(b.File(j), a.File(j));
            EXPECT_EQ(b.Subdir(j), a.Subdir(j));
            EXPECT_EQ(b.Auto(j), a.Auto(j));
        }
    }
}

TEST_F(SettingsStore, GroupEntriesAndLeftoverKeys) {
    // Entries with each mark combination, plus a File5 key past NumFiles=4; the group has no
    // Default key.
    writeIni(crlf({"[General]", "Version=5.01", "[Custom]", "Groups=1", "[Custom01]", "Name=Mixed",
                   "NumFiles=4", "File1=C:\\A>|", "File2=C:\\B|>", "File3=C:\\C>", "File4=C:\\D|", "File5=C:\\E"}));
    ASSERT_TRUE(Options_Load(*st));
    const clsCustom& g = *st->opt.groups.Item(1);
    ASSERT_EQ(g.Count(), 4);  // File5 lies beyond NumFiles
    struct Row { const char* file; bool subdir, autoRestore; };
    // Marks are read from the end, | first and then >. "C:\A>|" gives both. "C:\B|>" ends in >, so
    // subdir is set, and the | before it is no mark and stays in the name.
    const Row rows[] = {{"C:\\A", true, true}, {"C:\\B|", true, false}, {"C:\\C", true, false}, {"C:\\D", false, true}};
    for (int j = 1; j <= 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(g.File(j), rows[j - 1].file);
        EXPECT_EQ(g.Subdir(j), rows[j - 1].subdir);
        EXPECT_EQ(g.Auto(j), rows[j - 1].autoRestore);
    }
    // A missing Default key reads as false.
    EXPECT_FALSE(g.Default());

    // Twelve entries saved, then three: the old keys stay, reading stops at three.
    clsCustom& w = *st->opt.groups.Item(1);
    // Clear() empties the group's entries without removing the group.
    w.Clear();
    for (int j = 1; j <= 12; ++j) w.Add("C:\\F" + std::to_string(j), false, false);
    Options_Save(*st);
    EXPECT_EQ(value("Custom01", "File12"), "C:\\F12");
    w.Clear();
    for (int j = 1; j <= 3; ++j) w.Add("C:\\N" + std::to_string(j), false, false);
    Options_Save(*st);
    // Saving three entries writes NumFiles=3 and File1 to File3 but leaves File4 to File12 from
    // the earlier save in the file.
    EXPECT_EQ(value("Custom01", "File12"), "C:\\F12");
    restart();
    ASSERT_TRUE(Options_Load(*st));
    // Reading stops at NumFiles, so the leftover keys are never loaded.
    ASSERT_EQ(st->opt.groups.Item(1)->Count(), 3);
    EXPECT_EQ(st->opt.groups.Item(1)->File(3), "C:\\N3");
}

TEST_F(SettingsStore, NoGroupsStoredGivesTheDefaultGroup) {
    // Custom01 exists, but the Custom section has no Groups key, so its content is not read.
    writeIni(crlf({"[General]", "Version=4.1", "[Custom01]", "Name=Ignored", "NumFiles=1", "File1=C:\\X"}));
    ASSERT_TRUE(Options_Load(*st));
    ASSERT_EQ(st->opt.groups.Count(), 1);
    EXPECT_EQ(st->opt.groups.Item(1)->Name(), "Custom Files");
    EXPECT_TRUE(st->opt.groups.Item(1)->Default());
    EXPECT_EQ(st->opt.groups.Item(1)->Count(), 0);
}

TEST_F(SettingsStore, ValuesAreHeldToTheirRanges) {
    // Each row names one key, its out-of-range text, how to read the field back and the value it
    // must be held to.
    struct Row {
        const char* section;
        const char* key;
        const char* text;
        std::function<long(const OptionsRecord&)> field;
        long expected;
    };
    // Readable numbers out of range are pulled in: UsedBak 300 becomes 10, NextBak 150 becomes 99,
    // CompType 7 becomes 1, SchedBak 0 becomes 1, Overwrite -3 becomes 0, Compression 12 becomes 9
    // and MainList 9 becomes 3.
    const Row rows[] = {
        {"General", "UsedBak", "300", [](auto& o) { return o.usedBak; }, 10},
        {"General", "NextBak", "150", [](auto& o) { return o.nextBak; }, 99},
        {"General", "CompType", "7", [](auto& o) { return static_cast<long>(o.compType); }, 1},
        {"General", "SchedBak", "0", [](auto& o) { return static_cast<long>(o.schedBak); }, 1},
        {"Custom", "Overwrite", "-3", [](auto& o) { return o.overwrite; }, 0},
        {"Custom", "Compression", "12", [](auto& o) { return o.compression; }, 9},
        {"View", "MainList", "9", [](auto& o) { return static_cast<long>(o.mainList); }, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + "=" + r.text);
        const std::string line = std::string(r.key) + "=" + r.text + "\r\n";
        // General already heads the file, so only the other sections need their own header after
        // it.
        if (std::string(r.section) == "General")
            writeIni("[General]\r\nVersion=5.01\r\n" + line);
        else
            writeIni("[General]\r\nVersion=5.01\r\n[" + std::string(r.section) + "]\r\n" + line);
        // Each row loads a file holding only its own key, so no other value is checked at the same
        // time.
        restart();
        ASSERT_TRUE(Options_Load(*st));
        EXPECT_EQ(r.field(st->opt), r.expected);
    }
    // Unlike the maxima below, these corrections raise no note.
    EXPECT_TRUE(ui.messages.empty());
}

// A maximum that is not a whole number from 1 up would keep one backup and delete
// the oldest at every run: the default is taken instead, and said.
TEST_F(SettingsStore, MaximaThatAreNotWholeNumbersTakeTheDefaultAndSaySo) {
    // Each row gives the General lines that follow Version, the maxima expected and the note text,
    // or an empty string when no note may be raised.
    struct Row {
        const char* lines;  // of section General after Version
        int maxBak, maxBakCust;
        const char* note;  // expected text, empty for none
    };
    // MaxBak must be a whole decimal number from 1 to 20 and MaxBakCust one from 1 to 50. Text,
    // hex, empty, trailing junk, zero and negatives take the default with a note. MaxBakCust
    // defaults to MaxBak, so -4 with MaxBak=8 gives 8. A value above the top is held to it: 99
    // gives 20 and 500 gives 50. Spaces around the number and a leading + are accepted without a
    // note.
    const Row rows[] = {
        {"MaxBak=ten", 5, 5, "\"MaxBak=ten\" in section [General] is not a whole number from 1 to 20; 5 is used."},
        {"MaxBak=0x10", 5, 5, "\"MaxBak=0x10\" in section [General] is not a whole number from 1 to 20; 5 is used."},
        {"MaxBak=", 5, 5, "\"MaxBak=\" in section [General] is not a whole number from 1 to 20; 5 is used."},
        {"MaxBak=12abc", 5, 5, "\"MaxBak=12abc\" in section [General] is not a whole number from 1 to 20; 5 is used."},
        {"MaxBak=0", 5, 5, "\"MaxBak=0\" in section [General] is not a whole number from 1 to 20; 5 is used."},
        {"MaxBak=99", 20, 20, "\"MaxBak=99\" in section [General] is above 20; 20 is used."},
        {"MaxBak=8\r\nMaxBakCust=-4", 8, 8,
         "\"MaxBakCust=-4\" in section [General] is not a whole number from 1 to 50; 8 is used."},
        {"MaxBak=3\r\nMaxBakCust=500", 3, 50, "\"MaxBakCust=500\" in section [General] is above 50; 50 is used."},
        // Beyond a 16-bit number: the same notes, never a reset.
        {"MaxBak=99999", 20, 20, "\"MaxBak=99999\" in section [General] is above 20; 20 is used."},
        {"MaxBak=32768", 20, 20, "\"MaxBak=32768\" in section [General] is above 20; 20 is used."},
        {"MaxBak=-32769", 5, 5, "\"MaxBak=-32769\" in section [General] is not a whole number from 1 to 20; 5 is used."},
        {"MaxBak= 7 \r\nMaxBakCust=+9", 7, 9, ""},
        {"MaxBak=1", 1, 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines);
        // Only General is written, so an absent MaxBakCust follows MaxBak.
        writeIni("[General]\r\nVersion=5.01\r\n" + std::string(r.lines) + "\r\n");
        restart();
        // Messages are cleared after restart so that only the notes of this load are counted.
        ui.messages.clear();
        ASSERT_TRUE(Options_Load(*st));
        EXPECT_EQ(st->opt.maxBak, r.maxBak);
        EXPECT_EQ(st->opt.maxBakCust, r.maxBakCust);
        // In every row the slot total is the sum of the two final maxima, for example 3 + 50 = 53.
        EXPECT_EQ(st->opt.totalSlots, r.maxBak + r.maxBakCust);
        // An empty note string means no message at all.
        if (*r.note) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, r.note);
            EXPECT_EQ(ui.messages[0].title, "Tessaron Note");
            EXPECT_EQ(ui.messages[0].icon, Icon::Information);
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

// A number too large for its field is a value like any unreadable one: a note and
// the default. The file is not reset and the catalogue stays as it is.
TEST_F(SettingsStore, OverflowingNumbersTakeTheDefaultWithANote) {
    // Each row gives the section, the overflowing line, a reader for the field, its default and
    // the expected note.
    struct Row {
        const char* section;
        const char* line;
        std::function<long(const OptionsRecord&)> field;
        long expected;
        const char* note;
    };
    // A value beyond its field's integer width is not held to a bound as the maxima are: the note
    // names the width's range and the field's default is used. NextBak, UsedBak and Compression
    // are checked against the 16-bit range, SchedBak against the 32-bit range.
    const Row rows[] = {
        {"General", "NextBak=70000", [](const OptionsRecord& o) { return o.nextBak; }, 0,
         "\"NextBak=70000\" in section [General] is not a number from -32768 to 32767; 0 is used."},
        {"General", "UsedBak=-40000", [](const OptionsRecord& o) { return o.usedBak; }, 0,
         "\"UsedBak=-40000\" in section [General] is not a number from -32768 to 32767; 0 is used."},
        {"General", "SchedBak=99999999999", [](const OptionsRecord& o) { return static_cast<long>(o.schedBak); }, 2,
         "\"SchedBak=99999999999\" in section [General] is not a number from -2147483648 to 2147483647; 2 is used."},
        {"Custom", "Compression=4000000000", [](const OptionsRecord& o) { return o.compression; }, 6,
         "\"Compression=4000000000\" in section [Custom] is not a number from -32768 to 32767; 6 is used."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // Every file gets a used backup record, so the test can show that the catalogue outlives
        // the bad number.
        const std::string record = "[Backup01]\r\nUsed=True\r\nName=Backup04.lzh\r\nDesc=kept\r\n";
        const std::string general = std::string(r.section) == "General" ? std::string(r.line) + "\r\n" : "";
        const std::string custom =
            std::string(r.section) == "Custom" ? "[Custom]\r\n" + std::string(r.line) + "\r\n" : "";
        // MaxBak=3 comes before the bad line; when the Custom section is used, it sits between
        // General and the record.
        writeIni("[General]\r\nVersion=5.01\r\nMaxBak=3\r\n" + general + custom + record);
        restart();
        ui.messages.clear();
        ASSERT_TRUE(Options_Load(*st));
        EXPECT_EQ(r.field(st->opt), r.expected);
        // On failure, the streamed text shows the last message received.
        ASSERT_EQ(ui.messages.size(), 1u) << ui.messages.back().text;
        EXPECT_EQ(ui.messages[0].text, r.note);
        EXPECT_EQ(ui.messages[0].title, "Tessaron Note");
        // A reset would have left a .000 spare copy in the program folder; its absence shows the
        // file was kept.
        EXPECT_FALSE(fs::exists(tm.program() / "Tessaron.000")) << "no reset";
        // Bak_Info_Load reads the backup records into st->cat. One ordered record with its
        // description intact shows that nothing was reset.
        Bak_Info_Load(*st);
        ASSERT_EQ(st->cat.order.size(), 1u);
        EXPECT_EQ(st->cat.records[1].Desc, "kept");
    }
}

TEST_F(SettingsStore, HugeCountsReadOnlyWhatIsThere) {
    // Counts near the 32-bit top must not drive the reads: Groups is held to
    // colCustom::kMaxGroups, and each NumFiles stops at the first missing File key.
    std::string text = crlf({"[General]", "Version=5.01", "[Custom]", "Groups=2000000000", "[Custom01]",
                             "NumFiles=2000000000", "File1=C:\\A", "File2=C:\\B", "File3=C:\\C", "[Custom02]",
                             "NumFiles=2", "File1=C:\\D", "File2=C:\\E", "File3=C:\\NOT"});
    writeIni(text);
    ASSERT_TRUE(Options_Load(*st));
    // Group 99 is read below, so the limit is at least 99; groups past the stored sections take
    // the default name and are empty.
    ASSERT_EQ(st->opt.groups.Count(), colCustom::kMaxGroups);
    // NumFiles is 2000000000 but File4 is missing, so three entries are read.
    EXPECT_EQ(st->opt.groups.Item(1)->Count(), 3);
    // Here NumFiles=2 wins over the File3 key that follows.
    EXPECT_EQ(st->opt.groups.Item(2)->Count(), 2);
    EXPECT_EQ(st->opt.groups.Item(99)->Name(), "Custom Files");
    EXPECT_EQ(st->opt.groups.Item(99)->Count(), 0);

    // The older layout keeps custom files as CustNum and CustNameN under Backup; a huge CustNum
    // there likewise reads only the two names present.
    writeIni(crlf({"[General]", "Version=4.0", "[Backup]", "CustNum=2000000000", "CustName1=C:\\A",
                   "CustName2=C:\\B"}));
    restart();
    ASSERT_TRUE(Options_Load(*st));
    ASSERT_EQ(st->opt.groups.Count(), 1);
    EXPECT_EQ(st->opt.groups.Item(1)->Count(), 2);
}

TEST_F(SettingsStore, DamagedFilesNeverCrash) {
    // A fixed 4096-byte pattern, so every run feeds the same bytes.
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
    // Inputs: arbitrary bytes, a file cut mid-key, unclosed section headers under an old version,
    // a NUL inside a value, and a hundred thousand opening brackets.
    const std::string cases[] = {
        binary,
        "[General]\r\nVersion=4.1\r\nMaxB",
        "[Gen\r\nVersion=3.3\r\n[Custom]\r\nGroups=3\r\n[Custom01\r\nNumFiles=5\r\nFile1=",
        std::string("[General]\r\nVersion=5.01\r\nPathBak=C:\\") + '\0' + "\\X\r\n[Backup01]\r\nUsed=True\r\n",
        std::string(100000, '['),
    };
    for (const std::string& c : cases) {
        writeIni(c);
        restart();
        // Load may refuse a file and return false; the test only requires that it returns.
        bool ok = Options_Load(*st);
        // When a file is accepted, the record must hold at least one group and no more than
        // kMaxSlots slots, and reading the catalogue and saving must also complete.
        if (ok) {
            EXPECT_GE(st->opt.groups.Count(), 1);
            EXPECT_LE(st->opt.totalSlots, kMaxSlots);
            Bak_Info_Load(*st);
            Options_Save(*st);
        }
    }
}

TEST_F(SettingsStore, NTLeavesOnlyTheCustomFilesSelected) {
    // Asks for system group 1 and custom group 4 on the backup side.
    writeIni(crlf({"[General]", "Version=5.01", "[Backup]", "UseGroup1=True", "UseGroup4=True"}));
    // Restarted with the flag this test uses for the NT host.
    restart(true);
    ASSERT_TRUE(Options_Load(*st));
    // On this host every system group is cleared on both sides, whatever the file says.
    for (int n = kFirstSystemGroup; n <= kLastSystemGroup; ++n) {
        EXPECT_FALSE(st->opt.useGroup[FileSide::Backup][n]);
        EXPECT_FALSE(st->opt.useGroup[FileSide::Restore][n]);
    }
    // The custom group ends up selected on both sides, though the file named it only for backup.
    EXPECT_TRUE(st->opt.useGroup[FileSide::Backup][CustomFiles]);
    EXPECT_TRUE(st->opt.useGroup[FileSide::Restore][CustomFiles]);
}

// ---- the error path ------------------------------------------------------------

TEST_F(SettingsStore, UnreadableValueBacksUpAndResetsTheFile) {
    // UseAlt=maybe is not a boolean; MaxBak before it and NextBak and SortAsc after it show where
    // the reset starts.
    const std::string damaged =
        crlf({"[General]", "Version=5.01", "MaxBak=7", "UseAlt=maybe", "NextBak=12", "[View]", "SortAsc=True"});
    const std::string pf = tm.machine().programFolderDos();
    struct Row {
        int sparesBefore;  // Tessaron.000 .. existing
        const char* target;
    } rows[] = {{0, "Tessaron.000"}, {1, "Tessaron.001"}, {1000, "Tessaron.bak"}};
    // Each row sets how many spare copies, numbered from 000, exist before the load. With none
    // present the copy is .000, with .000 taken it is .001, and with all thousand taken it falls
    // back to .bak.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.target);
        // Spare files are created fresh for each row; the cleanup at the end of the loop removes
        // them.
        for (int i = 0; i < r.sparesBefore; ++i) writeHostFile(tm.program() / spareName(i), "old");
        writeIni(damaged);
        restart();
        ui.messages.clear();
        // The load still succeeds: the file is backed up and reset rather than refused.
        ASSERT_TRUE(Options_Load(*st));

        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Error Reading INI File");
        // The target name is appended to pf directly, so pf carries its trailing separator.
        EXPECT_EQ(ui.messages[0].text, "Tessaron.ini file has been backed up to:\n" + pf + r.target +
                                           "\n\nAll settings will be reset!");
        // The copy holds the damaged bytes unchanged.
        EXPECT_EQ(readHostFile(tm.program() / r.target), damaged);
        // Values before the failure are kept, the failed one and all later ones reset.
        EXPECT_EQ(st->opt.maxBak, 7);
        EXPECT_FALSE(st->opt.useAlt);
        // NextBak came after the failure, so it is reset to 0 though the file said 12.
        EXPECT_EQ(st->opt.nextBak, 0);
        EXPECT_FALSE(st->opt.view.sortAsc);
        // The reset file is written with the kept and reset values and the current version.
        EXPECT_EQ(value("General", "MaxBak"), "7");
        EXPECT_EQ(value("General", "UseAlt"), "False");
        EXPECT_EQ(value("View", "SortAsc"), "False");
        EXPECT_EQ(value("General", "Version"), "5.01");
        // Deletes every spare copy and .bak so the next row starts from its own count; the .ini
        // and .reg files are left.
        for (const auto& e : fs::directory_iterator(tm.program()))
            if (e.path().filename().string().rfind("Tessaron.", 0) == 0 && e.path().extension() != ".ini" &&
                e.path().extension() != ".reg")
                fs::remove(e.path());
    }
}

// A file the profile reader would take as empty is not taken as settings: it is
// kept as a copy, said why, and reset, as an unreadable value is.
TEST_F(SettingsStore, UnreadableFileIsReportedNotTakenAsEmpty) {
    // Each damaged form below is built from this valid text, so any failure comes from the
    // encoding, not the content.
    const std::string good = crlf({"[General]", "Version=5.01", "MaxBak=7", "NextBak=12"});
    std::string crOnly = good;
    // Erases the LF of each CR LF pair; the search restarts at the kept CR, which no longer begins
    // a pair.
    for (std::size_t at = crOnly.find("\r\n"); at != std::string::npos; at = crOnly.find("\r\n", at))
        crOnly.erase(at + 1, 1);
    // Widens each byte to two by adding a zero byte after it, which is little-endian UTF-16 for
    // this ASCII text; mark prepends the FF FE byte-order mark.
    auto wide = [&](bool mark) {
        std::string w = mark ? "\xFF\xFE" : "";
        for (char c : good) w += std::string{c, '\0'};
        return w;
    };
    std::string random;
    // A linear congruential generator with a fixed seed, so the 512 bytes are the same every run;
    // the bits from 16 up of each state give one byte.
    unsigned x = 12345;
    for (int i = 0; i < 512; ++i) random += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    const std::string pf = tm.machine().programFolderDos();
    struct Row {
        const char* what;
        std::string bytes;
        const char* reason;
    } rows[] = {
        {"CR-only line ends", crOnly, " ends its lines with CR alone."},
        {"UTF-16 with a byte-order mark", wide(true), " is not ANSI text (UTF-16 or another wide encoding)."},
        {"UTF-16 without a mark", wide(false), " is not ANSI text (UTF-16 or another wide encoding)."},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + good, " is not ANSI text (UTF-16 or another wide encoding)."},
        {"random bytes", random, " holds binary data, not text."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The copy from the previous row is removed, so each row's copy takes the .000 name again.
        fs::remove(tm.program() / "Tessaron.000");
        writeIni(r.bytes);
        restart();
        ui.messages.clear();
        ASSERT_TRUE(Options_Load(*st));
        // Two notes: first the reason the file is not taken as text, then the usual
        // backed-up-and-reset note.
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].text, pf + "Tessaron.ini" + r.reason);
        EXPECT_EQ(ui.messages[1].title, "Error Reading INI File");
        EXPECT_EQ(ui.messages[1].text,
                  "Tessaron.ini file has been backed up to:\n" + pf + "Tessaron.000\n\nAll settings will be reset!");
        EXPECT_EQ(readHostFile(tm.program() / "Tessaron.000"), r.bytes) << "the damaged file is kept as it was";
        EXPECT_EQ(value("General", "Version"), "5.01") << "a fresh file replaces it";
        EXPECT_EQ(st->opt.nextBak, 0);
    }

    // A line end cut short at the very end is still text.
    writeIni(good + "[View]\r");
    // A final CR without its LF at the very end is accepted: no note is raised and the values are
    // read.
    restart();
    ui.messages.clear();
    ASSERT_TRUE(Options_Load(*st));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(st->opt.nextBak, 12);
}

TEST_F(SettingsStore, FolderInPlaceOfTheFileEndsTheProgramAndIsKept) {
    // A directory with content sits where the settings file belongs.
    fs::create_directory(iniPath());
    writeHostFile(iniPath() / "inside.txt", "kept");
    restart();
    // Load returns false: the program cannot go on, and the folder must not be removed to make
    // room for a new file.
    EXPECT_FALSE(Options_Load(*st));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, tm.machine().programFolderDos() + "Tessaron.ini is a folder, not a settings file.");
    // The second note is the fatal one, with the critical icon.
    EXPECT_EQ(ui.messages[1].text, "Error Reading INI file.\nContact Corvane for help.");
    EXPECT_EQ(ui.messages[1].icon, Icon::Critical);
    EXPECT_EQ(readHostFile(iniPath() / "inside.txt"), "kept");
}

TEST_F(SettingsStore, UnreadableValueWithoutRoomForACopyEndsTheProgram) {
    const std::string damaged = crlf({"[General]", "Version=5.01", "UseAlt=maybe"});
    writeIni(damaged);
    // All thousand spare names are taken and the .bak name is a directory, so no copy can be
    // written.
    for (int i = 0; i < 1000; ++i) writeHostFile(tm.program() / spareName(i), "old");
    fs::create_directory(tm.program() / "Tessaron.bak");  // the copy cannot be made
    restart();
    // Without a copy the file is not reset: the load fails and the damaged text stays as it was.
    EXPECT_FALSE(Options_Load(*st));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error Reading INI file.\nContact Corvane for help.");
    EXPECT_EQ(ui.messages[0].title, "Error Reading INI File");
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
    EXPECT_EQ(readIni(), damaged);
}

TEST_F(SettingsStore, UnreadableDateDuringConversionResetsAndGoesOn) {
    // A used record without a date cannot be repaired.
    writeIni(crlf({"[General]", "Version=3.1", "MaxBak=3", "[Backup01]", "Used=True", "Name=Backup00.lzh"}));
    ASSERT_TRUE(Options_Load(*st));
    // One note is for the reset and one for the catalogue rebuilt after it.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].title, "Error Reading INI File");
    EXPECT_TRUE(fs::exists(tm.program() / "Tessaron.000"));
    // MaxBak was read before the failure and is kept.
    EXPECT_EQ(st->opt.maxBak, 3);
    // The backup stays listed: its record comes back from the copy.
    EXPECT_EQ(ui.messages[1].text, "Backups listed again from " + tm.machine().programFolderDos() +
                                       "Tessaron.000 and the archives in the backup folders: 1.");
    // The recovered record is written back into the reset file.
    EXPECT_EQ(value("Backup01", "Used"), "True");
    EXPECT_EQ(value("Backup01", "Name"), "Backup00.lzh");
    EXPECT_EQ(value("General", "Version"), "5.01");
}

// ---- files written by older versions -------------------------------------------

TEST_F(SettingsStore, VersionDependentConversions) {
    // Each row gives a version, the CompType expected from CompType=0, and the rescue and
    // spare-copy flags. CompType becomes 1 only for 2.2. The rescue check stays on up to 2.29. The
    // offer and the batch rewrite stay on below 3.4, and a spare copy is made below 4.0.
    struct Row {
        const char* version;
        int compType;
        bool rescueCheck, offerRescue, spareCopy;
    } rows[] = {
        {"2.2", 1, true, true, true},     {"2.29", 0, true, true, true}, {"3.1", 0, false, true, true},
        {"3.39", 0, false, true, true},   {"3.4", 0, false, false, true}, {"3.99", 0, false, false, true},
        {"4.0", 0, false, false, false},  {"4.1", 0, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        fs::remove(tm.program() / "Tessaron.000");
        writeIni("[General]\r\nVersion=" + std::string(r.version) + "\r\nCompType=0\r\n");
        restart();
        ASSERT_TRUE(Options_Load(*st));
        EXPECT_EQ(static_cast<int>(st->opt.compType), r.compType);
        EXPECT_EQ(st->opt.rescueCheckAtStart, r.rescueCheck);
        EXPECT_EQ(st->opt.offerRescueUpdate, r.offerRescue);
        // The rescue batch rewrite follows the same flag as the offer.
        EXPECT_EQ(st->opt.rewriteRescueBatch, r.offerRescue);
        EXPECT_EQ(fs::exists(tm.program() / "Tessaron.000"), r.spareCopy);
        // Every converted file is saved back at the current version with the converted CompType.
        EXPECT_EQ(value("General", "Version"), "5.01");
        EXPECT_EQ(value("General", "CompType"), std::to_string(r.compType));
    }
    EXPECT_TRUE(ui.messages.empty());  // the spare copies are made silently
}

// A version 3.3 file with seven system-file flags and a flat list of three custom names, one
// without a drive. Its backup record numbers files in the old layout, with custom entries from 9
// up.
const std::string kFile33 = crlf({
    "[General]", "Version=3.3", "MaxBak=3", "MaxBakCust=2", "UsedBak=1",
    "[Backup]", "UseFile1=True", "UseFile2=False", "UseFile3=False", "UseFile4=True", "UseFile5=True",
    "UseFile6=True", "UseFile7=False", "CustNum=3", "CustName1=C:\\DOCS\\*.TXT>|", "CustName2=NODRIVE.TXT",
    "CustName3=D:\\DATA>",
    "[Restore]", "UseFile3=False", "UseFile7=False",
    "[Backup01]", "Used=True", "Name=Backup00.lzh", "Desc=Before", "Date=05-May-1999 14:03:00", "CustNum=2",
    "Lock=True", "FileUse1=True", "FileSize1=100", "FileUse3=True", "FileSize3=300", "FileUse7=True",
    "FileSize7=700", "FileUse9=True", "FileSize9=9", "CustName1=C:\\A.TXT", "ZipName1=A.TXT", "FileUse10=True",
    "FileSize10=10", "CustName2=C:\\B.TXT", "ZipName2=B.TXT", "FileUse11=True", "FileSize11=11",
    "CustName3=C:\\C.TXT",
});

TEST_F(SettingsStore, ConvertsAFileFromVersion33) {
    writeIni(kFile33);
    long before = st->profiles.writesPerformed();
    ASSERT_TRUE(Options_Load(*st));
    EXPECT_EQ(st->profiles.writesPerformed() - before, 1);  // one replacement for the whole load
    EXPECT_TRUE(ui.messages.empty());
    // The spare copy keeps the 3.3 text byte for byte.
    EXPECT_EQ(readHostFile(tm.program() / "Tessaron.000"), kFile33);

    // System file 3 is new: always included; keys 3..7 now fill files 4..8.
    const OptionsRecord& o = st->opt;
    // Index 0 is unused. Backup stored 1 to 7 as T F F T T T F; old 3 to 7 move to 4 to 8 and the
    // new file 3 is on, giving T F T F T T T F. Restore stored only 3 and 7, as False, so 4 and 8
    // are off and the rest keep their default.
    const bool backup[9] = {false, true, false, true, false, true, true, true, false};
    const bool restore[9] = {false, true, true, true, false, true, true, true, false};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(o.useFile[FileSide::Backup][n], backup[n]);
        EXPECT_EQ(o.useFile[FileSide::Restore][n], restore[n]);
    }

    // The one list of custom files becomes the default group; entries without a
    // drive are dropped, marks are kept.
    ASSERT_EQ(o.groups.Count(), 1);
    const clsCustom& g = *o.groups.Item(1);
    EXPECT_EQ(g.Name(), "Custom Files");
    EXPECT_TRUE(g.Default());
    // NODRIVE.TXT has no drive letter and is dropped, leaving two of the three.
    ASSERT_EQ(g.Count(), 2);
    EXPECT_EQ(g.File(1), "C:\\DOCS\\*.TXT");
    EXPECT_TRUE(g.Subdir(1) && g.Auto(1));
    EXPECT_EQ(g.File(2), "D:\\DATA");
    EXPECT_TRUE(g.Subdir(2));
    EXPECT_FALSE(g.Auto(2));

    // The record was rewritten with eight system files.
    EXPECT_EQ(value("Backup01", "FileUse3"), "False");
    EXPECT_EQ(value("Backup01", "FileUse4"), "True");
    EXPECT_EQ(value("Backup01", "FileSize4"), "300");
    EXPECT_EQ(value("Backup01", "FileUse8"), "True");
    EXPECT_EQ(value("Backup01", "FileSize8"), "700");
    EXPECT_EQ(value("Backup01", "NewCust"), "False");
    EXPECT_EQ(value("Backup01", "SysFiles"), "True");
    // The rewritten record also carries names for the system files.
    EXPECT_EQ(value("Backup01", "FileName1"), "C:\\WINDOWS\\SYS1.DAT");
    // A date already in the current form is kept as written.
    EXPECT_EQ(value("Backup01", "Date"), "05-May-1999 14:03:00");
    EXPECT_EQ(value("General", "Version"), "5.01");
    EXPECT_EQ(value("Backup", "UseFile8"), "False");
    EXPECT_EQ(value("Custom", "Groups"), "1");
    EXPECT_EQ(value("Custom01", "File1"), "C:\\DOCS\\*.TXT>|");

    // Reading the record back: custom entries 9 and 10 keep their names, while entry 11 lies
    // beyond the record's CustNum=2, so it is off and CustName3 stays empty.
    Bak_Info_Load(*st);
    const BackupRecord& rec = st->cat.records[1];
    ASSERT_TRUE(rec.Used);
    EXPECT_EQ(rec.Desc, "Before");
    EXPECT_TRUE(rec.Lock);
    EXPECT_FALSE(rec.FileUse[3]);
    EXPECT_TRUE(rec.FileUse[4]);
    EXPECT_EQ(rec.FileSize[1], 100);
    EXPECT_TRUE(rec.FileUse[9] && rec.FileUse[10]);
    EXPECT_FALSE(rec.FileUse[11]);  // beyond CustNum
    EXPECT_EQ(rec.CustName[2], "C:\\B.TXT");
    EXPECT_EQ(rec.CustName[3], "");
    // Matching SysFiles=True and NewCust=False in the rewritten record, the record has a system
    // part and no custom part.
    EXPECT_TRUE(rec.hasSystemPart());
    EXPECT_FALSE(rec.hasCustomPart());
}

TEST_F(SettingsStore, ConvertsAFileFromVersion31WithOldDates) {
    // Short dates of two numbers take the current year and midnight; Backup03 is unused, so its
    // date is not touched.
    writeIni(crlf({"[General]", "Version=3.1", "MaxBak=2", "MaxBakCust=1",
                   "[Backup01]", "Used=True", "Date=05/03", "FileUse3=True",
                   "[Backup02]", "Used=True", "Date=13/05",
                   "[Backup03]", "Used=False", "Date=05/03"}));
    ASSERT_TRUE(Options_Load(*st));
    EXPECT_TRUE(ui.messages.empty());
    const std::string year = std::to_string(DateTime::now().year());
    // The old texts were month first, whatever the host's order.
    EXPECT_EQ(value("Backup01", "Date"), "03-May-" + year + " 00:00:00");
    EXPECT_EQ(value("Backup02", "Date"), "13-May-" + year + " 00:00:00");
    EXPECT_EQ(value("Backup03", "Date"), "05/03");
    // Version 3.1 records also get the system-file shift.
    EXPECT_EQ(value("Backup01", "FileUse4"), "True");
    EXPECT_EQ(value("Backup01", "FileUse3"), "False");
    // Below 3.4 the rescue update is offered.
    EXPECT_TRUE(st->opt.offerRescueUpdate);
}

TEST_F(SettingsStore, ConvertsAFileFromVersion35SplittingLocks) {
    // Runs with the custom group on and off in the backup selection, because SchedBak=3 converts
    // differently for each.
    for (bool customInBackup : {true, false}) {
        SCOPED_TRACE(customInBackup);
        fs::remove(tm.program() / "Tessaron.000");
        // Three records: 01 locked with custom drives, 02 locked without, 03 unlocked with drives.
        const std::string text =
            crlf({"[General]", "Version=3.5", "MaxBak=2", "MaxBakCust=2", "SchedBak=3", "[Backup]",
                  customInBackup ? "UseGroup4=True" : "UseGroup4=False", "CustNum=1", "CustName1=C:\\X>",
                  "[Restore]", "CustRestAll=True",
                  "[Backup01]", "Used=True", "Date=01-May-1999 10:00:00", "Lock=True", "NewCust=True",
                  "CustDrives=C",
                  "[Backup02]", "Used=True", "Date=02-May-1999 10:00:00", "Lock=True", "NewCust=True",
                  "[Backup03]", "Used=True", "Date=03-May-1999 10:00:00", "Lock=False", "NewCust=True",
                  "CustDrives=C,D"});
        writeIni(text);
        restart();
        ASSERT_TRUE(Options_Load(*st));
        EXPECT_EQ(readHostFile(tm.program() / "Tessaron.000"), text);
        // This conversion turns CustRestAll off, both in the record and in the saved file.
        EXPECT_FALSE(st->opt.custRestAll);
        EXPECT_EQ(value("Restore", "CustRestAll"), "False");
        // SchedBak=3 becomes All, stored as 1, when group 4 was in the backup selection, and
        // SystemFiles, stored as 2, otherwise.
        EXPECT_EQ(st->opt.schedBak, customInBackup ? BackupKind::All : BackupKind::SystemFiles);
        EXPECT_EQ(value("General", "SchedBak"), customInBackup ? "1" : "2");
        // LockCust is True only where Lock was True and the record had CustDrives; Lock itself is
        // kept.
        EXPECT_EQ(value("Backup01", "LockCust"), "True");
        EXPECT_EQ(value("Backup02", "LockCust"), "False");
        EXPECT_EQ(value("Backup03", "LockCust"), "False");
        EXPECT_EQ(value("Backup01", "Lock"), "True");
        // From 3.4 on, no rescue update is offered.
        EXPECT_FALSE(st->opt.offerRescueUpdate);
        ASSERT_EQ(st->opt.groups.Count(), 1);
        EXPECT_EQ(st->opt.groups.Item(1)->File(1), "C:\\X");
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsStore, ConvertsAFileFromVersion40) {
    // A 4.0 file with both the flat CustNum list and a stale Custom section: the flat list wins
    // and the group named Stale is dropped.
    writeIni(crlf({"[General]", "Version=4.0", "SchedBak=3", "[Backup]", "UseGroup4=True", "CustNum=3",
                   "CustName1=C:\\X\\*.*>", "CustName2=C:\\Y.TXT|", "CustName3=\\\\SERVER\\SHARE",
                   "[Restore]", "CustRestAll=True",
                   "[Custom]", "Groups=2", "[Custom01]", "Name=Stale", "NumFiles=1", "File1=C:\\Z",
                   "[Backup01]", "Used=True", "Date=01-May-1999 10:00:00", "Lock=True", "NewCust=True",
                   "CustDrives=C"}));
    ASSERT_TRUE(Options_Load(*st));
    // 4.0 files get no spare copy.
    EXPECT_FALSE(fs::exists(tm.program() / "Tessaron.000"));
    ASSERT_EQ(st->opt.groups.Count(), 1);
    const clsCustom& g = *st->opt.groups.Item(1);
    EXPECT_EQ(g.Name(), "Custom Files");
    // The UNC path has no drive letter, so two of the three entries remain.
    ASSERT_EQ(g.Count(), 2);
    EXPECT_EQ(g.File(1), "C:\\X\\*.*");
    EXPECT_TRUE(g.Subdir(1));
    EXPECT_EQ(g.File(2), "C:\\Y.TXT");
    EXPECT_TRUE(g.Auto(2));
    // No lock split from 4.0 on.
    EXPECT_EQ(st->opt.schedBak, BackupKind::CustomFiles);
    EXPECT_TRUE(st->opt.custRestAll);
    // The record gets no LockCust key, which value() reports as shown.
    EXPECT_EQ(value("Backup01", "LockCust"), "<none>");
    // The rewritten file holds the groups in the current layout.
    EXPECT_EQ(value("General", "Version"), "5.01");
    EXPECT_EQ(value("Custom", "Groups"), "1");
    EXPECT_EQ(value("Custom01", "Name"), "Custom Files");
    EXPECT_EQ(value("Custom01", "NumFiles"), "2");
    EXPECT_EQ(value("Custom01", "File2"), "C:\\Y.TXT|");
}

// ---- password --------------------------------------------------------------------

TEST(PasswordScramble, IsItsOwnInverseAndStable) {
    // Covers empty, single-character, spaced, quoted and delimiter-bearing texts, bytes outside
    // printable ASCII, and punctuation.
    const std::string texts[] = {"", "a", "secret", " lead and trail ", "\"quoted\"", "'q'",
                                 "with=equals;semi", std::string("\x7f\x80\xff\x01", 4), "0123456789!@#$%^&*()_+"};
    for (const std::string& t : texts) {
        std::string s = Password_Scramble(t, "Corvane-Tessaron.KeyTable/41");
        // Scrambling keeps the length, and applying it twice with the same key gives the text
        // back.
        EXPECT_EQ(s.size(), t.size());
        EXPECT_EQ(Password_Scramble(s, "Corvane-Tessaron.KeyTable/41"), t);
        for (std::size_t i = 0; i < t.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(t[i]);
            // Printable ASCII maps to bytes at 0x20 or above; bytes outside 0x20 to 0x7F pass
            // through unchanged.
            if (c >= 0x20 && c < 0x80) EXPECT_GE(static_cast<unsigned char>(s[i]), 0x20);
            else EXPECT_EQ(s[i], t[i]);
        }
    }
    // Files written by one build are read by the next: the built-in key is fixed.
    EXPECT_EQ(Password_Scramble("abcd", "Corvane-Tessaron.KeyTable/41"), "bmqr");
    // A different key gives a different result for the same text.
    EXPECT_NE(Password_Scramble("secret", "other key"), Password_Scramble("secret", "Corvane-Tessaron.KeyTable/41"));
}

TEST_F(SettingsStore, SavedPasswordIsScrambledAndOwnerOnly) {
    // The last three are stored as " x ", "\"\"" and "'ab'", which the file would
    // lose without quotes around them.
    const std::string key = scrambleKey();
    const std::string passwords[] = {"s3cret Pass", " spaced ", Password_Scramble(" x ", key),
                                     Password_Scramble("\"\"", key), Password_Scramble("'ab'", key)};
    for (const std::string& pw : passwords) {
        SCOPED_TRACE(pw);
        // Each password starts from a fresh file.
        fs::remove(iniPath());
        restart();
        ASSERT_TRUE(Options_Load(*st));
        st->opt.password = pw;
        Options_Save(*st);
        // After a password is saved, the file grants no group or others access.
        EXPECT_EQ(fs::status(iniPath()).permissions() & kGroupOrOthers, fs::perms::none);
        // The clear password never appears in the file text.
        EXPECT_EQ(readIni().find(pw), std::string::npos);
        restart();
        ASSERT_TRUE(Options_Load(*st));
        EXPECT_EQ(st->opt.password, pw);
    }

    // With SavePswd off the next start has no password.
    st->opt.savePswd = false;
    // With SavePswd off, the next save blanks the stored key and the next load reads an empty
    // password.
    Options_Save(*st);
    EXPECT_EQ(value("Custom", "Password"), "");
    restart();
    ASSERT_TRUE(Options_Load(*st));
    EXPECT_EQ(st->opt.password, "");
}

TEST_F(SettingsStore, LoadingAFileWithAPasswordMakesItOwnerOnly) {
    // bmqr is what the built-in key makes of abcd, so the load unscrambles it to abcd.
    writeIni(crlf({"[General]", "Version=5.01", "[Custom]", "Password=bmqr"}));
    // The file starts readable by group and others; loading a password tightens it.
    fs::permissions(iniPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    ASSERT_TRUE(Options_Load(*st));
    EXPECT_EQ(st->opt.password, "abcd");
    EXPECT_EQ(fs::status(iniPath()).permissions() & kGroupOrOthers, fs::perms::none);
}

TEST_F(SettingsStore, ScrambleKeyFromTheEnvironment) {
    struct KeyOverride {
        KeyOverride() { ::setenv("TESSARON_SCRAMBLE_KEY", "zzzz", 1); }
        ~KeyOverride() { ::unsetenv("TESSARON_SCRAMBLE_KEY"); }
    };
    ASSERT_TRUE(Options_Load(*st));
    st->opt.password = "abcd";
    // The override is set after the first load and lives to the end of the test, so the save and
    // the reload both use the key zzzz.
    KeyOverride keyOverride;
    Options_Save(*st);
    std::string stored = value("Custom", "Password");
    restart();
    ASSERT_TRUE(Options_Load(*st));
    EXPECT_EQ(st->opt.password, "abcd");
    // The stored text matches a scramble with zzzz, not the built-in result.
    EXPECT_EQ(stored, Password_Scramble("abcd", "zzzz"));
    EXPECT_NE(stored, "bmqr");
}

// ---- window placements and the registry -----------------------------------------

TEST_F(SettingsStore, WindowPlacements) {
    // The design placement: left, top, width, height and a state; the saving rows treat 0 as
    // normal, 1 as minimised and 2 as maximised.
    const WindowPlacement design{100, 200, 6000, 4500, 0};
    // A stored width or height of 0 takes the design size. A window that cannot resize always gets
    // the design size. A left beyond the screen width of 15360 or a top beyond the height of 11520
    // falls back to the design value. A negative width takes the design width while the stored
    // height is kept.
    struct Row {
        const char* stored;  // nullptr: no key
        bool resizable;
        WindowPlacement expected;
    } rows[] = {
        {"10,10,0,0,2", true, {10, 10, 6000, 4500, 2}},
        {"120,90,7000,5000,0", true, {120, 90, 7000, 5000, 0}},
        {"120,90,7000,5000,0", false, {120, 90, 6000, 4500, 0}},
        {"20000,90,7000,5000,0", true, {100, 90, 7000, 5000, 0}},   // beyond the screen width
        {"120,16000,-5,5000,1", true, {120, 200, 6000, 5000, 1}},   // beyond the screen height
        {nullptr, true, design},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored ? r.stored : "none");
        fs::remove(iniPath());
        if (r.stored) writeIni(std::string("[Settings]\r\nMain=") + r.stored + "\r\n");
        restart();
        // Settings_Load takes the key under Settings, the screen width and height, and whether the
        // window may resize; it returns no value on error.
        auto p = Settings_Load(*st, design, "Main", 15360, 11520, r.resizable);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(*p, r.expected);
    }
    EXPECT_TRUE(ui.messages.empty());

    // Three fields instead of five is an error: no placement, and one note naming the key.
    writeIni("[Settings]\r\nOptions=1,2,3\r\n");
    restart();
    EXPECT_FALSE(Settings_Load(*st, design, "Options", 15360, 11520, true).has_value());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Settings_Load Error for From: Options");
}

TEST_F(SettingsStore, WindowPlacementSaving) {
    // Only a normal window's rectangle is stored. A maximised one keeps the rectangle stored
    // before, with state 2. A minimised one keeps it with state 0. With no readable rectangle
    // before, including garbage, zeros are stored.
    struct Row {
        const char* before;  // nullptr: no key
        WindowPlacement current;
        const char* stored;
    } rows[] = {
        {nullptr, {1, 2, 3, 4, 0}, "1,2,3,4,0"},
        {"5,6,7,8,0", {1, 2, 3, 4, 2}, "5,6,7,8,2"},  // maximised keeps the normal position
        {"5,6,7,8,0", {1, 2, 3, 4, 1}, "5,6,7,8,0"},  // minimised is stored as normal
        {nullptr, {1, 2, 3, 4, 2}, "0,0,0,0,2"},
        {"garbage", {1, 2, 3, 4, 1}, "0,0,0,0,0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        fs::remove(iniPath());
        if (r.before) writeIni(std::string("[Settings]\r\nCustFiles2=") + r.before + "\r\n");
        restart();
        Settings_Save(*st, r.current, "CustFiles2");
        EXPECT_EQ(value("Settings", "CustFiles2"), r.stored);
    }
}

TEST_F(SettingsStore, RegistryValues) {
    // Reg_* helpers take only the tail; the direct read of the full path below shows they prepend
    // a fixed machine-wide software key.
    const std::string tail = "Tessaron\\CurrentVersion";
    // A missing value reads as an empty string.
    EXPECT_EQ(Reg_ReadString(*st, tail, "StartOpt"), "");
    Reg_WriteString(*st, tail, "StartOpt", "B");
    Reg_WriteString(*st, tail, "StartDelay", "45");
    EXPECT_EQ(Reg_ReadString(*st, tail, "StartOpt"), "B");
    EXPECT_EQ(st->registry.readString("HKEY_LOCAL_MACHINE\\Software\\Corvane\\Tessaron\\CurrentVersion",
                                      "StartDelay"),
              "45");
    Reg_DeleteValue(*st, tail, "StartOpt");
    // Deleting a value that never existed is accepted.
    Reg_DeleteValue(*st, tail, "NeverThere");
    EXPECT_EQ(Reg_ReadString(*st, tail, "StartOpt"), "");
    // Deleting one value leaves its neighbour in place.
    EXPECT_EQ(Reg_ReadString(*st, tail, "StartDelay"), "45");
}

}  // namespace
}  // namespace tess::test
