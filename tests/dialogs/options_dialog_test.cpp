// The options dialog without a window: every control's way into the options record
// and the settings file, the slider and lock limits, the path and maximum sync, the
// password check, Cancel, the surplus question and the moving of backup files.

#include "dialogs/options_dialog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "operations/backup.h"
#include "operations/main_commands.h"
#include "operations/main_fixture.h"
#include "operations/backup_move.h"
#include "options/rescue_batch.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "support/crontab_stand_in.h"
#include "util/console_ui.h"
#include "util/text.h"

namespace tess {
namespace {

namespace fs = std::filesystem;

class OptionsDialogTest : public test::MainTest {
protected:
    // The Schedule page reads the crontab and the shortcut folders: stand-ins only.
    test::CrontabStandIn cron{tm.root() / "cron"};
    test::TemporaryHome home{tm.root()};

    // Points the LHA and PKZIP paths at folders that hold a tool file, so the compressor check on
    // OK passes unless a test moves it. It also creates every folder that the browse answers below
    // pick.
    OptionsDialogTest() {
        st->opt.paths[PathZip] = "C:\\PKWARE\\";
        st->opt.paths[PathLha] = "C:\\LHA\\";
        tm.write("c/LHA/LHA.EXE", "tool");
        tm.write("c/PKWARE/PKZIP.EXE", "tool");
        for (const char* d : {"c/BAK", "c/CUST", "c/NEW", "c/NEWCUST", "c/ALT"}) fs::create_directories(tm.root() / d);
        // Ticks every group and every system file on both sides. Each test therefore starts from a
        // fully checked record, and any unchecked box it later finds was cleared by the dialog.
        for (FileSide side : kFileSides) {
            for (int g = RegistryFiles; g <= CustomFiles; ++g) st->opt.useGroup[side][g] = true;
            for (int n = 1; n <= kSystemFiles; ++n) st->opt.useFile[side][n] = true;
        }
    }
    // Paths are relative to the host folder that stands for drive C, so "BAK/Backup01.lzh" means
    // C:\BAK\Backup01.lzh.
    bool exists(const std::string& rel) const { return fs::exists(tm.drive('C') / rel); }
    // Adds slots 1 to 6 with descriptions b1 to b6. With lockTwo, only slots 1 and 2, the oldest,
    // are locked. load() then reads the catalogue back into the state the dialog sees.
    void withSixBackups(bool lockTwo = false) {
        for (int s = 1; s <= 6; ++s) add({s, "b" + std::to_string(s), s, true, "", lockTwo && s <= 2});
        load();
    }
};

// Changes one control of each kind and then presses OK. It checks that the value reaches the
// in-memory record and that the whole record is written to the settings file, not just the changed
// keys.
TEST_F(OptionsDialogTest, EveryControlReachesTheRecordAndTheFileOnOk) {
    OptionsDialogModel m(*st);
    m.setFileChecked(FileSide::Backup, 2, false);
    m.setFileChecked(FileSide::Restore, 7, false);
    m.setGroupChecked(FileSide::Backup, WinFiles, false);
    m.setGroupChecked(FileSide::Restore, CustomFiles, false);
    m.setAllCustom(true);
    m.setUseAlt(true);
    m.setCustSyncMax(false);
    m.setMaxBak(7);
    m.setMaxBakCust(12);
    m.setUseStoredDir(false);
    m.setCompression(9);
    m.setBackupKind(2);
    m.setShowSplash(false);
    m.setShowIcons(false);
    m.setShowFolders(false);
    m.setOverwrite(OverwriteButton::Always);
    // ok() returns true when the dialog may close; only from that point are the record and the
    // file expected to hold the new values.
    ASSERT_TRUE(m.ok());

    const OptionsRecord& o = st->opt;
    EXPECT_FALSE(o.useFile[FileSide::Backup][2]);
    EXPECT_TRUE(o.useFile[FileSide::Backup][1]);
    EXPECT_FALSE(o.useFile[FileSide::Restore][7]);
    EXPECT_FALSE(o.useGroup[FileSide::Backup][WinFiles]);
    EXPECT_FALSE(o.useGroup[FileSide::Restore][CustomFiles]);
    EXPECT_TRUE(o.useGroup[FileSide::Backup][RegistryFiles]);
    EXPECT_TRUE(o.custRestAll);
    EXPECT_TRUE(o.useAlt);
    EXPECT_FALSE(o.sync2BakMax);
    EXPECT_EQ(o.maxBak, 7);
    EXPECT_EQ(o.maxBakCust, 12);
    // The total slot count is derived from the two maxima: 7 system plus 12 custom gives 19.
    EXPECT_EQ(o.totalSlots, 19);
    EXPECT_FALSE(o.useStoredDir);
    EXPECT_EQ(o.compression, 9);
    // The kind list index 2 maps to CustomFiles in the record.
    EXPECT_EQ(o.schedBak, BackupKind::CustomFiles);
    EXPECT_FALSE(o.showSplash);
    EXPECT_FALSE(o.showIcons);
    EXPECT_FALSE(o.showFolders);
    EXPECT_EQ(o.overwrite, 2);

    // Saved as a whole.
    EXPECT_EQ(value("Backup", "UseFile2"), "False");
    // The Restore side's CustomFiles box is stored under key UseGroup4.
    EXPECT_EQ(value("Restore", "UseGroup4"), "False");
    EXPECT_EQ(value("Restore", "CustRestAll"), "True");
    EXPECT_EQ(value("General", "MaxBak"), "7");
    EXPECT_EQ(value("General", "MaxBakCust"), "12");
    // Index 2 in the dialog is written as 3 in the file, so the stored SchedBak is one above the
    // list position.
    EXPECT_EQ(value("General", "SchedBak"), "3");
    EXPECT_EQ(value("Custom", "Compression"), "9");
    EXPECT_EQ(value("Custom", "Overwrite"), "2");
    EXPECT_EQ(value("General", "ShowSplash"), "False");
}

// Each stored overwrite value must select one button when the dialog opens, and the same button
// must write the same value back on OK.
TEST_F(OptionsDialogTest, OverwriteButtonsMapBothWays) {
    struct Case {
        int stored;
        OverwriteButton shown;
    } cases[] = {{0, OverwriteButton::Ask}, {1, OverwriteButton::Never}, {2, OverwriteButton::Always}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        st->opt.overwrite = static_cast<std::int16_t>(c.stored);
        OptionsDialogModel m(*st);
        EXPECT_EQ(m.overwrite(), c.shown);
        // Spoiling the record before OK proves the value is rewritten from the button and was not
        // simply left in place.
        st->opt.overwrite = -1;
        ASSERT_TRUE(m.ok());
        EXPECT_EQ(st->opt.overwrite, c.stored);
    }
}

// Switching the compressor type changes which path the Compressor browse field shows. On OK it
// also renames the pending archive, so its extension follows the new type.
TEST_F(OptionsDialogTest, CompressionTypeChangesThePathShownAndTheNextName) {
    st->opt.compType = CompressionType::Lha;
    // Computes the next archive name for LHA first, so the extension check after OK can only pass
    // if OK renamed it.
    New_Name(*st);
    OptionsDialogModel m(*st);
    EXPECT_EQ(m.pathOf(BrowseTarget::Compressor), "C:\\LHA\\");
    m.setCompType(CompressionType::Pkzip);
    EXPECT_EQ(m.pathOf(BrowseTarget::Compressor), "C:\\PKWARE\\");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(st->opt.compType, CompressionType::Pkzip);
    EXPECT_EQ(extension(st->main.archiveName), "zip");
    EXPECT_EQ(value("General", "CompType"), "1");
}

// Unchecking a group disables its file boxes without clearing them. Rechecking it brings back each
// file's own earlier choice, and here file 2 stays unticked from the record.
TEST_F(OptionsDialogTest, GroupBoxesKeepTheFileChoiceAndNtDisablesTheSystemGroups) {
    st->opt.useFile[FileSide::Backup][2] = false;
    OptionsDialogModel m(*st);
    m.setGroupChecked(FileSide::Backup, RegistryFiles, false);
    // Only files 1 and 2 of the Backup side follow the registry group, and the Restore side is
    // untouched.
    EXPECT_FALSE(m.fileEnabled(FileSide::Backup, 1));
    EXPECT_FALSE(m.fileEnabled(FileSide::Backup, 2));
    EXPECT_TRUE(m.fileEnabled(FileSide::Backup, 3));
    EXPECT_TRUE(m.fileEnabled(FileSide::Restore, 1));
    m.setGroupChecked(FileSide::Backup, RegistryFiles, true);
    EXPECT_TRUE(m.fileChecked(FileSide::Backup, 1));
    EXPECT_FALSE(m.fileChecked(FileSide::Backup, 2));

    m.setGroupChecked(FileSide::Restore, CustomFiles, false);
    // With the Restore side's custom group off, the "all custom files" box cannot be used.
    EXPECT_FALSE(m.allCustomEnabled());

    // A model built on NT disables the registry, Windows and DOS groups but not the custom one.
    // Clicks on a disabled group are ignored.
    st->env.isNT = true;
    OptionsDialogModel nt(*st);
    for (FileGroup g : {RegistryFiles, WinFiles, DosFiles}) EXPECT_FALSE(nt.groupEnabled(g));
    EXPECT_TRUE(nt.groupEnabled(CustomFiles));
    EXPECT_FALSE(nt.fileEnabled(FileSide::Backup, 5));
    nt.setGroupChecked(FileSide::Backup, DosFiles, false);
    EXPECT_TRUE(nt.groupChecked(FileSide::Backup, DosFiles)) << "a disabled box does not change";
}

// Three backups are set up, and the test expects two of them locked as system backups and one as
// custom. A maximum at or below the locked count is refused with a message and springs back to one
// above it.
TEST_F(OptionsDialogTest, SlidersSpringBackAboveTheLockedBackups) {
    add({1, "a", 1, true, "C", true, true});
    add({2, "b", 2, true, "C", true, false});
    add({3, "c", 3, true, "C"});
    load();
    OptionsDialogModel m(*st);
    EXPECT_EQ(m.lockedSystem(), 2);
    EXPECT_EQ(m.lockedCustom(), 1);

    m.setCustSyncMax(false);
    // Asking for 2 with 2 locked needs one unlock, so the message says 1 and the slider returns to
    // 3.
    m.setMaxBak(2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Max System Backup Limit");
    EXPECT_EQ(ui.messages[0].text, "You must Unlock 1 system backups\r\nif you want to keep 2 system backups.");
    EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
    EXPECT_EQ(m.maxBak(), 3);

    // Custom: 1 locked, asked for 1, so the message asks for one unlock and the slider returns to
    // 2.
    m.setMaxBakCust(1);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].title, "Max Custom Backup Limit");
    EXPECT_EQ(ui.messages[1].text, "You must Unlock 1 custom backups\r\nif you want to keep 1 custom backups.");
    EXPECT_EQ(m.maxBakCust(), 2);

