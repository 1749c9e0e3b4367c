/*
 * Builds the format dialog's model and its actions. The constructor checks the target drive and
 * settles whether Start is offered and whether a full format is forced. start() asks the needed
 * questions, erases the medium when a full format applies, copies the rescue boot files to the
 * drive root and records the result code. Each step's text goes through progress() into report()
 * and the optional onProgress callback. The console Ui runs the same model once without a window.
 */
#include "options/format_dialog.h"

#include "platform/files.h"
#include "settings/state.h"
#include "util/console_ui.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

using platform::FormatRefusal;

namespace {

// The attributes sys gives the boot files it transfers.
std::uint32_t bootFileAttributes(const std::string& name) {
    // Command.com gets only the archive attribute; every other boot file becomes read-only, hidden
    // and system.
    const std::uint32_t rhs = platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem;
    return name == "Command.com" ? platform::AttrArchive : rhs;
}

}  // namespace

// Every message gets the same three arguments: the drive as "A:", the checked path, and the other
// drive letter, which is empty when the check names none.
std::string formatRefusalText(ProgramState& st, char drive, const platform::FormatCheck& c) {
    const std::string d = std::string(1, drive) + ":";
    const std::string other = c.otherDrive ? std::string(1, c.otherDrive) + ":" : std::string();
    const ResArgs args = {{"|1", d}, {"|2", c.where.string()}, {"|3", other}};
    switch (c.refusal) {
    case FormatRefusal::None: return {};
    case FormatRefusal::UnknownDrive: return Res(st.ui, sid::FormatUnknownDrive, args);
    case FormatRefusal::NotRemovable: return Res(st.ui, sid::FormatNotRemovable, args);
    case FormatRefusal::HostRoot: return Res(st.ui, sid::FormatHostRoot, args);
    case FormatRefusal::HomeFolder: return Res(st.ui, sid::FormatHomeFolder, args);
    case FormatRefusal::ProgramFolder: return Res(st.ui, sid::FormatProgramFolder, args);
    case FormatRefusal::SameAsDrive:
        // SameAsDrive picks its own wording when the drive is an image.
        return Res(st.ui, st.machine.isImage(drive) ? sid::FormatImageSameAsDrive : sid::FormatSameAsDrive, args);
    case FormatRefusal::InsideDrive: return Res(st.ui, sid::FormatInsideDrive, args);
    case FormatRefusal::HoldsDrive: return Res(st.ui, sid::FormatHoldsDrive, args);
    case FormatRefusal::NotAFloppyImage: return Res(st.ui, sid::FormatNotAnImage, args);
    }
    return {};
}

// A refusal fixes the result at FormatNotAllowed, puts the refusal text into the report and ends
// the constructor, leaving fullForced_ false and the kind as it was.
FormatDialogModel::FormatDialogModel(ProgramState& st, char drive) : st_(st), drive_(drive) {
    check_ = platform::checkFormatTarget(st.machine, drive, platform::userHome());
    refusal_ = formatRefusalText(st, drive, check_);
    if (!refusal_.empty()) {
        result_ = FormatNotAllowed;
        report_ = refusal_;
        return;
    }
    // An image drive whose medium is not ready forces a Full format. report_ then names the blank
    // image, or the foreign content found there.
    fullForced_ = st.machine.isImage(drive) && !platform::mediumReady(st.machine, drive);
    if (fullForced_) kind = FormatKind::Full;
    report_ = Res(st.ui, fullForced_ ? sid::FormatImageBlank : sid::FormatReady);
    if (!fullForced_) return;
    // Only a forced image is probed for foreign content; an empty name from foreignMedium is shown
    // as unknown data.
    if (auto held = platform::foreignMedium(st.machine, drive)) {
        foreign_ = held->empty() ? Res(st.ui, sid::FormatUnknownData) : *held;
        report_ = Res(st.ui, sid::FormatImageForeign, {{"|1", foreign_}});
    }
}

std::string FormatDialogModel::title() const {
    return Res(st_.ui, sid::FormatTitle, {{"|1", std::string(1, drive_) + ":"}});
}

std::string FormatDialogModel::whereLabel() const {
    return Res(st_.ui, st_.machine.isImage(drive_) ? sid::FormatImageIs : sid::FormatFolderIs,
               {{"|1", std::string(1, drive_) + ":"}});
}

std::string FormatDialogModel::where() const { return check_.where.string(); }

// Each line replaces report_, so report() holds the latest step.
void FormatDialogModel::progress(const std::string& line) {
    report_ = line;
    if (onProgress) onProgress(line);
}

