/*
 * Builds one instance of each of the program's windows over made-up data, each registered under a
 * name in windows_. Data holds everything the windows refer to: a throw-away folder tree used as
 * the drives, the machine, ProgramState, a console Ui that writes to standard error, and every
 * model. The constructor fills the state with sampleState, then creates each model, puts it in a
 * chosen state and wraps it in its window. The destructor deletes the windows before Data goes,
 * and Data then removes the folder tree.
 */
#include "gui/sample_windows.h"

#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "custom/custom_groups_model.h"
#include "custom/restore_pick_model.h"
#include "custom/custom_part.h"
#include "custom/prompt_dialog.h"
#include "custom/zip_archive.h"
#include "gui/frm_cust_files.h"
#include "gui/frm_browse_folder.h"
#include "gui/frm_cust_files2.h"
#include "gui/frm_first_run.h"
#include "gui/frm_format.h"
#include "gui/frm_msg_box.h"
#include "gui/frm_options.h"
#include "gui/frm_password.h"
#include "gui/frm_sage.h"
#include "gui/frm_select.h"
#include "gui/frm_skipped.h"
#include "gui/frm_splash.h"
#include "gui/frm_startup.h"
#include "gui/frm_status.h"
#include "options/format_dialog.h"
#include "operations/cust_files_dialog.h"
#include "operations/first_run.h"
#include "operations/select_dialog.h"
#include "operations/splash.h"
#include "dialogs/options_dialog.h"
#include "dialogs/sage_dialog.h"
#include "dialogs/startup_dialog.h"
#include "services/status_window.h"
#include "settings/state.h"
#include "util/console_ui.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::gui {