    // Values well above the locked counts are taken as given, and no further message is added.
    m.setMaxBak(20);
    m.setMaxBakCust(50);
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(m.maxBak(), 20);
    EXPECT_EQ(m.maxBakCust(), 50);
}

// While the sync box is ticked, the custom maximum copies the system one. Moving the custom slider
// by hand unticks the box, and after that the system slider leaves it alone.
TEST_F(OptionsDialogTest, CustomMaximumFollowsTheSystemOneUntilMovedByHand) {
    st->opt.maxBak = 5;
    st->opt.maxBakCust = 9;
    st->opt.sync2BakMax = false;
    OptionsDialogModel m(*st);
    EXPECT_EQ(m.maxBakCust(), 9);
    // Ticking the box copies the system value at once: 9 becomes 5.
    m.setCustSyncMax(true);
    EXPECT_EQ(m.maxBakCust(), 5);
    m.setMaxBak(8);
    EXPECT_EQ(m.maxBakCust(), 8);
    EXPECT_TRUE(m.custSyncMax());
    m.setMaxBakCust(30);
    EXPECT_FALSE(m.custSyncMax());
    // With sync now off, lowering the system maximum to 4 leaves the custom one at 30.
    m.setMaxBak(4);
    EXPECT_EQ(m.maxBakCust(), 30);
}

// The custom path tracks the system path while the sync box is ticked. Browsing the custom path
// elsewhere unticks it, and ticking it again copies the system path back.
TEST_F(OptionsDialogTest, CustomPathFollowsTheSystemPathUntilBrowsedElsewhere) {
    st->opt.sync2Bak = true;
    OptionsDialogModel m(*st);
    EXPECT_EQ(m.newPath(PathCust), "C:\\BAK\\") << "the checked box copies the system path on opening";
    // A browse answer without a trailing backslash is stored with one added.
    ui.browseAnswers.push_back("C:\\NEW");
    m.browse(BrowseTarget::SystemPath);
    EXPECT_EQ(m.newPath(PathBak), "C:\\NEW\\");
    EXPECT_EQ(m.newPath(PathCust), "C:\\NEW\\");
    EXPECT_TRUE(m.custSync());

    ui.browseAnswers.push_back("C:\\NEWCUST\\");
    m.browse(BrowseTarget::CustomPath);
    EXPECT_EQ(m.newPath(PathCust), "C:\\NEWCUST\\");
    EXPECT_FALSE(m.custSync());
    ui.browseAnswers.push_back("C:\\BAK\\");
    m.browse(BrowseTarget::SystemPath);
    EXPECT_EQ(m.newPath(PathCust), "C:\\NEWCUST\\");

    m.setCustSync(true);
    EXPECT_EQ(m.newPath(PathCust), "C:\\BAK\\");
    // A cancelled browse (nullopt) leaves the alternate path as it was.
    ui.browseAnswers.push_back(std::nullopt);
    m.browse(BrowseTarget::AltPath);
    EXPECT_EQ(m.newPath(PathAlt), "C:\\ALT\\");
    // The browse title depends on the target, so the two system browses share one title.
    EXPECT_EQ(ui.browseTitles,
              (std::vector<std::string>{"Backup File Path", "Custom Backup File Path", "Backup File Path",
                                        "Alternate Restore Path"}));
}

// Builds a machine with a fixed C: and a remote N:. It checks the status line under the folder
// browser and whether OK is enabled there, and shows that a refused folder is dropped even if the
// browser returns it.
TEST_F(OptionsDialogTest, BrowserStatusNamesTheCompressorAndRefusesNetworkFolders) {
    fs::create_directories(tm.root() / "n");
    platform::Machine net(tm.program(),
                          {{'C', tm.drive('C'), platform::DriveType::Fixed, ""},
                           {'N', tm.root() / "n", platform::DriveType::Remote, ""}},
                          "C:\\WINDOWS", false);
    test::ScriptedUi netUi;
    ProgramState s(net, netUi);
    s.opt = st->opt;
    s.opt.compType = CompressionType::Lha;
    OptionsDialogModel m(s);

    // For the compressor, the browser's title and start folder follow the current type, which is
    // LHA here.
    const FolderBrowseModel lha = m.browser(BrowseTarget::Compressor);
    EXPECT_EQ(lha.title, "Lha Path");
    EXPECT_EQ(lha.statusCaption, "Selected Path:");
    EXPECT_EQ(lha.startFolder, "C:\\LHA\\");
    struct Case {
        BrowseTarget target;
        std::optional<std::string> folder;
        const char* text;
        bool ok;
    } cases[] = {
        {BrowseTarget::Compressor, "C:\\LHA", "C:\\LHA - Lha found", true},
        {BrowseTarget::Compressor, "C:\\", "C:\\ - No Lha file", true},
        {BrowseTarget::Compressor, "N:\\TOOLS", "N:\\TOOLS - Not allowed", false},
        {BrowseTarget::SystemPath, "N:\\", "N:\\ - Not allowed", false},
        {BrowseTarget::SystemPath, "\\\\SERVER\\SHARE", "\\\\SERVER\\SHARE - Not allowed", false},
        {BrowseTarget::AltPath, "N:\\", "N:\\", true},
        {BrowseTarget::CustomPath, "N:\\", "N:\\", true},
        {BrowseTarget::AltPath, std::nullopt, "/elsewhere - Not on this machine", false},
    };
    // status() takes the machine-side folder, or nullopt when the host path maps to no drive,
    // together with the host path itself. For the nullopt case, that host path is shown in the
    // text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The host path is given as "/elsewhere" whenever the case has no folder, which is what
        // the last case's expected text contains.
        const auto s2 = m.browser(c.target).status(c.folder, c.folder.value_or("/elsewhere"));
        EXPECT_EQ(s2.text, c.text);
        EXPECT_EQ(s2.okEnabled, c.ok);
    }
    // A refused folder that comes back anyway is not taken.
    netUi.browseAnswers.push_back("N:\\");
    m.browse(BrowseTarget::SystemPath);
    EXPECT_EQ(m.newPath(PathBak), st->opt.paths[PathBak]);
}

