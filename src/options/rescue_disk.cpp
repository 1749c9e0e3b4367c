#include "options/rescue_disk.h"

#include <functional>
#include <optional>

#include "options/format_dialog.h"
#include "options/host_drives.h"
#include "options/rescue_batch.h"
#include "platform/files.h"
#include "platform/floppy.h"
#include "services/file_services.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

using platform::SysError;

namespace {

constexpr const char* kDiskRoot = "A:\\";
constexpr const char* kRescueIni = "A:\\Rescue.ini";
constexpr const char* kWriteTest = "A:\\~test.tmp";
// Where Rescue.ini is edited with the profile functions before it goes to A:, which
// may be an image that only mtools reads.
constexpr const char* kStagedIni = "~TSRESCU.INI";

// Batch files are ANSI text, every line ended by CR LF.
std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out.append(l).append("\r\n");
    return out;
}

// The short backup folder without its backslash ("C:\" keeps it); empty when the
// folder does not exist.
std::string shortBackupFolder(ProgramState& st) {
    const std::string s = platform::shortPath(st.machine, st.opt.paths[PathBak]);
    return s.empty() ? s : stripBackslash(addBackslash(s));
}

// A file on the diskette is replaced whatever attributes it was given.
std::optional<SysError> resetAttributes(ProgramState& st, const std::string& dos) {
    if (!platform::getAttributes(st.machine, dos)) return std::nullopt;
    return platform::setAttributes(st.machine, dos, platform::AttrNormal);
}

std::optional<SysError> writeDiskFile(ProgramState& st, const std::string& dos, const std::vector<std::string>& lines) {
    if (auto e = platform::mediumWritable(st.machine, 'A')) return e;
    if (auto e = resetAttributes(st, dos)) return e;
    return platform::writeFile(st.machine, dos, crlf(lines));
}

// Removes the working copy of Rescue.ini, which may carry the diskette file's
// read-only attribute.
void dropStaged(ProgramState& st, const std::string& staged) {
    if (platform::getAttributes(st.machine, staged)) {
        platform::setAttributes(st.machine, staged, platform::AttrNormal);
        platform::deleteFile(st.machine, staged);
    }
    st.profiles.forget(staged);
}

// INI_Write of the three keys, on a copy in the temporary folder that then
// replaces A:\Rescue.ini, so that keys already there are kept as the profile
// functions keep them.
std::optional<SysError> writeRescueIni(ProgramState& st, Ui& ui) {
    const std::string staged = st.env.tempFolder + kStagedIni;
    dropStaged(st, staged);
    std::optional<SysError> e;
    if (platform::fileExists(st.machine, kRescueIni)) e = platform::copyFile(st.machine, kRescueIni, staged, false);
    if (!e && platform::getAttributes(st.machine, staged))
        e = platform::setAttributes(st.machine, staged, platform::AttrNormal);
    if (!e) {
        bool ok = st.profiles.writeString(staged, "General", "Application", Res(ui, sid::ProductName));
        ok = ok && st.profiles.writeString(staged, "General", "Version", st.env.versionText);
        ok = ok && st.profiles.writeString(staged, "General", "BakPath", st.opt.paths[PathBak]);
        if (!ok) e = SysError{29, "The system cannot write to the specified device."};
    }
    if (!e) e = platform::mediumWritable(st.machine, 'A');
    if (!e) e = resetAttributes(st, kRescueIni);
    if (!e) e = platform::copyFile(st.machine, staged, kRescueIni, false);
    dropStaged(st, staged);
    return e;
}

// "Application" of A:\Rescue.ini, read from a copy for the same reason.
std::string rescueApplication(ProgramState& st) {
    const std::string wrong = "WrongDisk";
    const std::string staged = st.env.tempFolder + kStagedIni;
    dropStaged(st, staged);
    std::string v = wrong;
    if (!platform::copyFile(st.machine, kRescueIni, staged, false))
        v = st.profiles.getString(staged, "General", "Application", wrong, 255);
    dropStaged(st, staged);
    return v;
}

// The missing boot files of A:, one per line.
std::vector<std::string> missingBootFiles(ProgramState& st) {
    std::vector<std::string> missing;
    for (int i = 1; i <= kRescueBootFiles; ++i) {
        const std::string& name = st.rescueFiles[static_cast<std::size_t>(i)].name;
        if (!platform::fileExists(st.machine, kDiskRoot + name)) missing.push_back(name);
    }
    return missing;
}

