#pragma once
// The only way program logic talks to the user. Operations never touch widgets;
// the Qt windows, the console (headless runs) and the test script implement this.

#include <atomic>
#include <optional>
#include <string>

namespace tess {

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    std::string text;
    std::string title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    bool defaultSecond = false;  // second button is the default

    // The answer a user who only presses Enter gives.
    Answer defaultAnswer() const;
};

// Models of the dialogs an operation opens; each is defined beside the operation
// that owns it, and the Ui only lets the user act on it.
class SelectDialogModel;     // backup selection ("Select Data to Backup")
class CustFilesDialogModel;  // further files of an older-format backup
class RestorePickModel;      // group editor in restore mode
class OptionsDialogModel;    // the options dialog
struct FolderBrowseModel;    // folder browser with a live status line
class SageDialogModel;       // System Agent task: days and start time (frmSage)
class StartUpDialogModel;    // StartUp options (frmStartUp)
class FormatDialogModel;     // the format dialog for the rescue diskette

// Modes of the text prompt.
enum class PromptMode { Password = 1, VerifyPassword = 2, Wildcard = 3, GroupName = 4 };

// Answers of the five-button reply box.
enum class Reply { Yes = 1, YesToAll = 2, No = 3, NoToAll = 4, Cancel = 5 };

class Ui {
public:
    virtual ~Ui() = default;

    // Standard message box.
    virtual Answer message(const Message& m) = 0;
    Answer message(const std::string& text, const std::string& title, Buttons b, Icon i,
                   bool defaultSecond = false) {
        return message(Message{text, title, b, i, defaultSecond});
    }

    // Five-button reply box (Yes, Yes to All, No, No to All, Cancel).
    virtual Reply reply(const std::string& title, const std::string& text) = 0;

    // Status window. Its Cancel sets the flag given to attachCancelFlag.
    virtual void statusOpen() = 0;
    virtual void statusClose() = 0;
    virtual void statusCaption(const std::string& caption) = 0;
    virtual void statusFile(const std::string& line) = 0;
    virtual void statusProgress(int percent) = 0;
    // Hides the progress bar, the "File:" label and Cancel (plain notice).
    virtual void statusPlain(bool plain) = 0;

    // Main window caption while an operation runs.
    virtual void mainCaption(const std::string& caption) = 0;

    // Skipped-files dialog over the given text.
    virtual void skippedFiles(const std::string& text) = 0;

    // Modal dialogs over their models; false when the user cancelled.
    virtual bool selectDialog(SelectDialogModel& model) = 0;
    virtual bool custFilesDialog(CustFilesDialogModel& model) = 0;
    virtual bool groupEditorDialog(RestorePickModel& model) = 0;
    // The options dialog; true when its OK went through (the model applied and
    // saved everything), false when cancelled or refused.
    virtual bool optionsDialog(OptionsDialogModel& model) = 0;
    // A folder of the machine (DOS path), or nullopt when cancelled.
    virtual std::optional<std::string> browseFolder(const FolderBrowseModel& model) = 0;
    virtual bool sageDialog(SageDialogModel& model) = 0;
    virtual bool startUpDialog(StartUpDialogModel& model) = 0;
    // The format dialog; what SHFormatDrive returns (6 after a completed Start).
    virtual int formatDialog(FormatDialogModel& model) = 0;
    // The text prompt; nullopt when cancelled. addGroup chooses the add wording of
    // the group-name mode.
    virtual std::optional<std::string> prompt(PromptMode mode, const std::string& initial,
                                              bool addGroup = false) = 0;

    virtual void beep() = 0;
    // Lets the user interface handle pending events (and the Cancel button).
    virtual void processEvents() = 0;

    // Waits until the process behind pidfd (a Linux process file descriptor) has
    // ended, at most timeoutMs, keeping the user interface alive meanwhile; a
    // windowed Ui returns early when Cancel was pressed. True when it ended. This
    // one only blocks, which suits a Ui without windows.
    virtual bool waitForExit(int pidfd, int timeoutMs);

    void attachCancelFlag(std::atomic<bool>* flag) { cancelFlag_ = flag; }

protected:
    std::atomic<bool>* cancelFlag_ = nullptr;
};

}  // namespace tess