// Picking a compressor folder without the tool is accepted at once with a plain error. On OK the
// same check asks again with OK and Cancel, where Cancel is the default.
TEST_F(OptionsDialogTest, ChosenCompressorFolderWithoutTheToolIsReported) {
    OptionsDialogModel m(*st);
    ui.browseAnswers.push_back("C:\\ALT\\");
    m.browse(BrowseTarget::Compressor);
    EXPECT_EQ(m.newPath(PathLha), "C:\\ALT\\");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "LHA Path Error");
    EXPECT_EQ(ui.messages[0].text, "Cant find LHA file(s) in:\r\nC:\\ALT\\");
    EXPECT_EQ(ui.messages[0].buttons, Buttons::Ok);
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);

    // On OK the same check offers Cancel, the default, which keeps the dialog open.
    ui.answer(Answer::Cancel, "Cant find LHA");
    // Cancel keeps the dialog open and leaves the stored LHA path unchanged.
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(ui.messages.back().buttons, Buttons::OkCancel);
    EXPECT_TRUE(ui.messages.back().defaultSecond);
    EXPECT_EQ(st->opt.paths[PathLha], "C:\\LHA\\");
    ui.answer(Answer::Ok, "Cant find LHA");
    // OK accepts the folder despite the missing tool and writes it to the record.
    EXPECT_TRUE(m.ok());
    EXPECT_EQ(st->opt.paths[PathLha], "C:\\ALT\\");
}

// A changed password is confirmed through a prompt on OK. A mismatch, compared case-sensitively
// ("Secret" against "secret"), or a cancelled prompt keeps the dialog open with the old password
// still in force.
TEST_F(OptionsDialogTest, ChangedPasswordMustBeTypedAgain) {
    st->opt.password = "old";
    {
        OptionsDialogModel m(*st);
        EXPECT_TRUE(m.CheckPassword()) << "an unchanged password asks nothing";
        m.setPassword("secret");
        ui.promptAnswers.push_back("Secret");
        EXPECT_FALSE(m.ok());
        EXPECT_EQ(ui.prompts.back(), PromptMode::VerifyPassword);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Password Error");
        EXPECT_EQ(ui.messages[0].text, "Password is not correct!\r\nPlease re-enter your password.");
        // After a mismatch the dialog switches to the Custom page and asks for focus on the
        // password box.
        EXPECT_EQ(m.tab(), OptionsTab::Custom);
        EXPECT_TRUE(m.passwordFocusWanted);
        EXPECT_EQ(st->opt.password, "old");

        ui.promptAnswers.push_back(std::nullopt);
        EXPECT_FALSE(m.ok()) << "a cancelled confirmation keeps the dialog open";
        ui.promptAnswers.push_back("secret");
        EXPECT_TRUE(m.ok());
        EXPECT_EQ(st->opt.password, "secret");
        EXPECT_NE(value("Custom", "Password"), "secret") << "stored scrambled";
        // Scrambling the stored text again yields the clear password, so the same function both
        // encodes and decodes.
        EXPECT_EQ(Password_Scramble(value("Custom", "Password")), "secret");
    }
    OptionsDialogModel cleared(*st);
    cleared.setPassword("");
    // Clearing the password needs no confirmation prompt.
    EXPECT_TRUE(cleared.CheckPassword()) << "an empty password needs no confirmation";
}

