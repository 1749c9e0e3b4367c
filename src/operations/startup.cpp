#include "operations/startup.h"

#include "operations/backup_move.h"
#include "options/rescue_batch.h"
#include "options/rescue_disk.h"
#include "platform/atomic_file.h"
#include "platform/child_processes.h"
#include "platform/dos_programs.h"
#include "platform/dos_tools.h"
#include "platform/files.h"
#include "platform/floppy_image.h"
#include "platform/folder_check.h"
#include "platform/machine.h"
#include "services/long_work.h"
#include "settings/catalogue.h"
#include "settings/environment.h"
#include "settings/log.h"
#include "settings/settings_store.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

void initSystemFiles(ProgramState& st) {
    const auto& e = st.env;
    static const std::string kRootC = "C:\\";
    const struct {
        const char* name;
        const std::string& folder;
    } table[kSystemFiles] = {
        {"System.dat", e.bootFolder}, {"User.dat", e.windowsFolder},   {"Msdos.sys", kRootC},
        {"Protocol.ini", e.bootFolder}, {"System.ini", e.windowsFolder}, {"Win.ini", e.windowsFolder},
        {"Autoexec.bat", kRootC},     {"Config.sys", kRootC},
    };
    for (int i = 0; i < kSystemFiles; ++i) {
        auto& f = st.sysFiles[static_cast<std::size_t>(i + 1)];
        f.folder = table[i].folder;
        f.name = table[i].name;
        f.stagingName = f.name;
    }
}

std::string findCommandInterpreter(ProgramState& st) {
    if (platform::fileExists(st.machine, st.env.windowsFolder + "command.com"))
        return st.env.windowsFolder + "command.com";
    if (platform::fileExists(st.machine, "C:\\command.com")) return "C:\\command.com";
    return "command.com";
}

bool Init_Data(ProgramState& st) {
    initEnvironment(st);
    auto temp = GetTempDir(st);
    if (!temp) return false;
    st.env.tempFolder = *temp;
    st.machine.setCurrentDirectory(st.env.programFolder);
    st.ini.setSettingsFile(st.env.settingsFile);
    initSystemFiles(st);
    initRescueFiles(st);
    if (!Options_Load(st)) return false;
    for (int i = 1; i <= kSystemFiles; ++i) {
        const auto& f = st.sysFiles[static_cast<std::size_t>(i)];
        st.sysFileExists[static_cast<std::size_t>(i)] = platform::fileExists(st.machine, f.folder + f.name);
    }
    st.commandInterpreter = findCommandInterpreter(st);
    std::string zipMagic =
        st.registry.readString("HKEY_LOCAL_MACHINE\\Software\\Mijenix\\ZipMagic\\CurrentVersion", "InstallDir")
            .value_or("");
    platform::ProfileFiles::Batch batch(st.profiles);
    st.ini.write("Info", "WinDir", st.env.windowsFolder);
    st.ini.write("Info", "WinBootDir", st.env.bootFolder);
    st.ini.write("Info", "TempDir", st.env.tempFolder);
    st.ini.write("Info", "Command", st.commandInterpreter);
    st.ini.write("Info", "ZipMagic", zipMagic);
    return true;
}

