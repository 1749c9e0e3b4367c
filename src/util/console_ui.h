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
    void beep() override {}
    void processEvents() override {}

private:
    std::ostream& out_;
    std::string caption_;
    std::string file_;
};

}  // namespace tess
