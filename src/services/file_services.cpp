/*
 * Wraps file copies, deletions, folder creation and attribute changes in the program's error
 * prompts. Every copy goes through copy(), which runs copyHere on a separate thread through
 * valueOffWindowThread. copyHere turns both reported and thrown failures into a CopyOutcome with a
 * nonzero code. The copy callers differ only in how they report: File_CopyRetry asks again while
 * the answer is Yes, and File_Copy and File_CopyOver hand off to askCopyFailed, which may set
 * st.copyError. Each prompt first goes to noteIfUnattended, and a true result skips the message
 * box.
 */
#include "services/file_services.h"

#include <cerrno>
#include <exception>
#include <optional>

#include "platform/files.h"
#include "services/long_work.h"
#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

using platform::SysError;

namespace {

// ERROR_GEN_FAILURE: a failure without a more precise number.
constexpr int kGeneralFailure = 31;

// Result of one copy attempt: error is empty on success, and raised lets File_CopyOver tell a
// thrown failure from a reported one.
struct CopyOutcome {
    std::optional<SysError> error;
    bool raised = false;  // thrown rather than reported by the copy call
};

CopyOutcome copyHere(const platform::Machine& machine, const std::string& src, const std::string& dst) {
    try {
        CopyOutcome out{platform::copyFile(machine, src, dst, false), false};
        // A reported error with code 0 would read as success in File_CopyRetry, where 0 means the
        // copy was made, so it becomes kGeneralFailure.
        if (out.error && out.error->code == 0) out.error->code = kGeneralFailure;
        return out;
    } catch (const std::exception& e) {
        // Caught here so the failure comes back as a value, rather than being rethrown on the
        // window's thread by runOffWindowThread.
        return {SysError{kGeneralFailure, e.what()}, true};
    }
}

// A copy may be of any size and ends in syncs that wait for the disk: it runs aside
// while the window is served.
CopyOutcome copy(ProgramState& st, const std::string& src, const std::string& dst) {
    return valueOffWindowThread(st, [&] { return copyHere(st.machine, src, dst); });
}

// Asks OK/Cancel (Cancel the default) about a failed copy; Cancel sets the flag.
// Unattended, the message is only noted and the flag stays as it is.
void askCopyFailed(ProgramState& st, const std::string& src, const std::string& dst,
                   const std::string* description) {
    // The source sits on its own line inside the |1 slot, and the destination follows the resource
    // text.
    std::string text = Res(st.ui, sid::CopyFailed, {{"|1", "\n" + src + "\n"}}) + dst;
    if (description) text += "\n\n" + *description;
    const std::string title = Res(st.ui, sid::DiskErrorTitle);
    if (noteIfUnattended(st, text, title)) return;
    const Answer a = st.ui.message(text, title, Buttons::OkCancel, Icon::Exclamation, true);
    if (a == Answer::Cancel) st.copyError = true;
}

}  // namespace

std::int32_t File_CopyRetry(ProgramState& st, const std::string& src, const std::string& dst) {
    // Each pass repeats the whole copy. The loop ends only on success, when the prompt is noted
    // unattended, or on any answer other than Yes, and then returns the last attempt's code.
    for (;;) {
        const CopyOutcome r = copy(st, src, dst);
        if (!r.error) return 0;
        const std::string text =
            Res(st.ui, sid::CopyRetryAsk,
                {{"|1", src + "\n"}, {"|2", dst + "\n\n" + r.error->description + "\n\n"}});
        const std::string title = Res(st.ui, sid::FileCopyErrorTitle);
        if (noteIfUnattended(st, text, title)) return r.error->code;
        const Answer a = st.ui.message(text, title, Buttons::YesNo, Icon::Exclamation);
        if (a != Answer::Yes) return r.error->code;
    }
}

bool File_Copy(ProgramState& st, const std::string& src, const std::string& dst) {
    const CopyOutcome r = copy(st, src, dst);
    if (!r.error) return true;
    askCopyFailed(st, src, dst, &r.error->description);
    return false;
}

bool File_CopyOver(ProgramState& st, const std::string& src, const std::string& dst) {
    const CopyOutcome r = copy(st, src, dst);
    if (!r.error) return true;
    askCopyFailed(st, src, dst, r.raised ? &r.error->description : nullptr);
    return false;
}

void File_Delete(ProgramState& st, const std::string& path) {
    if (!platform::fileExists(st.machine, path)) return;
    // The old attributes are dropped because the file is about to go. A failure to clear them is
    // reported, but the deletion is still tried.
    FileAttr_Set(st, path);
    // Removing a large archive frees all its blocks: aside, as a copy is.
    const auto e = valueOffWindowThread(st, [&] { return platform::deleteFile(st.machine, path); });
    if (!e) return;
    const std::string text = Res(st.ui, sid::ErrorDeletingFile) + "\n" + path + "\n\n" + e->description;
    const std::string title = Res(st.ui, sid::FileErrorTitle);
    if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
}

void Dir_Make(ProgramState& st, const std::string& path) {
    std::string folder = path;
    // Only one backslash is removed: "C:\a\\" becomes "C:\a\".
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const auto e = platform::createDirectory(st.machine, folder);
    if (!e) return;
    const std::string text = Res(st.ui, sid::ErrorCreatingDirectory) + "\n" + folder + "\n\n" + e->description;
    const std::string title = Res(st.ui, sid::DiskErrorTitle);
    if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
}

// Nothing to flush here: the state goes unused and the answer is always true.
bool Registry_Flush(ProgramState& /*st*/) { return true; }

namespace {

void attrFailed(ProgramState& st, int which, const std::string& path, const SysError& e) {
    const std::string text =
        Res(st.ui, sid::AttrErrorForFile, {{"|1", Res(st.ui, which)}}) + path + "\n" + e.description;
    const std::string title = Res(st.ui, sid::FileErrorTitle);
    if (!noteIfUnattended(st, text, title)) st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
}

}  // namespace

std::uint32_t FileAttr_Set(ProgramState& st, const std::string& path) {
    const auto old = platform::getAttributes(st.machine, path);
    if (!old) {
        // Attributes that cannot be read are reported as a missing file, and the function gives 0.
        attrFailed(st, sid::AttrSet, path, platform::sysErrorFromErrno(ENOENT));
        return 0;
    }
    const std::uint32_t cleared =
        *old & ~std::uint32_t(platform::AttrReadOnly | platform::AttrHidden | platform::AttrSystem);
    // For example, ReadOnly|Archive becomes Archive and is written, while a file with none of the
    // three is left untouched. Either way the original set is returned, for FileAttr_Reset.
    if (cleared != *old)
        if (auto e = platform::setAttributes(st.machine, path, cleared)) attrFailed(st, sid::AttrSet, path, *e);
    return *old;
}

void FileAttr_Reset(ProgramState& st, const std::string& path, std::uint32_t attrs) {
    if (auto e = platform::setAttributes(st.machine, path, attrs)) attrFailed(st, sid::AttrReset, path, *e);
}

}  // namespace tess