std::string joinLines(const std::vector<std::string>& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "\n" : "") + v[i];
    return out;
}

// A message, or with nobody there a note in the log: the run goes on as OK would.
void tell(ProgramState& st, Ui& ui, const std::string& text, const std::string& title, Icon icon) {
    if (!noteIfUnattended(st, text, title)) ui.message(text, title, Buttons::Ok, icon);
}

// The diskette cannot find the backups without the folder: said instead of
// writing an empty drive line and "cd " into N.bat.
bool backupFolderMissing(ProgramState& st, Ui& ui) {
    if (!shortBackupFolder(st).empty()) return false;
    tell(st, ui, Res(ui, sid::RescueBackupFolderMissing, {{"|1", st.opt.paths[PathBak]}}),
         Res(ui, sid::RescueDiskErrorTitle), Icon::Exclamation);
    return true;
}

}  // namespace

void initRescueFiles(ProgramState& st) {
    static const char* const kNames[kRescueFiles] = {"Io.sys",       "Msdos.sys", "Command.com",
                                                     "Drvspace.bin", "Sys.com",   "Attrib.exe"};
    const std::string tools = st.env.windowsFolder + "command\\";
    for (int i = 1; i <= kRescueFiles; ++i) {
        auto& f = st.rescueFiles[static_cast<std::size_t>(i)];
        f.name = kNames[i - 1];
        f.folder = i <= kRescueBootFiles ? "c:\\" : tools;
    }
}

std::vector<std::string> autoexecLines(ProgramState& st) {
    const std::string stars = "echo  " + std::string(45, '*');
    const std::string blank = "echo  *" + std::string(43, ' ') + "*";
    const std::string pad(11, ' ');
    return {"@echo off",
            "cls",
            "echo.",
            stars,
            blank,
            blank,
            "echo  *" + pad + Res(st.ui, sid::BatRescueDiskTitle) + pad + "*",
            blank,
            blank,
            stars,
            "echo.",
            "echo.",
            "echo  " + Res(st.ui, sid::BatCopySystemFiles1),
            "echo  " + Res(st.ui, sid::BatCopySystemFiles2),
            "echo.",
            "path=A:\\",
            "prompt " + Res(st.ui, sid::BatCopySystemFilesPrompt)};
}

std::vector<std::string> yBatLines() { return {"@echo off", "prompt $p$g", "sys c:", "n.bat"}; }

std::vector<std::string> nBatLines(ProgramState& st) {
    const std::string b = shortBackupFolder(st);
    if (b.empty()) return {};
    return {"@echo off", "prompt $p$g", b.substr(0, 2), "cd " + b, "restore rescue"};
}

std::int32_t WriteStartupFiles(ProgramState& st, Ui& ui, bool updateOnly) {
    if (backupFolderMissing(st, ui)) return 3;
    // Each file is one step: a failed one is offered again until the user gives up.
    auto step = [&](const std::function<std::optional<SysError>()>& write) -> std::int32_t {
        for (;;) {
            const auto e = write();
            if (!e) return 0;
            const std::string text =
                Res(ui, sid::StartupFilesError, {{"|1", "\n" + e->description + "\n\n"}});
            const std::string title = Res(ui, sid::StartupFilesErrorTitle);
            // Nobody can fix the diskette between tries: an unattended run gives up.
            if (noteIfUnattended(st, text, title) ||
                ui.message(text, title, Buttons::YesNo, Icon::Exclamation) != Answer::Yes)
                return e->code ? e->code : 31;
        }
    };
    std::int32_t r = 0;
    if (!updateOnly) {
        if ((r = step([&] { return writeDiskFile(st, "A:\\Autoexec.bat", autoexecLines(st)); }))) return r;
        if ((r = step([&] { return writeDiskFile(st, "A:\\Y.bat", yBatLines()); }))) return r;
    }
    if ((r = step([&] { return writeDiskFile(st, "A:\\N.bat", nBatLines(st)); }))) return r;
    return step([&] { return writeRescueIni(st, ui); });
}

bool RescueFilesOK(ProgramState& st, Ui& ui) {
    const auto missing = missingBootFiles(st);
    if (missing.empty()) return true;
    const std::string text = Res(ui, sid::RescueFilesMissing, {{"|1", "\n"}}) + "\n" + joinLines(missing) +
                             "\n\n" + Res(ui, sid::RescueMayNotFunction);
    tell(st, ui, text, Res(ui, sid::RescueFilesMissingTitle), Icon::Exclamation);
    return false;
}