namespace {

ProgramState& sampleState(ProgramState& st) {
    // The same name goes to both the description and the default name.
    st.main.bakDesc = st.main.defaultName = "Backup07";
    st.opt.userDefaultSys = true;
    st.opt.groups.clear();
    const char* names[] = {"Custom Files", "Mail", "Letters", "Spreadsheets"};
    // Four groups are added; Item(1) gets the entries set at the end of this function.
    for (const char* n : names) st.opt.groups.Add().Name(n);
    st.opt.groups.Item(2)->Default(true);

    // An older-format backup with further files, selected in the main window.
    BackupRecord& rec = st.cat.records[1];
    rec.Used = true;
    rec.Desc = "Backup03";
    const char* further[] = {"C:\\WINDOWS\\CONTROL.INI", "C:\\WINDOWS\\SYSTEM\\OEMSETUP.INF",
                             "C:\\PROGRAM FILES\\ACCESSORIES\\WORDPAD.INI", "C:\\NETLOG.TXT",
                             "D:\\DATA\\LETTERS\\2024\\WINTER\\CHRISTMAS.DOC"};
    rec.CustNum = 5;
    // k runs from 1, so CustName is filled from index 1, and FileUse is set past the kSystemFiles
    // system entries: k = 1 sets FileUse[kSystemFiles + 1].
    for (int k = 1; k <= 5; ++k) {
        rec.CustName[static_cast<std::size_t>(k)] = further[k - 1];
        rec.FileUse[static_cast<std::size_t>(kSystemFiles + k)] = true;
    }
    st.main.selectedSlot = 1;

    // A current-format backup with custom archives of C: and D:.
    BackupRecord& cust = st.cat.records[2];
    cust.Used = true;
    cust.Name = "Backup04";
    cust.Desc = "Before the update";
    cust.NewCust = true;
    cust.CustDrives = "C,D";

    clsCustom& files = *st.opt.groups.Item(1);
    // Four entries, mixing folders, a wildcard and a single file, with different flag pairs.
    files.Add("C:\\MY DOCUMENTS\\", true, true);
    files.Add("C:\\WINDOWS\\*.INI", false, true);
    files.Add("C:\\WINDOWS\\SYSTEM\\OEMSETUP.INF", false, false);
    files.Add("D:\\DATA\\LETTERS\\", true, false);
    return st;
}

// A small machine in a throw-away folder: the group editor reads the drive of the
// entry it shows, and a drive that is not there would ask to try again for ever.
std::filesystem::path makeSampleTree() {
    namespace fs = std::filesystem;
    // mkdtemp replaces XXXXXX in place, so it needs the string's writable buffer; on failure the
    // path is empty, and ~Data then removes nothing.
    std::string pattern = (fs::temp_directory_path() / "tessaron-sample-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const fs::path root = pattern;
    // One lower-case folder per drive letter, with "prog" as the program folder; e, f and a stay
    // empty.
    for (const char* folder : {"c/WINDOWS/SYSTEM", "c/MY DOCUMENTS", "c/BACKUP", "c/RESTORED FILES", "d/DATA/LETTERS",
                               "e", "f", "a", "prog"})
        fs::create_directories(root / folder);
    for (const char* file : {"c/WINDOWS/WIN.INI", "c/WINDOWS/SYSTEM.INI", "c/WINDOWS/CONTROL.INI",
                             "c/MY DOCUMENTS/Budget 1999.xls", "c/MY DOCUMENTS/Letter to Grandma.doc",
                             "d/DATA/LETTERS/WINTER.DOC"})
        std::ofstream(root / file) << "sample\r\n";
    return root;
}

}  // namespace

// Member order matters: root is set before machine, which builds on it, and ui and machine come
// before st, which takes both.
struct SampleWindows::Data {
    ConsoleUi ui{std::cerr};
    std::filesystem::path root = makeSampleTree();
    // The program folder lies apart from drive A:, which the format dialog acts on.
    platform::Machine machine{root / "prog",
                              {{'A', root / "a", platform::DriveType::Removable, ""},
                               {'C', root / "c", platform::DriveType::Fixed, "WIN98"},
                               {'D', root / "d", platform::DriveType::Fixed, "DATA"},
                               {'E', root / "e", platform::DriveType::CdRom, ""},
                               {'F', root / "f", platform::DriveType::Remote, "SERVER"}},
                              "C:\\WINDOWS",
                              false};
    // The error_code overload keeps removal failures from throwing out of the destructor.
    ~Data() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    ProgramState st{machine, ui};
    // The one cancel flag is shared by both status windows.
    std::atomic<bool> cancel{false};
    bool splashShowing = false;
    std::unique_ptr<StatusWindowModel> status;
    std::unique_ptr<SelectDialogModel> select;
    std::unique_ptr<CustFilesDialogModel> custFiles;
    std::vector<std::unique_ptr<PromptDialogModel>> prompts;
    std::unique_ptr<SplashModel> splash;
    std::unique_ptr<CustomGroupsModel> groupEdit;
    std::unique_ptr<RestorePickModel> groupRestore, groupRestoreOptions;
    std::unique_ptr<FolderBrowseModel> browse;
    std::unique_ptr<FirstRunModel> firstRun;
    std::vector<std::unique_ptr<OptionsDialogModel>> options;
    SageTask sageTask;
    std::unique_ptr<SageDialogModel> sage;
    StartUpOptions startOpts;
    std::unique_ptr<StartUpDialogModel> startUp;
    std::unique_ptr<FormatDialogModel> format, formatRefused;
    std::vector<std::unique_ptr<QWidget>> owned;
};

SampleWindows::SampleWindows() : d_(std::make_unique<Data>()) {
    Ui& ui = d_->ui;
    sampleState(d_->st);
    // Each window is owned through owned and listed by name in windows_.
    auto add = [this](const QString& name, QWidget* w) {
        d_->owned.emplace_back(w);
        windows_.emplace_back(name, w);
    };

    auto* reply = new frmMsgBox(ui);
    // The pair replaces "|1" in the question with the path, set between blank lines.
    reply->Reply_Init(Res(ui, sid::OverwriteFileTitle),
                      Res(ui, sid::OverwriteFileAsk, {{"|1", "\r\n\r\nC:\\MY DOCUMENTS\\LETTER.DOC\r\n\r\n"}}));
    add("frmMsgBox", reply);

    d_->status = std::make_unique<StatusWindowModel>(ui);
    auto* status = new frmStatus(*d_->status, ui, &d_->cancel);
    status->setCaption(Res(ui, sid::BackupStatus) + " - 42%");
    status->setFile("C:\\WINDOWS\\APPLICATION DATA\\MICROSOFT\\ADDRESS BOOK\\MAILBOX.WAB");
    status->setProgress(42);
    add("frmStatus", status);

    // The plain window shares the first window's model and cancel flag.
    auto* plain = new frmStatus(*d_->status, ui, &d_->cancel);
    plain->setCaption(Res(ui, sid::CreatingRescueDisk));
    plain->setPlain(true);
    plain->setFile(Res(ui, sid::CopyingSupportFiles));
    add("frmStatusPlain", plain);

    add("frmSkipped", new frmSkipped("C:\\WINDOWS\\WIN386.SWP\n    " + Res(ui, sid::ZipSkipNotFound) +
                                         "\nD:\\DATA\\LOCKED.MDB\n    " + Res(ui, sid::ZipSkipCannotOpen),
                                     ui));

    // Only the GroupName prompt passes addGroup as true, and the windows are named frmPassword1 to
    // frmPassword4.
    const std::pair<PromptMode, const char*> prompts[] = {{PromptMode::Password, ""},
                                                          {PromptMode::VerifyPassword, ""},
                                                          {PromptMode::Wildcard, "C:\\MY DOCUMENTS\\*.DOC"},
                                                          {PromptMode::GroupName, "Mail"}};
    int n = 0;
    for (const auto& [mode, initial] : prompts) {
        // Each model sits behind its own unique_ptr, so its address, which the window keeps,
        // survives the vector growing.
        d_->prompts.push_back(std::make_unique<PromptDialogModel>(ui, mode, initial, mode == PromptMode::GroupName));
        add(QString("frmPassword%1").arg(++n), new frmPassword(*d_->prompts.back(), ui));
    }

    d_->select = std::make_unique<SelectDialogModel>(d_->st);
    d_->select->select(2, true);
    add("frmSelect", new frmSelect(*d_->select, ui));

    d_->custFiles = std::make_unique<CustFilesDialogModel>(d_->st);
    d_->custFiles->select(0, true);
    d_->custFiles->select(4, true);
    add("frmCustFiles", new frmCustFiles(*d_->custFiles, ui));

    d_->groupEdit = std::make_unique<CustomGroupsModel>(d_->st);
    add("frmCustFiles2Edit", new frmCustFiles2(*d_->groupEdit, ui, d_->st));

    // The backup's archives are made from the sample drives, so the pane shows them.
    d_->st.opt.paths[PathCust] = "C:\\BACKUP\\";
    for (const char* files : {"C:\\MY DOCUMENTS\\*\rC:\\WINDOWS\\*.INI\r", "D:\\DATA\\*\r"}) {
        ZipArchive zip(d_->machine);
        // files[0] is the drive letter of the list: "C:\MY DOCUMENTS\*..." gives 'C'. Entries in
        // filesToProcess end with CR.
        zip.archiveFile = customArchivePath(d_->st, 4, files[0]);
        zip.filesToProcess = files;
        zip.processSubfolders = true;
        zip.compress();
    }
    d_->st.opt.paths[PathAlt] = "C:\\RESTORED FILES\\";
    d_->groupRestore = std::make_unique<RestorePickModel>(d_->st, 2, true);
    // open() runs only once the archives exist and PathAlt is set.
    d_->groupRestore->open();
    add("frmCustFiles2Restore", new frmCustFiles2(*d_->groupRestore, ui, d_->st));
    // The same with "Options >>" pressed: the restore options in place of the list.
    d_->groupRestoreOptions = std::make_unique<RestorePickModel>(d_->st, 2, true);
    d_->groupRestoreOptions->open();
    auto* withOptions = new frmCustFiles2(*d_->groupRestoreOptions, ui, d_->st);
    // The button is found by its object name and clicked before the window is ever shown.
    withOptions->button("cmdOptions")->click();
    add("frmCustFiles2RestoreOptions", withOptions);

    // The options dialog, once per page.
    d_->st.opt.paths = {"", "C:\\BACKUP\\", "C:\\PROGRAM FILES\\TESSARON\\", "C:\\RESTORED FILES\\",
                        "C:\\PROGRAM FILES\\TESSARON\\LHA\\", "D:\\DATA\\BACKUP OF MY CUSTOM FILES\\"};
    d_->st.opt.sync2Bak = false;
    d_->st.opt.password = "secret";
    for (FileSide side : kFileSides) {
        auto& groups = d_->st.opt.useGroup[side];
        // Every group is switched on except DosFiles, on both file sides.
        for (int g = RegistryFiles; g <= CustomFiles; ++g) groups[static_cast<std::size_t>(g)] = g != DosFiles;
        auto& files = d_->st.opt.useFile[side];
        // Every system file is used except number 4.
        for (int n = 1; n <= kSystemFiles; ++n) files[static_cast<std::size_t>(n)] = n != 4;
    }
    // t runs from 1 to kOptionsTabs, with one model per window, each opened at its own tab.
    for (int t = 1; t <= kOptionsTabs; ++t) {
        d_->options.push_back(std::make_unique<OptionsDialogModel>(d_->st));
        d_->options.back()->ShowTab(static_cast<OptionsTab>(t));
        add(QString("frmOptions%1").arg(t), new frmOptions(*d_->options.back(), ui));
    }
    // The folder browser comes from the first options model's SystemPath target.
    d_->browse = std::make_unique<FolderBrowseModel>(d_->options.front()->browser(BrowseTarget::SystemPath));
    d_->browse->startFolder = "C:\\";  // a folder with folders in it
    add("frmBrowseFolder", new frmBrowseFolder(*d_->browse, d_->machine));

    d_->format = std::make_unique<FormatDialogModel>(d_->st, 'A');
    add("frmFormat", new frmFormat(*d_->format, ui));
    // The second format window is built for the fixed drive C: and listed as frmFormatRefused.
    d_->formatRefused = std::make_unique<FormatDialogModel>(d_->st, 'C');
    add("frmFormatRefused", new frmFormat(*d_->formatRefused, ui));

    // splashShowing lives in Data, so the flag the model updates outlives the window.
    d_->splash = std::make_unique<SplashModel>(ui, d_->splashShowing, d_->st.env.versionText);
    add("frmSplash", new frmSplash(*d_->splash, ui));

    // These paths are only data for the first-run window and lie outside the sample tree.
    d_->firstRun = std::make_unique<FirstRunModel>(ui, "/home/me/.local/share/tessaron");
    d_->firstRun->systemFolder = "/srv/win98/c";
    add("frmFirstRun", new frmFirstRun(*d_->firstRun, ui));

    d_->sageTask.days = "BCDEF";
    d_->sageTask.hour = 19;
    d_->sageTask.minute = 30;
    d_->sage = std::make_unique<SageDialogModel>(d_->sageTask, ui);
    add("frmSage", new frmSage(*d_->sage, ui));

    d_->startOpts.StartOpt = "C";
    d_->startOpts.StartWDay = 6;
    d_->startOpts.StartDelay = 45;
    d_->startUp = std::make_unique<StartUpDialogModel>(d_->startOpts, ui);
    add("frmStartUp", new frmStartUp(*d_->startUp, ui));
}

// unique_ptr d_ is destroyed only after this body, so the models and the folder tree outlive every
// window.
SampleWindows::~SampleWindows() {
    // The windows go before the models they show.
    d_->owned.clear();
}

}  // namespace tess::gui
