#pragma once
// The Ui of headless runs: everything goes to standard error and every question
// takes its default button.

#include <ostream>
#include <string>

#include "util/ui.h"

namespace tess {

class ConsoleUi : public Ui {
public:
    explicit ConsoleUi(std::ostream& out);
    using Ui::message;

    Answer message(const Message& m) override;
    Reply reply(const std::string& title, const std::string& text) override;
    void statusOpen() override;
    void statusClose() override;
    void statusCaption(const std::string& caption) override;
    void statusFile(const std::string& line) override;
    void statusProgress(int percent) override;
    void statusPlain(bool plain) override;
    void mainCaption(const std::string& caption) override;
    void skippedFiles(const std::string& text) override;
    // Nobody is there to choose: a dialog is confirmed as it opens, with its
    // defaults; a prompt is cancelled, since nothing can be typed.
    bool selectDialog(SelectDialogModel&) override { return true; }
    bool custFilesDialog(CustFilesDialogModel&) override { return true; }
    bool groupEditorDialog(RestorePickModel&) override { return true; }
    // Confirmed unchanged, so the records they edit stay as they are.
    bool sageDialog(SageDialogModel&) override { return true; }
    bool startUpDialog(StartUpDialogModel&) override { return true; }
    // Start with the defaults, then Close.
    int formatDialog(FormatDialogModel& model) override;
    std::optional<std::string> prompt(PromptMode, const std::string&, bool) override { return std::nullopt; }
    // Options are changed only with a display: refused with a note; no folder is chosen.
    bool optionsDialog(OptionsDialogModel&) override;
    std::optional<std::string> browseFolder(const FolderBrowseModel&) override { return std::nullopt; }
    void beep() override {}
    void processEvents() override {}

private:
    std::ostream& out_;
    std::string caption_;
    std::string file_;
};

}  // namespace tess