// Unticking Save Password asks first, and No leaves the box ticked. Unticking "all custom files"
// only informs, so the box still changes.
TEST_F(OptionsDialogTest, UncheckingSavePasswordAndAllCustomFilesWarnFirst) {
    OptionsDialogModel m(*st);
    ui.answer(Answer::No, "Not saving the password");
    m.setSavePassword(false);
    EXPECT_TRUE(m.savePassword());
    EXPECT_EQ(ui.messages.back().title, "Password Warning");
    EXPECT_EQ(ui.messages.back().text,
              "Not saving the password will require you to remember your password when\r\n"
              "you restore, and will not be used the next time you start Tessaron.\r\n\r\n"
              "Corvane will NOT be able to help you determine a lost password!\r\n\r\n"
              "Are you sure you want to disable this option?");
    ui.answer(Answer::Yes);
    m.setSavePassword(false);
    EXPECT_FALSE(m.savePassword());

    st->opt.custRestAll = true;
    OptionsDialogModel r(*st);
    r.setAllCustom(false);
    EXPECT_EQ(ui.messages.back().title, "Restore some custom files.");
    EXPECT_EQ(ui.messages.back().text,
              "You will be prompted during the restore process\r\nto select which custom files to restore.");
    EXPECT_EQ(ui.messages.back().icon, Icon::Information);
}

// OpenOptions runs the dialog through the UI hook, which changes several controls and then returns
// false as Cancel would. Only the two view flags were applied while the dialog was open, and
// Cancel must restore them.
TEST_F(OptionsDialogTest, CancelUndoesTheLiveViewFlagsAndNothingElseChanges) {
    withSixBackups();
    const std::string before = readIni();
    st->opt.showIcons = true;
    st->opt.showFolders = false;
    int edits = 0;
    ui.onOptionsDialog = [&](OptionsDialogModel& m) {
        m.onEditGroups = [&] { ++edits; };
        m.setShowIcons(false);
        m.setShowFolders(true);
        EXPECT_FALSE(st->opt.showIcons) << "applied at once";
        EXPECT_TRUE(st->opt.showFolders);
        // selectFiles() runs the group editor callback; it is counted once and is not undone.
        m.selectFiles();
        m.setMaxBak(1);
        ui.browseAnswers.push_back("C:\\NEW\\");
        m.browse(BrowseTarget::SystemPath);
        m.setCompType(CompressionType::Pkzip);
        return false;
    };
    OpenOptions(*st);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(st->opt.showIcons);
    EXPECT_FALSE(st->opt.showFolders);
    EXPECT_EQ(st->opt.paths[PathBak], "C:\\BAK\\");
    // Maximum, path and type are back at their values from before the dialog opened, and no backup
    // was deleted or moved.
    EXPECT_EQ(st->opt.maxBak, 5);
    EXPECT_EQ(st->opt.compType, CompressionType::Lha);
    EXPECT_EQ(st->cat.order.size(), 6u);
    EXPECT_TRUE(exists("BAK/Backup01.lzh"));
    // Only the reference copies of the StartUp options in "Info" may be new.
    const std::string after = readIni();
    // The settings file may differ only from the [Info] section onwards. Everything before it must
    // be identical apart from one added line break.
    EXPECT_EQ(after.substr(0, after.find("[Info]")), before.substr(0, before.find("[Info]")) + "\r\n");
}