bool RescueCheck(ProgramState& st, Ui& ui, bool update) {
    (void)update;  // always an update where it is called
    if (ui.message(Res(ui, sid::InsertRescueDisk), Res(ui, sid::UpdateRescueCheckTitle), Buttons::OkCancel,
                   Icon::Question) == Answer::Cancel)
        return false;
    const std::string product = Res(ui, sid::ProductName);
    while (rescueApplication(st) != product) {
        const std::string text = Res(ui, sid::NotARescueDisk) + "\n" + Res(ui, sid::InsertRescueDisk);
        if (ui.message(text, Res(ui, sid::RescueDiskErrorTitle), Buttons::OkCancel, Icon::Exclamation) ==
            Answer::Cancel) {
            if (ui.message(Res(ui, sid::CreateNewRescueDisk), Res(ui, sid::CreateRescueAskTitle), Buttons::YesNo,
                           Icon::Question) == Answer::Yes)
                Click_cmdRescue(st, ui);
            return false;
        }
    }
    for (;;) {
        auto e = platform::mediumWritable(st.machine, 'A');
        if (!e) e = platform::writeFile(st.machine, kWriteTest, "");
        if (!e) break;
        platform::deleteFile(st.machine, kWriteTest);
        if (ui.message(e->description, Res(ui, sid::RescueDiskErrorTitle), Buttons::OkCancel, Icon::Exclamation) ==
            Answer::Cancel)
            return false;
    }
    platform::deleteFile(st.machine, kWriteTest);
    return true;
}

void UpdateRescueDisk(ProgramState& st, Ui& ui) {
    if (st.env.isNT) return;
    // Asked before the diskette is: without the folder there is nothing to update to.
    if (backupFolderMissing(st, ui)) return;
    if (!RescueCheck(st, ui, true)) return;
    if (WriteStartupFiles(st, ui, true) != 0) return;
    if (const std::string hostOnly = hostOnlyWarning(st); !hostOnly.empty()) {
        ui.message(Res(ui, sid::RescueNotComplete) + "\n\n" + hostOnly, Res(ui, sid::RescueNotCompleteTitle),
                   Buttons::Ok, Icon::Exclamation);
        return;
    }
    ui.message(Res(ui, sid::RescueUpdated), Res(ui, sid::RescueUpdatedTitle), Buttons::Ok, Icon::Information);
}

bool Click_cmdRescue(ProgramState& st, Ui& ui) {
    if (st.env.isNT) return false;
    const std::string steps = Res(ui, sid::CreateRescueStep0) + "\n" + Res(ui, sid::CreateRescueStep1) + "\n" +
                              Res(ui, sid::CreateRescueStep2) + "\n" + Res(ui, sid::CreateRescueStep3);
    if (!st.unattended &&
        ui.message(steps, Res(ui, sid::CreateRescueTitle), Buttons::OkCancel, Icon::Information) != Answer::Ok)
        return false;

    FormatDialogModel format(st, 'A');
    int formatted = FormatCancelled;
    if (st.unattended) {
        // The dialog's defaults, started once; what it did goes to the log.
        if (format.canStart()) format.start();
        formatted = format.result();
        if (formatted == FormatSucceeded) logNote(st, format.title() + ": " + format.report());
    } else {
        formatted = ui.formatDialog(format);
    }
    ui.processEvents();
    if (formatted != FormatSucceeded) {
        // Why, when the dialog knows more than that it was closed.
        const bool said = st.unattended || format.result() == FormatNotAllowed || format.result() == FormatError ||
                          !format.foreign().empty();
        tell(st, ui, Res(ui, sid::RescueNotCreated) + (said ? "\n" + format.report() : std::string()),
             Res(ui, sid::RescueNotCreatedTitle), Icon::Exclamation);
        return false;
    }

    RescueFilesOK(st, ui);
    const auto missingBoot = missingBootFiles(st);

    ui.statusOpen();
    ui.statusCaption(Res(ui, sid::CreatingRescueDisk));
    ui.statusPlain(true);
    ui.statusFile(Res(ui, sid::CopyingSupportFiles));
    ui.processEvents();

    st.mbCancel = false;
    for (int i = kRescueBootFiles + 1; i <= kRescueFiles && !st.mbCancel; ++i) {
        const RescueFile& f = st.rescueFiles[static_cast<std::size_t>(i)];
        const std::string src = f.folder + f.name;
        const std::string dst = kDiskRoot + f.name;
        if (platform::fileExists(st.machine, src)) {
            resetAttributes(st, dst);
            if (File_CopyRetry(st, src, dst) != 0) st.mbCancel = true;
        } else {
            const std::string text = Res(ui, sid::RescueFileNotFound, {{"|1", src + "\n"}});
            const std::string title = Res(ui, sid::CreateRescueErrorTitle);
            // Unattended, it goes on without the file as OK does; the run then ends incomplete.
            if (!noteIfUnattended(st, text, title) &&
                ui.message(text, title, Buttons::OkCancel, Icon::Exclamation) == Answer::Cancel)
                st.mbCancel = true;
        }
        ui.processEvents();
    }
    if (st.mbCancel) {
        tell(st, ui, Res(ui, sid::RescueNotFinished), Res(ui, sid::RescueCancelledTitle), Icon::Exclamation);
        ui.statusClose();
        return false;
    }

    ui.statusFile(Res(ui, sid::CreatingStartupFiles));
    ui.processEvents();
    if (WriteStartupFiles(st, ui, false) != 0) {
        ui.statusClose();
        return false;
    }
    ui.statusClose();
    // Written, but it would look for its backups or tools where the machine cannot.
    if (const std::string hostOnly = hostOnlyWarning(st); !hostOnly.empty()) {
        tell(st, ui, Res(ui, sid::RescueNotComplete) + "\n\n" + hostOnly, Res(ui, sid::RescueNotCompleteTitle),
             Icon::Exclamation);
        return false;
    }
    std::string done = Res(ui, sid::RescueCreatedLabel);
    if (!missingBoot.empty())
        done += "\n\n" + Res(ui, sid::RescueBootFilesMissing, {{"|1", "\n" + joinLines(missingBoot)}});
    tell(st, ui, done, Res(ui, sid::RescueCreatedTitle), Icon::Information);
    st.opt.rescue = true;
    st.ini.write("General", "Rescue", true);
    return true;
}

