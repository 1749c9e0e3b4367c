#pragma once
// The format dialog that stands in for the shell's SHFormatDrive on this host: it
// shows the host folder or image it acts on, empties the drive (full format) or
// only puts the boot files of C:\ on it, and answers as SHFormatDrive does (6
// after a completed Start). A drive it may not touch (checkFormatTarget) offers no
// Start. The window only shows this model; the headless Ui starts it once with
// its defaults.

#include <functional>
#include <optional>
#include <string>

#include "platform/floppy.h"

namespace tess {

struct ProgramState;

enum class FormatKind { Full, SystemFilesOnly };

// What SHFormatDrive returns.
enum FormatResult : int {
    FormatSucceeded = 6,
    FormatError = -1,      // SHFMT_ERROR: the last Start failed
    FormatCancelled = -2,  // SHFMT_CANCEL: closed without a Start
    FormatNotAllowed = -3, // SHFMT_NOFORMAT: the drive may not be formatted
};

// The volume label a full format gives the rescue diskette (at most 11 characters).
constexpr const char* kRescueLabel = "TESSARON";

class FormatDialogModel {
public:
    FormatDialogModel(ProgramState& st, char drive);

    std::string title() const;
    // "Drive A: is the host folder:" and the path shown below it.
    std::string whereLabel() const;
    std::string where() const;

    // Why Start is not offered; empty when it is.
    const std::string& refusal() const { return refusal_; }
    // The image holds no FAT file system: Start formats in full whatever is chosen.
    bool fullForced() const { return fullForced_; }
    // What the image holds instead of a diskette ("ext2/3/4", "unknown data"...);
    // empty when it holds nothing or a diskette. Start asks before it wipes such an
    // image, No being the default, and leaves it as it is unless told Yes.
    const std::string& foreign() const { return foreign_; }

    FormatKind kind = FormatKind::SystemFilesOnly;

    bool canStart() const { return refusal_.empty() && !running_; }
    bool running() const { return running_; }
    bool finished() const { return finished_; }

    // Formats and copies the boot files; progress lines go to onProgress. True when
    // it completed; report() then says what was done.
    bool start();
    // The text under the options: what Start will do, progress, or the outcome.
    const std::string& report() const { return report_; }
    int result() const { return result_; }

    std::function<void(const std::string&)> onProgress;

private:
    void progress(const std::string& line);
    // Before a full format of a folder that holds anything: the question naming it.
    bool confirmErase();
    std::optional<platform::SysError> copyBootFiles(std::string& missing);

    ProgramState& st_;
    char drive_;
    platform::FormatCheck check_;
    std::string refusal_;
    std::string report_;
    std::string foreign_;
    bool fullForced_ = false;
    bool running_ = false;
    bool finished_ = false;
    int result_ = FormatCancelled;
};

// The text of a refusal for the drive letter (empty for FormatRefusal::None).
std::string formatRefusalText(ProgramState& st, char drive, const platform::FormatCheck& c);

}  // namespace tess