// Four backups exist. A maximum below 4 on either side yields one Yes/No question covering each
// side that shrinks; for example, system 3 and custom 1 means deleting 1 system and 3 custom
// backups.
TEST_F(OptionsDialogTest, SurplusQuestionTexts) {
    add({1, "a", 1, true, "C"});
    add({2, "b", 2, true, "C"});
    add({3, "c", 3, true, "C"});
    add({4, "d", 4, true, "C"});
    load();
    struct Case {
        int sys, cust;
        const char* title;
        const char* text;  // empty: no question
    } cases[] = {
        {5, 5, "", ""},
        {4, 4, "", ""},
        {1, 4, "Delete 3 Backups",
         "The 'Max Saved System File Backups' is set to 1, which is less than the current number of backups 4.\r\n"
         "Using this setting will delete the 3 oldest unlocked system backup(s).\r\n\r\nContinue anyway?"},
        {4, 2, "Delete 2 Backups",
         "The 'Max Saved Custom File Backups' is set to 2, which is less than the current number of backups 4.\r\n"
         "Using this setting will delete the 2 oldest unlocked custom backup(s).\r\n\r\nContinue anyway?"},
        {3, 1, "Delete 1 Backups",
         "The 'Max Saved System File Backups' is set to 3, which is less than the current number of backups 4.\r\n"
         "Using this setting will delete the 1 oldest unlocked system backup(s).\r\n\r\n"
         "The 'Max Saved Custom File Backups' is set to 1, which is less than the current number of backups 4.\r\n"
         "Using this setting will delete the 3 oldest unlocked custom backup(s).\r\n\r\nContinue anyway?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        OptionsDialogModel m(*st);
        m.setCustSyncMax(false);
        m.setMaxBak(c.sys);
        m.setMaxBakCust(c.cust);
        const auto q = m.surplusQuestion();
        // An empty expected text marks a case where no question should be asked at all.
        if (!*c.text) {
            EXPECT_FALSE(q.has_value());
            continue;
        }
        ASSERT_TRUE(q.has_value());
        EXPECT_EQ(q->title, c.title);
        EXPECT_EQ(q->text, c.text);
        EXPECT_EQ(q->buttons, Buttons::YesNo);
        EXPECT_EQ(q->icon, Icon::Exclamation);
    }
}

// Six backups with b1 and b2 locked, and a maximum of 3. The three oldest unlocked ones, 3, 4 and
// 5, are deleted, but only after Yes; No keeps the dialog open and deletes nothing.
TEST_F(OptionsDialogTest, LoweringTheMaximumDeletesTheOldestUnlockedOnYesOnly) {
    withSixBackups(true);  // b1 and b2, the oldest, are locked
    OptionsDialogModel m(*st);
    m.setMaxBak(3);
    ui.answer(Answer::No, "delete the 3 oldest");
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(st->cat.order.size(), 6u);

    int refills = 0;
    // listChanged counts refreshes of the backup list, so the deletion must trigger at least one.
    st->listChanged = [&](ProgramState&) { ++refills; };
    ui.answer(Answer::Yes, "delete the 3 oldest");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(ui.messages.back().title, "Delete 3 Backups");
    EXPECT_GE(refills, 1);
    for (int s : {3, 4, 5}) EXPECT_FALSE(exists("BAK/Backup0" + std::to_string(s) + ".lzh")) << s;
    for (int s : {1, 2, 6}) EXPECT_TRUE(exists("BAK/Backup0" + std::to_string(s) + ".lzh")) << s;
    EXPECT_EQ(st->cat.order.size(), 3u);
    // Three backups remain: the two locked ones and slot 6.
    EXPECT_EQ(value("General", "UsedBak"), "3");
}

// Backups sit in slots 12, 15 and 19 while the maxima shrink to 3 + 1 = 4 slots. None of the
// records may be lost, even though all three lie above the new total.
TEST_F(OptionsDialogTest, ShrinkingTheMaximaKeepsRecordsAboveTheNewTotal) {
    st->opt.maxBak = 10;
    st->opt.maxBakCust = 10;
    st->opt.totalSlots = 20;
    add({12, "twelve", 1, true, ""});
    add({15, "fifteen", 2, true, ""});
    add({19, "nineteen", 3, true, "C"});
    load();
    OptionsDialogModel m(*st);
    m.setCustSyncMax(false);
    m.setMaxBak(3);
    m.setMaxBakCust(1);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(st->opt.totalSlots, 4);

    // A program started now reads all three from the settings file.
    auto again = fresh();
    ASSERT_TRUE(Options_Load(*again));
    Bak_Info_Load(*again);
    ASSERT_EQ(again->cat.order.size(), 3u);
    std::vector<std::string> descs;
    for (int s : again->cat.order) descs.push_back(again->cat.records[static_cast<std::size_t>(s)].Desc);
    // The list runs newest first, and slot 19 keeps its slot-based archive name.
    EXPECT_EQ(descs, (std::vector<std::string>{"nineteen", "fifteen", "twelve"}));
    EXPECT_EQ(again->cat.records[static_cast<std::size_t>(again->cat.order[0])].Name, "Backup19.lzh");
}

// ApplyBackupLimits with two new folders moves each system archive together with SetName.bat to
// the system folder, and each custom archive to the custom folder. Backup 1's "C,D" gives one
// custom archive per drive.
TEST_F(OptionsDialogTest, NewFoldersTakeTheBackupFilesAlong) {
    add({1, "a", 1, true, "C,D"});
    add({2, "b", 2, false, "C"});
    load();
    tm.write("c/BAK/SetName.bat", "set");
    const BackupMoveResult r = ApplyBackupLimits(*st, 5, 5, "C:\\NEW\\", "C:\\NEWCUST\\", false);
    EXPECT_EQ(r.outcome, MoveOutcome::Moved);
    for (const char* f : {"NEW/Backup01.lzh", "NEW/SetName.bat", "NEWCUST/Cust01C.zip", "NEWCUST/Cust01D.zip",
                          "NEWCUST/Cust02C.zip"})
        EXPECT_TRUE(exists(f)) << f;
    for (const char* f : {"BAK/Backup01.lzh", "BAK/SetName.bat", "CUST/Cust01C.zip", "CUST/Cust02C.zip"})
        EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(value("General", "PathBak"), "C:\\NEW\\");
    EXPECT_EQ(value("General", "PathCust"), "C:\\NEWCUST\\");
    // After a clean move no journal is left and no message is shown.
    EXPECT_FALSE(fs::exists(tm.program() / kMoveJournalName));
    EXPECT_TRUE(ui.messages.empty());
}

// One conflicting file in the new folder stops the whole move. Every file stays in the old
// folders, the settings keep those folders, and neither the Restore.bat rewrite nor the rescue
// offer follows.
TEST_F(OptionsDialogTest, AFailedMoveKeepsEveryFileAndTheOldFolder) {
    for (int s = 1; s <= 3; ++s) add({s, "b" + std::to_string(s), s, true, "C"});
    load();
    tm.write("c/BAK/SetName.bat", "set");
    // The second archive finds a file of that name in the new folder.
    tm.write("c/NEW/Backup02.lzh", "someone else's");
    st->opt.rescue = true;
    st->opt.sync2Bak = true;
    tm.write("c/BAK/Restore.bat", "old batch");

    OptionsDialogModel m(*st);
    // The custom path is unlinked so that it can be browsed to its own folder, which is a separate
    // target from the system one.
    m.setCustSync(false);
    ui.browseAnswers.push_back("C:\\NEW\\");
    m.browse(BrowseTarget::SystemPath);
    ui.browseAnswers.push_back("C:\\NEWCUST\\");
    m.browse(BrowseTarget::CustomPath);
    ASSERT_TRUE(m.ok()) << "the dialog closes; the message said what stayed";

    const Message& msg = ui.messages.back();
    EXPECT_EQ(msg.title, "File Error");
    EXPECT_EQ(msg.text,
              "These backup files could not be moved to C:\\NEW\\:\r\n"
              "    Backup02.lzh - A different file of that name is already there.\r\n\r\n"
              "No backup file was moved; the system backups stay in C:\\BAK\\ and the custom backups in C:\\CUST\\.");
    EXPECT_EQ(m.backupMove().outcome, MoveOutcome::Failed);
    for (int s = 1; s <= 3; ++s) EXPECT_TRUE(exists("BAK/Backup0" + std::to_string(s) + ".lzh")) << s;
    EXPECT_TRUE(exists("BAK/SetName.bat"));
    EXPECT_FALSE(exists("NEW/Backup01.lzh"));
    EXPECT_EQ(test::readHostFile(tm.drive('C') / "NEW" / "Backup02.lzh"), "someone else's");
    EXPECT_EQ(st->opt.paths[PathBak], "C:\\BAK\\");
    EXPECT_EQ(value("General", "PathBak"), "C:\\BAK\\");
    EXPECT_FALSE(m.offerRescueUpdate()) << "the folder did not change";
    EXPECT_EQ(test::readHostFile(tm.drive('C') / "BAK" / "Restore.bat"), "old batch");

    // The custom files had nothing in the way, and still stay with the system ones.
    EXPECT_EQ(st->opt.paths[PathCust], "C:\\CUST\\");
    EXPECT_EQ(value("General", "PathCust"), "C:\\CUST\\");
    EXPECT_TRUE(exists("CUST/Cust03C.zip"));
    EXPECT_FALSE(exists("NEWCUST/Cust03C.zip"));
    // Sync2Bak stays on because the whole change, including the unticked box, was not applied.
    EXPECT_TRUE(st->opt.sync2Bak) << "unchanged, as the folders are";
}

// System and custom archives share C:\BAK. The event hook blocks Cust02C.zip partway through, so
// the files already moved must all come back, and the message names the blocked file.
TEST_F(OptionsDialogTest, AFailureMidwayPutsBackEveryFileOfBothKindsAndNamesTheFile) {
    // One folder for both kinds, "Same as System File Path" ticked.
    st->opt.paths[PathCust] = "C:\\BAK\\";
    st->opt.sync2Bak = true;
    for (int s = 1; s <= 3; ++s) add({s, "b" + std::to_string(s), s, true, "C"});
    for (int s = 1; s <= 3; ++s) fs::rename(tm.drive('C') / "CUST" / ("Cust0" + std::to_string(s) + "C.zip"),
                                            tm.drive('C') / "BAK" / ("Cust0" + std::to_string(s) + "C.zip"));
    load();
    ASSERT_TRUE(Make_BAT_SetName(*st, "Backup03.lzh"));
    // Once the system files have arrived and the first custom archive too, another
    // file takes the name the next custom archive needs (as a full disk would stop it).
    ui.onEvents = [&] {
        if (exists("NEW/Cust03C.zip") && !exists("NEW/Cust02C.zip")) tm.write("c/NEW/Cust02C.zip", "in the way");
    };

    OptionsDialogModel m(*st);
    ASSERT_TRUE(m.custSync());
    ui.browseAnswers.push_back("C:\\NEW\\");
    m.browse(BrowseTarget::SystemPath);
    ASSERT_EQ(m.newPath(PathCust), "C:\\NEW\\");
    ASSERT_TRUE(m.ok());

    const Message& msg = ui.messages.back();
    EXPECT_EQ(msg.title, "File Error");
    EXPECT_EQ(msg.text,
              "These backup files could not be moved to C:\\NEW\\:\r\n"
              "    Cust02C.zip - Cannot create a file when that file already exists.\r\n\r\n"
              "No backup file was moved; the backups stay in C:\\BAK\\.");
    for (const char* f : {"Backup01.lzh", "Backup02.lzh", "Backup03.lzh", "SetName.bat", "Cust01C.zip",
                          "Cust02C.zip", "Cust03C.zip"}) {
        EXPECT_TRUE(exists(std::string("BAK/") + f)) << f;
        EXPECT_EQ(exists(std::string("NEW/") + f), std::string(f) == "Cust02C.zip") << f;
    }
    // SetName.bat is back with the content Make_BAT_SetName wrote.
    EXPECT_EQ(test::readHostFile(tm.drive('C') / "BAK" / "SetName.bat"), "set tsname=Backup03\r\n");
    for (const char* key : {"PathBak", "PathCust"}) EXPECT_EQ(value("General", key), "C:\\BAK\\") << key;
    EXPECT_EQ(st->opt.paths[PathCust], "C:\\BAK\\");
    EXPECT_TRUE(st->opt.sync2Bak);
    EXPECT_EQ(value("Custom", "Sync2Bak"), "True");
    EXPECT_FALSE(fs::exists(tm.program() / kMoveJournalName)) << "nothing is left to finish";
}

// After Backup03.lzh has moved, its old place is filled and Backup01.lzh is then blocked in the
// new folder. The undo cannot return Backup03, so the move journal stays and the next start
// retries.
TEST_F(OptionsDialogTest, AFileThatCannotGoBackIsNamedAndMovedBackOnceItsPlaceIsFree) {
    for (int s = 1; s <= 3; ++s) add({s, "b" + std::to_string(s), s, true, ""});
    load();
    // Once Backup03.lzh has left, another file takes its old place, and the move
    // then fails at Backup01.lzh: Backup03.lzh cannot go back.
    ui.onEvents = [&] {
        if (exists("NEW/Backup03.lzh") && !exists("BAK/Backup03.lzh")) {
            tm.write("c/BAK/Backup03.lzh", "taken");
            tm.write("c/NEW/Backup01.lzh", "in the way");
        }
    };
    EXPECT_EQ(moveBackupFolders(*st, ui, "C:\\NEW\\", "C:\\CUST\\", false).outcome, MoveOutcome::Failed);
    ui.onEvents = nullptr;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "These backup files could not be moved to C:\\NEW\\:\r\n"
              "    Backup01.lzh - Cannot create a file when that file already exists.\r\n\r\n"
              "These files could not be moved back and are now in C:\\NEW\\:\r\n"
              "    Backup03.lzh - Cannot create a file when that file already exists.\r\n\r\n"
              "The backup folders stay as they were; Tessaron moves these files back when it next starts.");
    EXPECT_EQ(st->opt.paths[PathBak], "C:\\BAK\\");
    EXPECT_EQ(value("General", "PathBak"), "<none>") << "no folder was stored";
    EXPECT_TRUE(exists("BAK/Backup02.lzh"));
    ASSERT_TRUE(fs::exists(tm.program() / kMoveJournalName));

    // The next start: while the old place is taken it says so and keeps the journal;
    // once it is free the file goes back.
    struct Step {
        bool placeFree;
        const char* said;
        bool journalLeft;
    } steps[] = {
        {false,
         "Tessaron stopped while it was moving the backup files to C:\\NEW\\.\r\n\r\n"
         "These files could not be put in place:\r\n"
         "    C:\\NEW\\Backup03.lzh - A different file of that name is already there.\r\n\r\n"
         "Tessaron tries again when it next starts.",
         true},
        {true,
         "Tessaron stopped while it was moving the backup files to C:\\NEW\\.\r\n"
         "The move has been undone; the backup files are back in C:\\BAK\\.",
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.placeFree);
        if (step.placeFree) fs::remove(tm.drive('C') / "BAK" / "Backup03.lzh");
        restart();
        st->opt.paths[PathBak] = "C:\\BAK\\";
        st->opt.paths[PathCust] = "C:\\CUST\\";
        RecoverBackupMove(*st);
        EXPECT_EQ(ui.messages.back().text, step.said);
        EXPECT_EQ(fs::exists(tm.program() / kMoveJournalName), step.journalLeft);
    }
    // The returned file holds the original archive content, and the file that blocked Backup01
    // stays in the new folder.
    EXPECT_EQ(test::readHostFile(tm.drive('C') / "BAK" / "Backup03.lzh"), "archive");
    EXPECT_FALSE(exists("NEW/Backup03.lzh"));
    EXPECT_EQ(test::readHostFile(tm.drive('C') / "NEW" / "Backup01.lzh"), "in the way");
}