std::vector<std::string> missingRescueFiles(ProgramState& st) {
    std::vector<std::string> missing;
    auto check = [&](const std::string& name) {
        if (!platform::fileExists(st.machine, kDiskRoot + name)) missing.push_back(std::string(kDiskRoot) + name);
    };
    for (int i = 1; i <= kRescueFiles; ++i) check(st.rescueFiles[static_cast<std::size_t>(i)].name);
    for (const char* name : {"Autoexec.bat", "Y.bat", "N.bat", "Rescue.ini"}) check(name);
    return missing;
}

bool MakeRescueDiskUnattended(ProgramState& st) {
    Ui& ui = st.ui;
    if (st.env.isNT) {
        logNote(st, Res(ui, sid::RescueRunNT));
        return false;
    }
    if (backupFolderMissing(st, ui)) return false;
    // A complete diskette of ours only needs the start-up files that name the
    // backup folder; anything else is made as Create Rescue Disk makes it, which
    // keeps what a folder holds and formats only an image without a diskette.
    const bool ours = rescueApplication(st) == Res(ui, sid::ProductName) && missingRescueFiles(st).empty();
    if (ours) {
        if (auto e = platform::mediumWritable(st.machine, 'A')) {
            logNote(st, Res(ui, sid::RescueDiskErrorTitle) + ": " + e->description);
            return false;
        }
        if (WriteStartupFiles(st, ui, true) != 0) return false;
        if (const std::string hostOnly = hostOnlyWarning(st); !hostOnly.empty()) {
            logNote(st, Res(ui, sid::RescueNotCompleteTitle) + ": " + Res(ui, sid::RescueNotComplete) + "\n\n" +
                            hostOnly);
            return false;
        }
        logNote(st, Res(ui, sid::RescueUpdatedTitle) + ": " + Res(ui, sid::RescueUpdated));
    } else if (!Click_cmdRescue(st, ui)) {
        return false;
    }
    if (const auto missing = missingRescueFiles(st); !missing.empty()) {
        logNote(st, Res(ui, sid::RescueNotCompleteTitle) + ": " +
                        Res(ui, sid::RescueRunMissing, {{"|1", "\n" + joinLines(missing)}}));
        return false;
    }
    return true;
}

bool WriteRestoreBatchReported(ProgramState& st) {
    if (WriteRestoreBatch(st)) return true;
    const std::string text = Res(st.ui, sid::RestoreBatchNotWritten, {{"|1", st.opt.paths[PathBak]}});
    const std::string title = Res(st.ui, sid::FileErrorTitle);
    if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
    return false;
}

}  // namespace tess