std::optional<platform::SysError> FormatDialogModel::copyBootFiles(std::string& missing) {
    const std::string root = std::string(1, drive_) + ":\\";
    // The boot files sit at indices 1 through kRescueBootFiles of st_.rescueFiles.
    for (int i = 1; i <= kRescueBootFiles; ++i) {
        const RescueFile& f = st_.rescueFiles[static_cast<std::size_t>(i)];
        const std::string src = f.folder + f.name;
        const std::string dst = root + f.name;
        // A missing source is added to missing, one per line, and the remaining files are still
        // copied.
        if (!platform::fileExists(st_.machine, src)) {
            missing += "\n" + src;
            continue;
        }
        // An earlier copy may be read-only, hidden and system: sys replaces it.
        if (platform::getAttributes(st_.machine, dst))
            if (auto e = platform::setAttributes(st_.machine, dst, platform::AttrNormal)) return e;
        // A copy error comes back with its description wrapped in the copy-failed text naming the
        // source; attribute errors come back as they are.
        if (auto e = platform::copyFile(st_.machine, src, dst, false)) {
            e->description = Res(st_.ui, sid::FormatCopyFailed, {{"|1", src}, {"|2", "\n" + e->description}});
            return e;
        }
        if (auto e = platform::setAttributes(st_.machine, dst, bootFileAttributes(f.name))) return e;
    }
    return std::nullopt;
}

bool FormatDialogModel::confirmErase() {
    // A host folder may hold more than a diskette's files: nothing goes unasked.
    const platform::MediumContents c = platform::folderContents(st_.machine, drive_);
    // An empty folder is erased without asking.
    if (c.files == 0 && c.folders == 0) return true;
    const std::string text =
        Res(st_.ui, sid::FormatEraseFolder, {{"|1", std::string(1, drive_) + ":"}}) + "\n" + where() + "\n\n" +
        Res(st_.ui, sid::FormatEraseCount, {{"|1", std::to_string(c.files)}, {"|2", std::to_string(c.folders)}}) +
        "\n\n" + Res(st_.ui, sid::FormatEraseAsk);
    return st_.ui.message(text, Res(st_.ui, sid::FormatEraseTitle), Buttons::YesNo, Icon::Exclamation, true) ==
           Answer::Yes;
}

bool FormatDialogModel::start() {
    // A refused drive or a run already in progress gives false with nothing changed.
    if (!canStart()) return false;
    // After a Yes, foreign_ is cleared so a later Start does not ask again; a No sets
    // FormatCancelled and leaves the image as it is.
    if (!foreign_.empty()) {
        const std::string ask = Res(st_.ui, sid::FormatForeignAsk, {{"|1", where()}, {"|2", foreign_}});
        if (st_.ui.message(ask, title(), Buttons::YesNo, Icon::Exclamation, true) != Answer::Yes) {
            result_ = FormatCancelled;
            progress(Res(st_.ui, sid::FormatForeignKept, {{"|1", foreign_}}));
            return false;
        }
        foreign_.clear();
    }
    const bool full = fullForced_ || kind == FormatKind::Full;
    // A declined erase returns false and leaves result_ and report_ as they were.
    if (full && !confirmErase()) return false;
    running_ = true;
    std::string done;
    if (full) {
        progress(Res(st_.ui, sid::FormatRunning));
        if (auto e = platform::eraseMedium(st_.machine, drive_, kRescueLabel)) {
            running_ = false;
            result_ = FormatError;
            progress(Res(st_.ui, sid::FormatFailed, {{"|1", "\n" + e->description}}));
            return false;
        }
        // After a successful erase fullForced_ is cleared, so a later Start follows the chosen
        // kind.
        fullForced_ = false;
        done = Res(st_.ui, sid::FormatComplete) + " ";
    }
    progress(Res(st_.ui, sid::FormatCopying));
    std::string missing;
    // The boot files are copied only when the medium is writable; either error ends the run as
    // FormatError, with its description in the report.
    auto e = platform::mediumWritable(st_.machine, drive_);
    if (!e) e = copyBootFiles(missing);
    if (e) {
        running_ = false;
        result_ = FormatError;
        progress(Res(st_.ui, sid::FormatFailed, {{"|1", "\n" + e->description}}));
        return false;
    }
    done += Res(st_.ui, sid::FormatSystemCopied);
    // Missing boot files and a medium that is not bootable do not fail the run; they are added to
    // the success text.
    if (!missing.empty()) done += "\n" + Res(st_.ui, sid::FormatBootFilesMissing, {{"|1", missing}});
    if (!platform::mediumBootable(st_.machine, drive_))
        done += "\n" + Res(st_.ui, sid::FormatNotBootable, {{"|1", std::string(1, drive_)}});
    running_ = false;
    // finished_ stays true once any Start has completed.
    finished_ = true;
    result_ = FormatSucceeded;
    progress(done);
    return true;
}

// The headless answer lives beside the model it drives (the console Ui is below
// the options layer and knows the model only by name).
int ConsoleUi::formatDialog(FormatDialogModel& model) {
    // A refused model is not started, so the message shows the refusal text the constructor put in
    // the report, and the call returns FormatNotAllowed.
    if (model.canStart()) model.start();
    message(model.report(), model.title(), Buttons::Ok,
            model.result() == FormatSucceeded ? Icon::Information : Icon::Exclamation);
    return model.result();
}

}  // namespace tess
