/*
 * Answers the program's Ui calls from queued scripts and callbacks while recording what was shown,
 * so a test can drive the program and then inspect every text it produced. Questions take answers
 * from script_, reply boxes from replyScript_, and prompts and folder browsers from their public
 * deques. Each dialog is handed to its on... callback. Anything asked with nothing queued, or with
 * no callback set, adds a non-fatal gtest failure and returns a refusing value, so the program
 * keeps running. Answers must be queued before the program asks; leftovers are reported by
 * verifyDone, which the destructor runs unless the test already did.
 */
#include "support/scripted_ui.h"

#include <gtest/gtest.h>

#include "dialogs/options_dialog.h"

namespace tess::test {

ScriptedUi::~ScriptedUi() {
    // Skipped after an explicit verifyDone, so leftovers are not reported twice.
    if (!verified_) verifyDone();
}

void ScriptedUi::answer(Answer a, std::string expectText) {
    script_.push_back({a, std::move(expectText)});
}

void ScriptedUi::answerReply(Reply r) { replyScript_.push_back(r); }

Answer ScriptedUi::message(const Message& m) {
    messages.push_back(m);
    if (onMessage) onMessage(m);
    // OK-only messages never consume a scripted answer, so a script lists only real questions.
    if (m.buttons == Buttons::Ok) return Answer::Ok;
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected question: [" << m.title << "] " << m.text;
        // Falls back to the message's own default so the operation can go on after the failure.
        return m.defaultAnswer();
    }
    Scripted s = script_.front();
    script_.pop_front();
    // An empty expectText accepts any question; otherwise it must occur as a substring, e.g.
    // "overwrite" matches "Really overwrite WIN.INI?".
    if (!s.expectText.empty() && m.text.find(s.expectText) == std::string::npos) {
        ADD_FAILURE() << "question \"" << m.text << "\" does not contain \"" << s.expectText << "\"";
    }
    return s.answer;
}

Reply ScriptedUi::reply(const std::string& title, const std::string& text) {
    replies.emplace_back(title, text);
    if (replyScript_.empty()) {
        ADD_FAILURE() << "unexpected reply box: [" << title << "] " << text;
        return Reply::Cancel;
    }
    Reply r = replyScript_.front();
    replyScript_.pop_front();
    return r;
}

bool ScriptedUi::selectDialog(SelectDialogModel& m) {
    log("selectDialog");
    if (!onSelectDialog) {
        ADD_FAILURE() << "unexpected selection dialog";
        return false;
    }
    return onSelectDialog(m);
}

bool ScriptedUi::custFilesDialog(CustFilesDialogModel& m) {
    log("custFilesDialog");
    if (!onCustFilesDialog) {
        ADD_FAILURE() << "unexpected custom file list dialog";
        return false;
    }
    return onCustFilesDialog(m);
}

bool ScriptedUi::groupEditorDialog(RestorePickModel& m) {
    log("groupEditorDialog");
    if (!onGroupEditorDialog) {
        ADD_FAILURE() << "unexpected group editor";
        return false;
    }
    return onGroupEditorDialog(m);
}

bool ScriptedUi::optionsDialog(OptionsDialogModel& m) {
    log("optionsDialog");
    if (!onOptionsDialog) {
        ADD_FAILURE() << "unexpected options dialog";
        return false;
    }
    return onOptionsDialog(m);
}

std::optional<std::string> ScriptedUi::browseFolder(const FolderBrowseModel& m) {
    browseTitles.push_back(m.title);
    if (browseAnswers.empty()) {
        ADD_FAILURE() << "unexpected folder browser: " << m.title;
        return std::nullopt;
    }
    auto a = browseAnswers.front();
    browseAnswers.pop_front();
    // Only a chosen folder, not a cancelled nullopt, is run through the model's status callback,
    // and only when the model has one.
    if (a && m.status) browseStatus.push_back(m.status(a, *a).text);
    return a;
}

bool ScriptedUi::sageDialog(SageDialogModel& m) {
    log("sageDialog");
    if (!onSageDialog) {
        ADD_FAILURE() << "unexpected System Agent dialog";
        return false;
    }
    return onSageDialog(m);
}

bool ScriptedUi::startUpDialog(StartUpDialogModel& m) {
    log("startUpDialog");
    if (!onStartUpDialog) {
        ADD_FAILURE() << "unexpected StartUp options dialog";
        return false;
    }
    return onStartUpDialog(m);
}

int ScriptedUi::formatDialog(FormatDialogModel& m) {
    log("formatDialog");
    if (!onFormatDialog) {
        ADD_FAILURE() << "unexpected format dialog";
        return -2;
    }
    return onFormatDialog(m);
}

// The third argument is ignored; mode and initial text are recorded before the answer is popped,
// so they are kept even for an unexpected prompt.
std::optional<std::string> ScriptedUi::prompt(PromptMode mode, const std::string& initial, bool) {
    prompts.push_back(mode);
    promptInitials.push_back(initial);
    if (promptAnswers.empty()) {
        ADD_FAILURE() << "unexpected prompt, mode " << static_cast<int>(mode);
        return std::nullopt;
    }
    auto a = promptAnswers.front();
    promptAnswers.pop_front();
    return a;
}

void ScriptedUi::processEvents() {
    ++eventCount;
    if (onEvents) onEvents();
    // With cancelAtEvent(3), calls 1 and 2 leave the flag alone, and call 3 and every later call
    // set it. cancelAt_ 0 turns this off, and nothing is set while cancelFlag_ is null.
    if (cancelAt_ > 0 && eventCount >= cancelAt_ && cancelFlag_) *cancelFlag_ = true;
}

std::vector<std::string> ScriptedUi::texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
}

void ScriptedUi::verifyDone() {
    verified_ = true;
    // Each check reports how many entries of its queue were never used.
    EXPECT_TRUE(script_.empty()) << script_.size() << " scripted answer(s) were never asked for";
    EXPECT_TRUE(replyScript_.empty()) << replyScript_.size() << " scripted reply(s) were never asked for";
    EXPECT_TRUE(promptAnswers.empty()) << promptAnswers.size() << " prompt answer(s) were never asked for";
    EXPECT_TRUE(browseAnswers.empty()) << browseAnswers.size() << " folder(s) were never asked for";
}

}  // namespace tess::test