// A Restore.bat or SetName.bat already in the target folder is left alone without a question when
// the program recognises it as one it writes. Otherwise the user is asked with No as the default,
// and No cancels the whole move.
TEST_F(OptionsDialogTest, ABatchFileOfTheUsersInTheNewFolderGoesOnlyOnYes) {
    add({1, "a", 1, true, ""});
    add({2, "b", 2, true, ""});
    load();
    ASSERT_TRUE(Make_BAT_SetName(*st, "Backup02.lzh"));
    ASSERT_TRUE(WriteRestoreBatch(*st));
    const std::string ourSetName = "set tsname=Backup02\r\n";
    // Our Restore.bat as it was written for another folder.
    st->opt.paths[PathBak] = "C:\\ALT\\";
    // Writes a Restore.bat for C:\ALT so that case T6 can check that the program's own batch,
    // written for another folder, is recognised.
    ASSERT_TRUE(WriteRestoreBatch(*st));
    const std::string ourRestoreElsewhere = test::readHostFile(tm.drive('C') / "ALT" / "Restore.bat");
    st->opt.paths[PathBak] = "C:\\BAK\\";

    enum class Asked { No, AnswerNo, AnswerYes };
    const struct {
        const char* folder;
        const char* file;
        std::string content;
        Asked asked;
    } cases[] = {
        {"T1", "Restore.bat", "@echo off\r\nrem the user's own\r\n", Asked::AnswerNo},
        {"T2", "Restore.bat", "@echo off\r\nrem the user's own\r\n", Asked::AnswerYes},
        {"T3", "SetName.bat", "set tsname=Mine\r\n", Asked::AnswerNo},
        {"T4", "SetName.bat", "echo the user's\r\n", Asked::AnswerYes},
        {"T5", "SetName.bat", "set tsname=Backup07\r\n", Asked::No},
        {"T6", "Restore.bat", ourRestoreElsewhere, Asked::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.file);
        const std::string dos = std::string("C:\\") + c.folder + "\\";
        tm.write(std::string("c/") + c.folder + "/" + c.file, c.content);
        const std::size_t before = ui.messages.size();
        if (c.asked != Asked::No)
            ui.answer(c.asked == Asked::AnswerYes ? Answer::Yes : Answer::No,
                      std::string(c.file) + " is already in " + dos + ", and Tessaron did not write it.");
        OptionsDialogModel m(*st);
        m.setCustSync(false);
        ui.browseAnswers.push_back(dos);
        m.browse(BrowseTarget::SystemPath);
        ASSERT_TRUE(m.ok());

        // Both "no question" and Yes move the files; only a No answer cancels.
        const bool moves = c.asked != Asked::AnswerNo;
        EXPECT_EQ(m.backupMove().outcome, moves ? MoveOutcome::Moved : MoveOutcome::Cancelled);
        EXPECT_EQ(ui.messages.size() - before, c.asked == Asked::No ? 0u : 1u);
        if (c.asked != Asked::No) {
            EXPECT_EQ(ui.messages.back().title, "Move Backup Files");
            EXPECT_EQ(ui.messages.back().buttons, Buttons::YesNo);
            EXPECT_TRUE(ui.messages.back().defaultSecond) << "Enter keeps the user's file";
        }
        EXPECT_EQ(value("General", "PathBak"), moves ? dos : "C:\\BAK\\");
        for (const char* f : {"Backup01.lzh", "Backup02.lzh"}) {
            EXPECT_EQ(exists(std::string(c.folder) + "/" + f), moves) << f;
            EXPECT_EQ(exists(std::string("BAK/") + f), !moves) << f;
        }
        EXPECT_EQ(exists("BAK/SetName.bat"), !moves);
        const std::string now = test::readHostFile(tm.drive('C') / c.folder / c.file);
        if (!moves) EXPECT_EQ(now, c.content) << "the user's file is kept";
        else if (std::string(c.file) == "SetName.bat") EXPECT_EQ(now, ourSetName);
        else EXPECT_TRUE(isOurRestoreBatch(ui, now) && now != c.content) << now;
        EXPECT_FALSE(fs::exists(tm.program() / kMoveJournalName));

        // Back again: the old folder holds our Restore.bat, which needs no question.
        if (moves) {
            ASSERT_EQ(moveBackupFolders(*st, ui, "C:\\BAK\\", "C:\\CUST\\", false).outcome, MoveOutcome::Moved);
            EXPECT_TRUE(exists("BAK/Backup01.lzh"));
            EXPECT_EQ(test::readHostFile(tm.drive('C') / "BAK" / "SetName.bat"), ourSetName);
        }
    }
}