namespace {

// A DOS program put there under another case (PKUNZIP.EXE) is the one DOS finds.
bool existsAnyCase(const std::filesystem::path& folder, const std::filesystem::path& rel) {
    namespace fs = std::filesystem;
    fs::path at = folder;
    for (const fs::path& part : rel) {
        std::error_code ec;
        bool found = false;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
            if (iequals(it->path().filename().string(), part.string())) {
                at = it->path();
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace

void placeDosTools(const std::filesystem::path& programFolder, const std::filesystem::path& toolFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (toolFolder.empty() || fs::equivalent(programFolder, toolFolder, ec)) return;
    for (const platform::DosToolInfo& tool : platform::kDosTools) {
        const fs::path rel = fs::path(tool.folder) / tool.exe;
        fs::path target = programFolder / rel;
        fs::path source = toolFolder / rel;
        if (fs::exists(fs::symlink_status(target, ec)) || existsAnyCase(programFolder, rel) ||
            !fs::exists(source, ec))
            continue;
        fs::create_directories(target.parent_path(), ec);
        // A failure leaves the tool missing, which the backup reports in its own words.
        fs::create_symlink(fs::canonical(source, ec), target, ec);
    }
}

void placeMachinePrograms(ProgramState& st, const std::filesystem::path& toolFolder) {
    const std::string folder = machineFolderOf(st.env);
    if (st.env.isNT || st.machine.onHostOnlyDrive(folder)) return;
    // The default backup and tool folders: made at start so that a first backup finds them.
    if (auto e = platform::createFolders(st.machine, folder)) {
        logNote(st, Res(st.ui, sid::MachineFolderNotMade, {{"|1", folder}, {"|2", e->description}}));
        return;
    }
    const auto problems = platform::placeDosPrograms(st.machine, folder, platform::dos16Folder(toolFolder));
    if (const auto host = st.machine.toHost(folder)) placeDosTools(*host, toolFolder);
    for (const auto& p : problems) {
        const bool isFolder = !p.dosPath.empty() && p.dosPath.back() == '\\';
        const std::string text =
            isFolder ? Res(st.ui, sid::MachineFolderNotMade, {{"|1", p.dosPath}, {"|2", p.error.description}})
                     : Res(st.ui, sid::DosProgramNotCopied, {{"|1", p.dosPath}, {"|2", p.error.description}});
        logNote(st, text);
    }
}

void removeStaleFiles(ProgramState& st, platform::ImageLeftovers images) {
    // Both folders are listed whole (the backup folder may hold very many files):
    // the window is served meanwhile.
    const std::vector<std::string> folders{st.env.tempFolder, st.opt.paths[PathBak]};
    runOffWindowThread(st, [&] { platform::removeStaleTemporaries(st.machine, folders, images); }, {});
}

void RefreshRestoreFiles(ProgramState& st) {
    if (!st.opt.rewriteRescueBatch) return;
    st.opt.rewriteRescueBatch = false;
    // Only a folder that already has the restore batch gets it again; a first one
    // comes with the first system backup.
    if (!platform::fileExists(st.machine, st.opt.paths[PathBak] + "Restore.bat")) return;
    WriteRestoreBatchReported(st);
    // As everywhere else, SetName.bat names the newest backup with a system part.
    for (int slot : st.cat.order) {
        const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(slot)];
        if (rec.Used && rec.hasSystemPart()) {
            Make_BAT_SetName(st, rec.Name);
            break;
        }
    }
}

bool startUp(ProgramState& st) {
    // Tools a killed run left writing would otherwise finish later and put their
    // archive over whatever has that name by then.
    platform::endChildrenOfDeadRuns(st.machine.programFolderHost());
    platform::keepTemporaryJournal(st.machine);
    if (!Init_Data(st)) return false;
    // Before anything looks in the backup folders: a killed move leaves its files
    // split between two folders until it is finished or undone.
    RecoverBackupMove(st);
    removeStaleFiles(st, platform::ImageLeftovers::Search);
    Bak_Info_Load(st);
    noteUnlistedArchives(st);
    RefreshRestoreFiles(st);
    return true;
}

bool checkProgramFolder(Ui& ui, const std::filesystem::path& folder) {
    const auto e = platform::folderWritable(folder);
    if (!e) return true;
    ui.message(Res(ui, sid::ProgramFolderNotWritable, {{"|1", folder.string()}}) + "\n" + e->description,
               Res(ui, sid::FatalErrorTitle), Buttons::Ok, Icon::Critical);
    return false;
}

bool checkMachine(Ui& ui, const platform::Machine& m) {
    const std::string title = Res(ui, sid::MachineError);
    const std::string& windows = m.windowsDirectory();
    const char windowsDrive = windows.size() >= 2 && windows[1] == ':' ? windows[0] : 'C';
    bool usable = true;
    for (const platform::Drive& d : m.drives()) {
        // An empty diskette drive is ordinary; an image was read when machine.ini was.
        if (d.type == platform::DriveType::Removable || m.isImage(d.letter)) continue;
        const platform::FolderState state = platform::hostFolderState(d.host);
        if (state == platform::FolderState::Folder) continue;
        const ResArgs args{{"|1", std::string(1, d.letter)}, {"|2", d.host.string()}};
        const int text = state == platform::FolderState::Missing ? sid::DriveFolderMissing : sid::DriveNotAFolder;
        ui.message(Res(ui, text, args), title, Buttons::Ok, Icon::Exclamation);
        if (!m.isNT() && iequals(std::string(1, d.letter), std::string(1, windowsDrive))) usable = false;
    }
    // Without its Windows folder a 9x machine would lose the files kept there.
    if (!m.isNT() && !m.drive(windowsDrive)) {
        ui.message(Res(ui, sid::WindowsDriveUnmapped, {{"|1", windows}, {"|2", std::string(1, windowsDrive)}}), title,
                   Buttons::Ok, Icon::Critical);
        usable = false;
    }
    return usable;
}

}  // namespace tess
