#pragma once
// A Ui for tests: records every call with its exact texts, answers questions from
// a script, and fails the test on a question the script did not expect.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/ui.h"

namespace tess::test {

class ScriptedUi : public Ui {
public:
    struct Scripted {
        Answer answer;
        std::string expectText;  // must occur in the question's text when not empty
    };

    ~ScriptedUi() override;
    using Ui::message;

    // Queues the answer to the next question (a message with more than an OK button).
    void answer(Answer a, std::string expectText = {});
    void answerReply(Reply r);
    // Sets the cancel flag at the n-th call of processEvents (1-based).
    void cancelAtEvent(int n) { cancelAt_ = n; }

    Answer message(const Message& m) override;
    Reply reply(const std::string& title, const std::string& text) override;
    void statusOpen() override { statusOpen_ = true; log("statusOpen"); }
    void statusClose() override { statusOpen_ = false; log("statusClose"); }
    void statusCaption(const std::string& c) override { captions.push_back(c); }
    void statusFile(const std::string& f) override { fileLines.push_back(f); }
    void statusProgress(int p) override { progress.push_back(p); }
    void statusPlain(bool plain) override { log(plain ? "statusPlain" : "statusFull"); }
    void mainCaption(const std::string& c) override { mainCaptions.push_back(c); }
    void skippedFiles(const std::string& text) override { skipped.push_back(text); }
    // Dialogs and prompts are answered by these; an unset one fails the test.
    std::function<bool(SelectDialogModel&)> onSelectDialog;
    std::function<bool(CustFilesDialogModel&)> onCustFilesDialog;
    std::function<bool(RestorePickModel&)> onGroupEditorDialog;
    std::function<bool(OptionsDialogModel&)> onOptionsDialog;
    // Folders the browser answers with, in order (nullopt: cancelled); the status
    // lines the browser showed for them are kept in browseStatus.
    std::deque<std::optional<std::string>> browseAnswers;
    std::vector<std::string> browseTitles, browseStatus;
    std::function<bool(SageDialogModel&)> onSageDialog;
    std::function<bool(StartUpDialogModel&)> onStartUpDialog;
    std::function<int(FormatDialogModel&)> onFormatDialog;
    std::deque<std::optional<std::string>> promptAnswers;
    std::vector<PromptMode> prompts;  // modes asked, in order
    std::vector<std::string> promptInitials;  // the texts they started from

    bool selectDialog(SelectDialogModel& m) override;
    bool custFilesDialog(CustFilesDialogModel& m) override;
    bool groupEditorDialog(RestorePickModel& m) override;
    bool optionsDialog(OptionsDialogModel& m) override;
    std::optional<std::string> browseFolder(const FolderBrowseModel& m) override;
    bool sageDialog(SageDialogModel& m) override;
    bool startUpDialog(StartUpDialogModel& m) override;
    int formatDialog(FormatDialogModel& m) override;
    std::optional<std::string> prompt(PromptMode mode, const std::string& initial, bool addGroup) override;
    void beep() override { ++beeps; }
    void processEvents() override;

    // Probes run inside the program: at each processEvents, and at each message
    // before it is answered (to act while an operation waits for the user).
    std::function<void()> onEvents;
    std::function<void(const Message&)> onMessage;

    // What was shown.
    std::vector<Message> messages;
    std::vector<std::string> captions, fileLines, mainCaptions, skipped, events;
    std::vector<int> progress;
    std::vector<std::pair<std::string, std::string>> replies;  // title, text
    int beeps = 0;
    int eventCount = 0;
    bool statusOpen_ = false;

    // Texts of all messages, one per entry.
    std::vector<std::string> texts() const;
    // Checks that nothing scripted is left unanswered (called by the destructor too).
    void verifyDone();

private:
    void log(const std::string& e) { events.push_back(e); }
    std::deque<Scripted> script_;
    std::deque<Reply> replyScript_;
    int cancelAt_ = 0;
    bool verified_ = false;
};

}  // namespace tess::test