// Backups 1 and 2 and a SetName.bat are already in C:\NEW, and backup 3 is in both folders.
// Choosing C:\NEW must finish the move silently, and the identical copy counts as no conflict.
TEST_F(OptionsDialogTest, ChoosingAgainAFolderThatHoldsOurOwnFilesMovesTheRest) {
    // Left by an earlier move that stopped halfway: two archives and a SetName.bat
    // already in the new folder, one archive in both, while the settings name the old one.
    for (int s = 1; s <= 3; ++s) add({s, "b" + std::to_string(s), s, true, ""});
    load();
    for (const char* f : {"Backup01.lzh", "Backup02.lzh"})
        fs::rename(tm.drive('C') / "BAK" / f, tm.drive('C') / "NEW" / f);
    fs::copy_file(tm.drive('C') / "BAK" / "Backup03.lzh", tm.drive('C') / "NEW" / "Backup03.lzh");
    tm.write("c/NEW/SetName.bat", "set tsname=Backup02\r\n");
    ASSERT_TRUE(Make_BAT_SetName(*st, "Backup03.lzh"));

    OptionsDialogModel m(*st);
    m.setCustSync(false);
    ui.browseAnswers.push_back("C:\\NEW\\");
    m.browse(BrowseTarget::SystemPath);
    ASSERT_TRUE(m.ok());

    EXPECT_TRUE(ui.messages.empty()) << ui.texts().front();
    EXPECT_EQ(m.backupMove().outcome, MoveOutcome::Moved);
    EXPECT_EQ(value("General", "PathBak"), "C:\\NEW\\");
    for (const char* f : {"Backup01.lzh", "Backup02.lzh", "Backup03.lzh", "SetName.bat"}) {
        EXPECT_TRUE(exists(std::string("NEW/") + f)) << f;
        EXPECT_FALSE(exists(std::string("BAK/") + f)) << f;
    }
    // SetName.bat in the new folder is replaced by the one from C:\BAK, which names Backup03.
    EXPECT_EQ(test::readHostFile(tm.drive('C') / "NEW" / "SetName.bat"), "set tsname=Backup03\r\n");
}

// Any folder change rewrites Restore.bat over the old one. The rescue disk offer follows only when
// the system backup folder changes, not the compressor folder.
TEST_F(OptionsDialogTest, RestoreBatchAndRescueOfferFollowTheChangedFolders) {
    add({1, "a", 1, true, ""});
    load();
    struct Case {
        const char* what;
        BrowseTarget target;
        const char* folder;
        bool offer;
    } cases[] = {
        {"PKZIP folder", BrowseTarget::Compressor, "C:\\NEWCUST\\", false},
        {"system folder", BrowseTarget::SystemPath, "C:\\NEW\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        st->opt.paths[PathBak] = "C:\\BAK\\";
        st->opt.paths[PathZip] = "C:\\PKWARE\\";
        st->opt.compType = CompressionType::Pkzip;
        st->opt.rescue = true;
        tm.write("c/BAK/Restore.bat", "old batch");
        // Returns the archive moved by the previous case, so each case starts in C:\BAK.
        if (exists("NEW/Backup01.lzh")) fs::rename(tm.drive('C') / "NEW/Backup01.lzh", tm.drive('C') / "BAK/Backup01.lzh");
        // Places a PKZIP tool in C:\NEWCUST so that choosing it as the compressor folder raises no
        // error.
        tm.write("c/NEWCUST/PKZIP.EXE", "tool");
        OptionsDialogModel m(*st);
        m.setCustSync(false);
        ui.browseAnswers.push_back(c.folder);
        m.browse(c.target);
        if (c.offer) ui.answer(Answer::No, "Update the Rescue Disk now?");
        ASSERT_TRUE(m.ok());
        EXPECT_TRUE(m.rewriteRestoreBatch());
        EXPECT_EQ(m.offerRescueUpdate(), c.offer);
        const std::string batch = test::readHostFile(*st->machine.toHost(st->opt.paths[PathBak] + "Restore.bat"));
        EXPECT_NE(batch.find("Restore"), std::string::npos) << batch;
        EXPECT_EQ(batch.find("old batch"), std::string::npos);
    }
}

// The Options command opens the dialog through the UI hook exactly once. A state on a console UI
// refuses to open it and writes a message instead.
TEST_F(OptionsDialogTest, OptionsCommandOpensTheDialogAndAConsoleRefusesIt) {
    MainWindow w(*st);
    MainCommands commands(w);
    commands.openOptions = [&] { OpenOptions(*st); };
    int opened = 0;
    ui.onOptionsDialog = [&](OptionsDialogModel& m) {
        ++opened;
        EXPECT_EQ(m.title(), "Options");
        EXPECT_EQ(m.tabCaption(OptionsTab::Backup), "Backup");
        EXPECT_EQ(m.tabCaption(OptionsTab::Other), "Other");
        return m.ok();
    };
    EXPECT_TRUE(commands.run(MainCommand::Options));
    EXPECT_EQ(opened, 1);

    std::ostringstream out;
    ConsoleUi console(out);
    test::TempMachine other;
    ProgramState headless(other.machine(), console);
    OpenOptions(headless);
    EXPECT_NE(out.str().find("needs a display"), std::string::npos) << out.str();
}

// Ten compression levels, 0 to 9, where only 0, 1, 6 and 9 carry a word. Every frame up to Splash
// must have help text.
TEST_F(OptionsDialogTest, ListsAndWhatsThisTexts) {
    OptionsDialogModel m(*st);
    const auto levels = m.compressionLevels();
    ASSERT_EQ(levels.size(), 10u);
    EXPECT_EQ(levels[0], "0 - None");
    EXPECT_EQ(levels[1], "1 - Fastest");
    EXPECT_EQ(levels[5], "5");
    EXPECT_EQ(levels[6], "6 - Default");
    EXPECT_EQ(levels[9], "9 - Slowest");
    EXPECT_EQ(m.backupKinds(), (std::vector<std::string>{"All Files", "System Files Only", "Custom Files Only"}));
    st->opt.schedBak = BackupKind::CustomFiles;
    EXPECT_EQ(OptionsDialogModel(*st).backupKind(), 2);
    for (int f = 0; f <= static_cast<int>(OptionsFrame::Splash); ++f)
        EXPECT_FALSE(m.whatsThis(static_cast<OptionsFrame>(f)).empty()) << f;
    // A missing help text would show up as a message, so an empty message list proves the table
    // covers every frame.
    EXPECT_TRUE(ui.messages.empty()) << "every text is in the table";
}

// OK with a backup or tool folder on a drive only the host has warns, naming it;
// Cancel keeps the dialog open with nothing applied.
TEST_F(OptionsDialogTest, FoldersOnAHostOnlyDriveAreWarnedOfOnOk) {
    // Adds a drive Y that maps to a host folder. Each case is run once with Cancel and once with
    // OK.
    test::writeHostFile(tm.program() / "machine.ini",
                        test::readHostFile(tm.program() / "machine.ini") + "[Drives]\r\nY = ., fixed, host\r\n");
    tm.reload();
    tm.write("prog/Lha/lha.exe", "tool");
    st->env.machineFolder = "C:\\TESSARON\\";
    struct Case {
        BrowseTarget target;
        const char* folder;
        bool warned;
    } cases[] = {
        {BrowseTarget::SystemPath, "Y:\\", true},
        {BrowseTarget::Compressor, "Y:\\Lha", true},
        {BrowseTarget::AltPath, "Y:\\", false},  // restored files are for the host to see
        {BrowseTarget::SystemPath, "C:\\NEW", false},
    };
    for (const auto& c : cases) {
        for (Answer a : {Answer::Cancel, Answer::Ok}) {
            SCOPED_TRACE(std::string(c.folder) + (a == Answer::Ok ? " OK" : " Cancel"));
            // Resets the paths each round, so a folder taken on an earlier OK does not leak into
            // the next case.
            st->opt.paths[PathBak] = st->opt.paths[PathCust] = "C:\\BAK\\";
            st->opt.paths[PathLha] = "C:\\LHA\\";
            OptionsDialogModel m(*st);
            m.folderChosen(c.target, c.folder);
            ui.messages.clear();
            std::string shown = c.folder;
            // The warning names the folder with a trailing backslash, so the expected answer key
            // is built the same way.
            if (shown.back() != '\\') shown += '\\';
            if (c.warned) ui.answer(a, shown + " lies on drive Y:");
            const bool closed = m.ok();
            EXPECT_EQ(closed, !c.warned || a == Answer::Ok);
            if (c.warned) {
                ASSERT_FALSE(ui.messages.empty());
                EXPECT_EQ(ui.messages[0].title, "Folder Not on the Machine");
                EXPECT_NE(ui.messages[0].text.find("C:\\TESSARON\\"), std::string::npos);
                EXPECT_EQ(st->opt.paths[PathBak] == "Y:\\", c.target == BrowseTarget::SystemPath && a == Answer::Ok);
            } else {
                EXPECT_TRUE(ui.messages.empty());
            }
            ui.verifyDone();
        }
    }
}

}  // namespace
}  // namespace tess
